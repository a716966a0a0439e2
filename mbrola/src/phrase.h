// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The phrase generator: the analysis that plans a phrase's vowels, and the
// output passes that write it as MBROLA input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "rules.h"
#include "scanner.h"
#include "sink.h"
#include "voice_data.h"
#include "inton.h"

namespace velmira_mbrola {

// Per-phone marks of the word-group split.
enum : uint8_t {
  PHONE_VOWEL = 0x1,
  PHONE_GROUP_START = 0x2,
};

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

struct PhrasePlan {
  int32_t phones = 0;
  int32_t vowels = 0;
  std::unique_ptr<VowelSlot[], FreeDeleter> slots;      // zero-filled, vowels + 4
  int32_t slot_count = 0;                               // real and appended slots
  int32_t final_slot = -1;                              // -1 for none
  uint32_t break_mask = SLOT_BREAK;
  std::unique_ptr<uint8_t[], FreeDeleter> phone_marks;  // PHONE_*, only with MODF_GROUPS
  // ms of each word group's material other than its vowels, filled by the
  // counting pass; only with MODF_GROUPS.
  std::unique_ptr<int32_t[], FreeDeleter> group_totals;
};

// Phrase mode bits beyond the phrase type.
inline constexpr int32_t kModeType = 0x7;
inline constexpr int32_t kModePauseIndex = 0xF;
inline constexpr int32_t kModeNoFinalPause = 0x10;
inline constexpr int32_t kModeLastUnitType5 = 0x80;

// Fills plan and returns true; false, with nothing allocated, when the phrase
// has no vowel or its slots cannot be allocated (then with a diagnostic).
bool analyse_phrase(const ModMbrola *mod, const char *text, int32_t mode, PhrasePlan &plan);

// Writes the phrase to the buffer when one is given, else to the stream.  A
// failed append ends the phrase there, after whole lines only.
void gen_phrase(const ModMbrola *mod, const char *text, FILE *out, OutBuf *buf, int32_t mode);

}  // namespace velmira_mbrola
