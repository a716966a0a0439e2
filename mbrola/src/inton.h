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

enum : unsigned {
  SLOT_EMPH = 0x1,
  SLOT_SOFT_BREAK = 0x2,
  SLOT_BREAK = 0x4,
};

struct VowelSlot {
  int level;
  int npoints;                     // points written for the vowel, at most 5
  unsigned flags;                  // SLOT_*
  const IntonContour *contour;
  int low, high;                   // Hz, low <= high
  double pitch[8];
  int total;                       // a word group's total, kept by the phrase generator
  int positions[8];
};

namespace velmira_mbrola {

// Sets a slot's range from a start and a width in 1/256 steps; a negative width
// means a rise of that size.
void inton_set_range(const IntonModel *model, VowelSlot *slot, int from, int width);

// Plans the count (>= 1) slots of one unit for phrase type 0..6.
void inton_plan_unit(const IntonModel *model, VowelSlot *slots, int count, int type);

}  // namespace velmira_mbrola
