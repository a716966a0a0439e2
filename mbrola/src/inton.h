// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The intonation model and the per-vowel working record, and the planner that
// turns one intonation unit of vowels into pitch ranges, contours and points.
// The records are plain C layouts (the public header names IntonModel as an
// opaque struct), so they live outside the namespace; the code is inside it.
#pragma once

#include <cstdint>

// One named pitch shape: points at percent positions of a vowel, each value a
// fraction of the vowel's range (0 its low end, 1 its high end, above 1 over it).
struct IntonContour {
  const IntonContour *next;   // list of all contours of a model, null ends it
  const char *name;
  int count;                  // 1 to 8
  int positions[8];
  double values[8];
};

// Parameters of one row of the model; levels are in model steps.
struct IntonRow {
  const IntonContour *final_contour;   // nucleus is the unit's last vowel
  const IntonContour *inner_contour;   // vowels follow the nucleus
  uint8_t final_from, final_to;
  uint8_t inner_from, inner_to;
  uint8_t head_from, head_to;
  uint8_t body_from, body_to;
  uint8_t body_max;
  uint8_t body_dip;
  uint8_t tail_from, tail_to;
};

struct IntonModel {
  double pitch_factor;
  double range_factor;
  const IntonContour *rise;
  const IntonContour *fall;
  const IntonContour *contours;
  const IntonContour *single[6];   // per row: contour of a one-vowel unit, or null
  IntonRow rows[6];
  int level_unit;                  // one model step in 1/128 Hz
  int base_pitch;                  // level 0 in Hz
};

enum : uint8_t {
  SLOT_EMPH = 0x1,
  SLOT_SOFT_BREAK = 0x2,
  SLOT_BREAK = 0x4,
  SLOT_BEST = 0x8,                 // the vowel that got its unit's own contour
};

// Which of the model's contours a slot has: a phrase has a slot for every
// vowel, so a slot is kept small (8 bytes) and its pitch points are worked
// out from it when they are written (inton_points).
enum : uint8_t {
  CONTOUR_NONE = 0,
  CONTOUR_RISE = 1,
  CONTOUR_FALL = 2,
  CONTOUR_FINAL = 3,               // + row: the row's final_contour
  CONTOUR_INNER = 9,               // + row: the row's inner_contour
  CONTOUR_SINGLE = 15,             // + row: the row's one-vowel contour
};

struct VowelSlot {
  int8_t level;
  uint8_t flags;                   // SLOT_*
  uint8_t contour;                 // CONTOUR_*
  int16_t low, high;               // Hz, low <= high
};

static_assert(sizeof(VowelSlot) <= 8, "a phrase holds one slot per vowel");

// The pitch points of a planned slot, positions in percent of the vowel.
struct SlotPoints {
  int count;                       // points written for the vowel, at most 5
  int positions[8];                // all of the contour's, 0 past its end
  double pitch[8];                 // Hz
};

namespace velmira_mbrola {

// Sets a slot's range from a start and a width in 1/256 steps; a negative width
// means a rise of that size.
void inton_set_range(const IntonModel *model, VowelSlot *slot, int from, int width);

// Plans the count (>= 1) slots of one unit for phrase type 0..6.
void inton_plan_unit(const IntonModel *model, VowelSlot *slots, int count, int type);

// The contour of a planned slot, null when it has none.
const IntonContour *inton_contour(const IntonModel *model, const VowelSlot &slot);

// The pitch points of a planned slot from its contour and range.
SlotPoints inton_points(const IntonModel *model, const VowelSlot &slot);

}  // namespace velmira_mbrola
