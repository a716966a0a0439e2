// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Loudness, silence search and pause reshaping of engine samples.
#pragma once

#include <cstdint>

#include "orvanta.h"

namespace orvanta {

// Every decision is made on blocks of this many samples.
inline constexpr int32_t kBlock = 256;

struct WaveBuffer {
  double factor;
  const int16_t *cursor;
  int16_t *samples;
  int32_t capacity;
  int32_t count;
};
double block_level(const int16_t *p);
void normalise_amplitude(int16_t *samples, int32_t n);
bool wave_append(WaveBuffer *buffer, int32_t n);   // false when growth failed
bool wave_reshape(WaveBuffer *buffer, int32_t n);
// False for a factor that is NaN or would make n samples overflow 32-bit counts.
bool pause_factor_fits(int32_t n, double factor);
// The body of ORVA_Repauser, telling its caller why no buffer came back.
struct Repause {
  enum Status { done, no_speech, bad_factor, no_memory } status;
  int16_t *samples;  // the new buffer when done, else null
};
// exact_levels: measure every block in full instead of deciding from the
// block's integer sum where that is certain (the results are the same).
Repause repause(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor, int32_t *leading,
                int32_t *trailing, bool exact_levels = false);
int trim_wave(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *leading, int32_t *trailing,
              bool exact_levels = false);
int trim_last_part(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *start, int32_t *length,
                   bool exact_levels = false);

}  // namespace orvanta
