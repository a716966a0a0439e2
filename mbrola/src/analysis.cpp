// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Phrase analysis: counts the phones, splits them into word groups, gives each
// vowel a slot, prepares the phrase end and plans each intonation unit.
#include <algorithm>
#include <cstdlib>

#include "phrase.h"

namespace velmira_mbrola {

namespace {

struct Counts {
  int32_t phones = 0;
  int32_t vowels = 0;
};

// The later passes repeat this same scan, so these counts bound the marks and slots they write. A
// change in how phones are scanned has to reach all of them alike.
Counts count_phones(const ModMbrola *mod, const char *text) {
  Counts counts;
  const char *cursor = text;
  while (const MbrolaPhone *phone = scan_phone(mod, cursor, &cursor, nullptr, nullptr, nullptr, nullptr)) {
    ++counts.phones;
    if (phone->is_vowel) ++counts.vowels;
  }
  return counts;
}

// Marks the group starts of every phone; returns the number of groups.
int32_t split_groups(const ModMbrola *mod, const char *text, uint8_t *marks, int32_t phones) {
  const char *cursor = text;
  int32_t j = 0;
  int32_t separated = 0;
  while (j < phones) {
    const MbrolaPhone *phone = scan_phone(mod, cursor, &cursor, nullptr, nullptr, nullptr, &separated);
    if (!phone) break;
    marks[j] = static_cast<uint8_t>((phone->is_vowel ? PHONE_VOWEL : 0) | (separated ? PHONE_GROUP_START : 0));
    ++j;
  }
  // A word splits before the last consonant in front of each further vowel,
  // and between two vowels in a row.
  bool seen = false;
  // For one word of the shape C V C C V, the first vowel sets seen, the next consonant is passed
  // over because another consonant follows it, and the one before the second vowel is marked. The
  // groups are CVC and CV.
  for (int32_t k = 0; k < phones; ++k) {
    bool vowel = marks[k] & PHONE_VOWEL;
    if (marks[k] & PHONE_GROUP_START) {
      seen = vowel;
    } else if (vowel) {
      if (seen)
        marks[k] |= PHONE_GROUP_START;
      else
        seen = true;
    } else if (seen && k + 1 < phones && (marks[k + 1] & PHONE_VOWEL) && !(marks[k + 1] & PHONE_GROUP_START)) {
      marks[k] |= PHONE_GROUP_START;
      seen = false;
    }
  }
  // The first phone opens group one whether or not it is marked, so counting starts at the second.
  // The result sizes group_totals.
  int32_t groups = 1;
  for (int32_t k = 1; k < phones; ++k)
    if (marks[k] & PHONE_GROUP_START) ++groups;
  return groups;
}

void fill_slots(const ModMbrola *mod, const char *text, VowelSlot *slots) {
  const char *cursor = text;
  int32_t pending = 0;
  int32_t s = 0;
  for (;;) {
    int32_t punct = 0, mark = 0;
    const MbrolaPhone *phone = scan_phone(mod, cursor, &cursor, &punct, nullptr, &mark, nullptr);
    if (!phone) break;
    // A mark may come before consonants, so it is held until the next vowel, whose slot receives
    // it. A later mark replaces one still waiting.
    if (mark) pending = mark;
    if (!phone->is_vowel) continue;
    VowelSlot &slot = slots[s++];
    // Class 3 takes the accent level of class 2 and is told apart only by the emphasis flag.
    if (punct == 3) {
      punct = 2;
      slot.flags |= SLOT_EMPH;
    }
    if (pending) {
      slot.flags |= pending == 1 ? SLOT_SOFT_BREAK : SLOT_BREAK;
      pending = 0;
    }
    slot.level = static_cast<int8_t>(punct_level[punct]);
  }
}

// Chooses the final slot and appends the slots that end the last unit.
void prepare_end(PhrasePlan &plan, int32_t type) {
  VowelSlot *slots = plan.slots.get();
  const int32_t n = plan.vowels;
  plan.slot_count = n;
  plan.final_slot = n == 1 && type != 7 ? 0 : -1;
  if (type == 7) {
    // A virtual nucleus behind the phrase, so that no real vowel is one.
    slots[n].level = 4;
    slots[n + 1].level = 0;
    plan.slot_count = n + 2;
  } else if (plan.final_slot < 0 && slots[n - 1].level != 0) {
    // n is at least 2 here, since a single vowel outside type 7 already became the final slot. The
    // vowel before the last loses its accent in favour of the last one.
    slots[n - 2].level = 0;
    plan.final_slot = n - 1;
  }
  if (plan.final_slot < 0) {
    for (int32_t i = plan.slot_count - 1; i >= 0; --i) {
      if (slots[i].level != 0) {
        slots[i].level = 4;
        break;
      }
    }
  } else {
    // The extra level 0 slot gives the final accent a tail to fall through.
    slots[plan.final_slot].level = 4;
    slots[plan.slot_count].level = 0;
    plan.slot_count += 1;
  }
}

bool further_break(const VowelSlot *slots, int32_t i, int32_t slot_count) {
  for (int32_t k = i + 1; k < slot_count; ++k) {
    if (slots[k].flags & SLOT_BREAK) return true;
    // The distances mirror the spacing plan_units asks of a soft break: four slots on each side.
    if ((slots[k].flags & SLOT_SOFT_BREAK) && k > i + 3 && k < slot_count - 3) return true;
  }
  return false;
}

void plan_units(const ModMbrola *mod, PhrasePlan &plan, int32_t mode) {
  VowelSlot *slots = plan.slots.get();
  const int32_t count = plan.slot_count;
  const int32_t type = mode & kModeType;
  int32_t start = 0;
  while (start < count) {
    int32_t honoured = -1;
    for (int32_t i = start; i < count; ++i) {
      if (!(slots[i].flags & plan.break_mask)) continue;
      int32_t d = slots[i].flags & SLOT_BREAK ? 1 : 4;
      // A break needs one slot on each side and a soft break four. With 10 slots and start 0, a
      // soft break is honoured only at 4, 5 or 6. As i always lies beyond start, each pass moves
      // forward and the loop ends.
      if (start + d <= i && i <= count - d) {
        honoured = i;
        break;
      }
      // The break that began the present unit keeps its flags.
      if (!(i == start && start != 0)) slots[i].flags &= ~(SLOT_BREAK | SLOT_SOFT_BREAK);
    }
    if (honoured < 0) break;
    const int32_t i = honoured;
    int32_t unit_type = 1;
    // A break within the last five slots, with none to follow, gives the unit before it type 5:
    // with 12 slots, from index 7 on.
    if ((type == 1 || type == 2) && i >= count - 5 && !further_break(slots, i, count)) unit_type = 5;
    for (int32_t k = i - 1; k >= start; --k) {
      if (slots[k].level != 0) {
        slots[k].level = 4;
        break;
      }
    }
    inton_plan_unit(mod->inton_model, slots + start, i - start, unit_type);
    start = i;
  }
  // Type 7 has its virtual nucleus from prepare_end and is planned as type 0.
  int32_t last_type = type == 7 ? 0 : type;
  if (last_type == 1 && (mode & kModeLastUnitType5)) last_type = 5;
  inton_plan_unit(mod->inton_model, slots + start, count - start, last_type);
}

}  // namespace

// Scans the text once to size the arrays and again to fill them. Returns false without a message
// when the phrase has no vowel, and with one when memory is short.
bool analyse_phrase(const ModMbrola *mod, const char *text, int32_t mode, PhrasePlan &plan) {
  plan = PhrasePlan{};
  Counts counts = count_phones(mod, text);
  if (counts.vowels == 0) return false;

  plan.phones = counts.phones;
  plan.vowels = counts.vowels;
  plan.break_mask = SLOT_BREAK | (mod->flags & MODF_SOFT_BREAKS ? uint32_t{SLOT_SOFT_BREAK} : 0u);

  // prepare_end appends up to two slots behind the vowels, so the array must be larger than the
  // vowel count.
  const int32_t slots_needed = counts.vowels + 4;
  if (mod->flags & MODF_GROUPS) {
    plan.phone_marks.reset(static_cast<uint8_t *>(std::calloc(static_cast<size_t>(counts.phones), 1)));
    if (!plan.phone_marks) {
      report_no_memory();
      return false;
    }
    const int32_t groups = split_groups(mod, text, plan.phone_marks.get(), counts.phones);
    plan.group_totals.reset(static_cast<int32_t *>(std::calloc(static_cast<size_t>(groups), sizeof(int32_t))));
    if (!plan.group_totals) {
      report_no_memory();
      plan = PhrasePlan{};
      return false;
    }
  }
  plan.slots.reset(static_cast<VowelSlot *>(std::calloc(static_cast<size_t>(slots_needed), sizeof(VowelSlot))));
  if (!plan.slots) {
    report_no_memory();
    plan = PhrasePlan{};
    return false;
  }

  // The order matters: prepare_end adjusts the levels filled in here and sets slot_count, which
  // plan_units uses as its limit.
  fill_slots(mod, text, plan.slots.get());
  prepare_end(plan, mode & kModeType);
  plan_units(mod, plan, mode);
  return true;
}

}  // namespace velmira_mbrola
