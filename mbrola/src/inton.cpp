// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The intonation planner: head, body, nucleus and tail of one unit, computed in
// 1/256 model steps with 32-bit products; only the final pitch points use
// doubles.
#include "inton.h"

#include "voice_data.h"

#include <algorithm>

namespace velmira_mbrola {

namespace {

// Levels index the tables through their low six bits; anything above the
// tables' last level reads the last entry, so a stray level cannot read past.
int level_of(const VowelSlot &slot) { return slot.level & 0x3F; }
int table_index(int level) { return std::min(level, 7); }

int32_t to_hz(const IntonModel *model, int32_t steps) {
  int32_t product = steps * model->level_unit;
  return model->base_pitch + (product >> 15);
}

// The nucleus candidate, moving an accent that sits too near the end.
int place_accent(VowelSlot *slots, int count, int row) {
  int best = -1, prev = -1, top = 0;
  for (int i = 0; i < count; ++i) {
    if (slots[i].level >= top) {
      prev = best;
      best = i;
      top = slots[i].level;
    }
  }
  if (count > 1 && best == count - 1) {
    if (row == 2) {
      if (count == 2) {
        slots[0].level = 4;
        slots[1].level = 0;
        best = 0;
      } else {
        if (prev < count - 3) prev = count - 2;
        slots[count - 1].level = 3;
        slots[prev].level = 4;
        best = prev;
      }
    }
  } else if (count > 3 && best == count - 4) {
    slots[best].level = 3;
    best += 2;
    slots[best].level = 4;
  }
  return best;
}

// A ramp of rising or falling steps over slots [s, e) from row level a to b.
void ramp(const IntonModel *model, VowelSlot *slots, int s, int e, int a, int b) {
  int n = e - s;
  int32_t step = (b - a) * 256;
  if (n > 1) step /= n;
  int32_t cur = a * 256;
  for (int i = s; i < e; ++i) {
    if (step > 0) {
      inton_set_range(model, &slots[i], cur, -step);
    } else {
      int32_t depth = std::max<int32_t>(-step, level_fall_floor[table_index(level_of(slots[i]))]);
      inton_set_range(model, &slots[i], cur + step, depth);
    }
    cur += step;
  }
}

// The downstep of accent bottoms over slots [head_end, nucleus).
void body(const IntonModel *model, const IntonRow &row, VowelSlot *slots, int head_end, int nucleus) {
  bool start = true;
  int32_t sum = 0, dstep = 0;
  int left = 0, w = 0;
  for (int i = head_end; i < nucleus; ++i) {
    int level = level_of(slots[i]);
    if (start || level >= 4) {
      if (start) {
        start = false;
        w = 0;
        left = 0;
        for (int k = i; k < nucleus; ++k)
          if (level_of(slots[k]) >= 4) ++left;
        left = std::min(left, static_cast<int>(row.body_max));
        dstep = left >= 2 ? ((row.body_to - row.body_from) * 256) / (left - 1) : 0;
        sum = row.body_from * 256;
      } else if (left > 0) {
        sum += dstep;
      } else {
        sum = row.body_to * 256 - (tail_pattern[w] * dstep) / 4;
        w = w + 1 > 4 ? 0 : w + 1;
      }
      --left;
    }
    int32_t range = level_range[table_index(level)];
    if (level >= 4) {
      slots[i].level = 6;
      inton_set_range(model, &slots[i], sum, range);
    } else if (level <= 2 && i > 0 && level_of(slots[i - 1]) > 2) {
      inton_set_range(model, &slots[i], sum - row.body_dip * 256, range);
    } else {
      inton_set_range(model, &slots[i], sum, range);
    }
  }
}

int16_t to_hz16(int32_t hz) { return static_cast<int16_t>(std::clamp<int32_t>(hz, INT16_MIN, INT16_MAX)); }

}  // namespace

void inton_set_range(const IntonModel *model, VowelSlot *slot, int from, int width) {
  if (from < 0) from = 0;
  int32_t first = to_hz(model, from);
  if (width < 0) {
    slot->contour = CONTOUR_RISE;
    width = -width;
  } else {
    slot->contour = CONTOUR_FALL;
  }
  int32_t second = first + ((static_cast<int32_t>(width) * model->level_unit) >> 15);
  first = std::min(first, 511);
  second = std::min(second, 511);
  slot->low = to_hz16(std::min(first, second));
  slot->high = to_hz16(std::max(first, second));
}

const IntonContour *inton_contour(const IntonModel *model, const VowelSlot &slot) {
  const int c = slot.contour;
  if (c == CONTOUR_RISE) return model->rise;
  if (c == CONTOUR_FALL) return model->fall;
  if (c >= CONTOUR_FINAL && c < CONTOUR_INNER) return model->rows[c - CONTOUR_FINAL].final_contour;
  if (c >= CONTOUR_INNER && c < CONTOUR_SINGLE) return model->rows[c - CONTOUR_INNER].inner_contour;
  if (c >= CONTOUR_SINGLE && c < CONTOUR_SINGLE + 6) return model->single[c - CONTOUR_SINGLE];
  return nullptr;
}

// Positions and pitches in Hz from the slot's contour and range; a stressed
// vowel other than its unit's own is set wider and higher.
SlotPoints inton_points(const IntonModel *model, const VowelSlot &slot) {
  SlotPoints points{};
  const IntonContour *c = inton_contour(model, slot);
  if (!c) return points;
  points.count = std::min(c->count, 5);
  double lo = slot.low * model->pitch_factor;
  double width = (slot.high - slot.low) * (model->pitch_factor * model->range_factor);
  if ((slot.flags & SLOT_EMPH) && !(slot.flags & SLOT_BEST)) {
    width *= 2;
    lo *= 1.05;
  }
  for (int j = 0; j < c->count; ++j) {
    points.positions[j] = c->positions[j];
    points.pitch[j] = c->values[j] * width + lo;
  }
  return points;
}

void inton_plan_unit(const IntonModel *model, VowelSlot *slots, int count, int type) {
  if (count < 1) return;
  int row_index = type_contour_map[type >= 0 && type < 7 ? type : 0];
  const IntonRow &row = model->rows[row_index];

  int best = place_accent(slots, count, row_index);

  int head_end = count;
  int nucleus = -1;
  for (int i = 0; i < count; ++i) {
    if (level_of(slots[i]) >= 4) {
      if (head_end == count) head_end = i;
      nucleus = i;
    }
  }

  if (head_end > 0) ramp(model, slots, 0, head_end, row.head_from, row.head_to);

  // Without a nucleus the unit is a head alone and keeps the ramp's ranges.
  uint8_t contour = static_cast<uint8_t>(CONTOUR_INNER + row_index);
  if (nucleus >= 0) {
    slots[nucleus].level = 8;
    body(model, row, slots, head_end, nucleus);
    int tail = count - nucleus - 1;
    if (tail == 0) {
      contour = static_cast<uint8_t>(CONTOUR_FINAL + row_index);
      inton_set_range(model, &slots[nucleus], row.final_to * 256, (row.final_from - row.final_to) * 256);
    } else {
      inton_set_range(model, &slots[nucleus], row.inner_to * 256, (row.inner_from - row.inner_to) * 256);
      ramp(model, slots, nucleus + 1, count, row.tail_from, row.tail_to);
    }
  }

  if (count == 1 && model->single[row_index]) {
    contour = static_cast<uint8_t>(CONTOUR_SINGLE + row_index);
    best = 0;
  }
  if (best >= 0 && best < count) {
    slots[best].contour = contour;
    slots[best].flags |= SLOT_BEST;
  }
}

}  // namespace velmira_mbrola
