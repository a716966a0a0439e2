// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The built-in Polish voice: phone tables, duration rules, the small lookup
// tables and the defaults of a new settings record, constant for the life of
// the module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "velmira_mbrola.h"

namespace velmira_mbrola {

inline constexpr int32_t kTwoCharCount = 39;
inline constexpr int32_t kOneCharCount = 47;
inline constexpr std::size_t kRuleCount = 296;

extern const MbrolaPhone two_char_table[kTwoCharCount];
extern const MbrolaPhone one_char_table[kOneCharCount];
extern const std::array<DurationRule, kRuleCount> duration_rules;
// Stands in for the next phone where an intonation break falls.
extern const MbrolaPhone pause_phone;
extern const ModMbrola mod_mbrola_defaults;

// Small tables read by the intonation planner and the phrase analysis.
extern const int32_t level_fall_floor[8];   // 1/256 model steps, by accent level
extern const int8_t tail_pattern[5];
extern const int32_t level_range[8];        // 1/256 model steps, by accent level
extern const uint8_t type_contour_map[7];   // phrase type to model row
extern const int32_t punct_level[4];        // punctuation class to accent level

// Defined with the intonation tables (the part of voice_data.cpp below its
// intonation marker).
extern const IntonModel builtin_inton_model;

}  // namespace velmira_mbrola
