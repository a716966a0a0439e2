// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Rate, pitch and volume of the server's settings, applied to the samples:
// the engines take only text.
#ifndef SD_ORVANTA_PROSODY_H
#define SD_ORVANTA_PROSODY_H

#include <cstdint>
#include <span>
#include <vector>

namespace orvanta::sd {

struct Prosody {
  double speed = 1.0;  // tempo factor, 0.5..3
  double pitch = 1.0;  // pitch factor, 0.5..2 (an octave either way)
  double gain = 0.5;   // amplitude factor, 0..1
};

// From the server's -100..100 values: rate -100 → 0.5×, 0 → 1×, +100 → 3×
// and pitch ±100 → one octave down or up, each evenly on a log scale;
// volume -100 → silence, 0 → half, +100 → the engine's full scale.
Prosody prosody_from(int rate, int pitch, int volume);

// The samples at the new tempo and pitch (libsonic: speech stays
// intelligible when sped up), then scaled by the gain.
std::vector<int16_t> apply_prosody(const Prosody &p, int sample_rate, std::span<const int16_t> samples);

}  // namespace orvanta::sd

#endif
