// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The synthesiser reads and writes the public records directly, so their
// layout is ABI.
#include <cstddef>

#include <gtest/gtest.h>

#include "velmira_mbrola.h"

#if defined(__x86_64__) || defined(__aarch64__)
// A 64-bit layout is assumed from here down: pointer members take eight bytes. The size matters as
// much as the offsets, because the phone tables are arrays and 40 bytes is the step from one entry
// to the next.
static_assert(offsetof(MbrolaPhone, symbol) == 0);
static_assert(offsetof(MbrolaPhone, mbrola) == 8);
static_assert(offsetof(MbrolaPhone, duration) == 16);
static_assert(offsetof(MbrolaPhone, is_vowel) == 20);
static_assert(offsetof(MbrolaPhone, rule_count) == 24);
static_assert(offsetof(MbrolaPhone, first_rule) == 32);
static_assert(sizeof(MbrolaPhone) == 40);

static_assert(offsetof(DurationRule, left) == 0);
static_assert(offsetof(DurationRule, right) == 8);
static_assert(offsetof(DurationRule, flags) == 16);
static_assert(offsetof(DurationRule, length) == 24);
static_assert(sizeof(DurationRule) == 32);

// Sixteen bytes is also the step inside mark_scale: its room in the settings record, 120 up to
// 280, is 160 bytes and so holds exactly ten pairs.
static_assert(offsetof(ScalePair, dur_scale) == 0);
static_assert(offsetof(ScalePair, pitch_scale) == 8);
static_assert(sizeof(ScalePair) == 16);

// A field added or resized in the middle moves every field behind it, and the first assertion to
// fail shows where the shift began. From dur_i on, the fields follow each other in steps of four
// bytes, and flags at 332 ends the record at 336 with no padding behind it.
static_assert(offsetof(ModMbrola, one_char_phones) == 0);
static_assert(offsetof(ModMbrola, two_char_phones) == 8);
static_assert(offsetof(ModMbrola, one_char_count) == 16);
static_assert(offsetof(ModMbrola, two_char_count) == 20);
static_assert(offsetof(ModMbrola, inton_model) == 24);
static_assert(offsetof(ModMbrola, phrase_pause) == 32);
static_assert(offsetof(ModMbrola, break_pause) == 96);
static_assert(offsetof(ModMbrola, mark_scale) == 120);
static_assert(offsetof(ModMbrola, dur_i) == 280);
static_assert(offsetof(ModMbrola, dur_pause) == 284);
static_assert(offsetof(ModMbrola, punct_stretch) == 288);
static_assert(offsetof(ModMbrola, dur_double) == 292);
static_assert(offsetof(ModMbrola, min_final_dur) == 296);
static_assert(offsetof(ModMbrola, dur_I) == 300);
static_assert(offsetof(ModMbrola, dur_j) == 304);
static_assert(offsetof(ModMbrola, dur_sibilant) == 308);
static_assert(offsetof(ModMbrola, dur_f) == 312);
static_assert(offsetof(ModMbrola, dur_x) == 316);
static_assert(offsetof(ModMbrola, group_base) == 320);
static_assert(offsetof(ModMbrola, group_min) == 324);
static_assert(offsetof(ModMbrola, group_factor) == 328);
static_assert(offsetof(ModMbrola, flags) == 332);
static_assert(sizeof(ModMbrola) == 336);

static_assert(offsetof(OutBuf, data) == 0);
static_assert(offsetof(OutBuf, length) == 8);
static_assert(offsetof(OutBuf, capacity) == 12);
static_assert(sizeof(OutBuf) == 16);
#endif

// Stands outside the platform check, so it holds for every target. The settings record has fields
// of both types.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

TEST(MbrolaAbi, FlagBitsHaveTheirAbiValues) {
  EXPECT_EQ(MODF_GROUPS | MODF_SOFT_BREAKS | MODF_MARKS, 0x7u);
  // The order of this list is what the loop tests: entry i must equal 1 << i, so RULE_BEFORE_x at
  // index 16 must be 0x10000. A new flag belongs at the end, since one put in the middle would
  // shift the expected value of all that follow.
  const unsigned rule_bits[] = {RULE_PAUSE_AFTER, RULE_ADDLEN, RULE_SUBLEN, RULE_AFTER_I,
                                RULE_DOUBLE_NEXT, RULE_EXTRA_n, RULE_EXTRA_N, RULE_AFTER_i,
                                RULE_BEFORE_j, RULE_BEFORE_s, RULE_BEFORE_f, RULE_BEFORE_s_SOFT,
                                RULE_BEFORE_S, RULE_BEFORE_I, RULE_BEFORE_z, RULE_BEFORE_Z,
                                RULE_BEFORE_x};
  // One bit each, in table order, filling exactly the low 17 bits.
  for (unsigned i = 0; i < std::size(rule_bits); ++i)
    EXPECT_EQ(rule_bits[i], 1u << i) << i;
}
