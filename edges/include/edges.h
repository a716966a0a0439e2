// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole sounds at a sentence's edges.  The library's silence search works on
// blocks of 256 samples and takes the quiet ends of words (a final "ch", "f"
// or "s", the tail of a vowel) for silence.  Starting from its bounds, the
// edges are widened sample by sample to where the signal really stays below
// about -50 dBFS for a while, and faded over a few ms where no such quiet
// place comes within reach, so that no audible sample is dropped and no cut
// clicks.
#ifndef ORVANTA_EDGES_H
#define ORVANTA_EDGES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace edges {

struct Params {
  int floor = 104;           // |sample| below this is silence: -50 dBFS of 32767
  double quiet_ms = 150.0;   // how long the signal stays below the floor at an edge
  double reach_ms = 1000.0;  // the farthest an edge moves beyond the coarse bound
  double fade_ms = 4.0;      // length of a fade where the cut is not at silence
};

// The part of a wave to keep: samples [begin, end).  fade_in / fade_out:
// the cut at that edge is not at silence, so the kept part must be faded
// there (fade()).
struct Cut {
  size_t begin = 0;
  size_t end = 0;
  bool fade_in = false;
  bool fade_out = false;
};

// Widens the coarse bounds [begin, end) of the speech in wave (clamped to
// the wave; begin <= end) at rate samples per second.
Cut widen(std::span<const int16_t> wave, size_t begin, size_t end, int rate, const Params &params = Params());

// Fades the kept part in place where the cut asks for it: linear over
// fade_ms (at most half the kept part) from begin, and up to end.
void fade(std::span<int16_t> wave, const Cut &cut, int rate, const Params &params = Params());

// What a cut throws away, for measurements and tests: the largest |sample|
// outside [begin, end), and the energy (sum of squares, in full-scale units)
// of the discarded samples at or above a level.
struct Loss {
  int peak = 0;
  double energy = 0.0;
  size_t loud = 0;  // discarded samples at or above the level
};
Loss discarded(std::span<const int16_t> wave, size_t begin, size_t end, int level);

}  // namespace edges

#endif
