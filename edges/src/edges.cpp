// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "edges.h"

#include <algorithm>
#include <cstdlib>

namespace edges {

namespace {

size_t samples_of(double ms, int rate) {
  if (rate <= 0 || !(ms > 0.0)) return 0;
  return static_cast<size_t>(ms * rate / 1000.0);
}

bool loud(int16_t s, int floor) { return std::abs(static_cast<int>(s)) >= floor; }

// One edge, walking from a bound outwards (step +1 forwards from the end,
// -1 backwards from the start).  Returns how many samples the edge moves
// out, and whether it stopped at silence.
struct Reach {
  size_t moved = 0;
  bool at_silence = true;
};

Reach outwards(std::span<const int16_t> wave, size_t from, int step, size_t room, const Params &p, int rate) {
  const size_t quiet_needed = std::max<size_t>(1, samples_of(p.quiet_ms, rate));
  const size_t reach = std::min(room, samples_of(p.reach_ms, rate));
  Reach r;
  size_t quiet = 0;
  size_t k = 0;
  for (; k < reach && quiet < quiet_needed; ++k) {
    // from is the first sample outside the bound on that side.
    size_t at = step > 0 ? from + k : from - 1 - k;
    if (loud(wave[at], p.floor)) {
      r.moved = k + 1;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  if (quiet >= quiet_needed) return r;
  if (k < room) {
    // The reach ran out inside sound: the cut is not at silence.
    r.at_silence = false;
  } else if (r.moved == room) {
    // Kept up to the wave's own end: nothing is discarded on this side, and
    // only a wave that ends abruptly there wants a fade.
    size_t edge = step > 0 ? from + room - 1 : from - room;
    r.at_silence = room == 0 && (step > 0 ? from == 0 : from == wave.size()) ? true : !loud(wave[edge], p.floor);
  }
  // Otherwise only quiet samples lie between the kept part and the wave's end.
  return r;
}

}  // namespace

Cut widen(std::span<const int16_t> wave, size_t begin, size_t end, int rate, const Params &params) {
  const size_t n = wave.size();
  end = std::min(end, n);
  begin = std::min(begin, end);
  Cut cut;
  Reach front = outwards(wave, begin, -1, begin, params, rate);
  Reach back = outwards(wave, end, +1, n - end, params, rate);
  cut.begin = begin - front.moved;
  cut.end = end + back.moved;
  cut.fade_in = !front.at_silence;
  cut.fade_out = !back.at_silence;
  return cut;
}

void fade(std::span<int16_t> wave, const Cut &cut, int rate, const Params &params) {
  size_t end = std::min(cut.end, wave.size());
  size_t begin = std::min(cut.begin, end);
  size_t length = std::min(samples_of(params.fade_ms, rate), (end - begin) / 2);
  if (length == 0) return;
  for (size_t i = 0; i < length; ++i) {
    // Gains (i + 1) / (length + 1): never 0 or 1 inside the fade.
    double gain = static_cast<double>(i + 1) / static_cast<double>(length + 1);
    if (cut.fade_in) wave[begin + i] = static_cast<int16_t>(wave[begin + i] * gain);
    if (cut.fade_out) wave[end - 1 - i] = static_cast<int16_t>(wave[end - 1 - i] * gain);
  }
}

Loss discarded(std::span<const int16_t> wave, size_t begin, size_t end, int level) {
  Loss loss;
  end = std::min(end, wave.size());
  begin = std::min(begin, end);
  auto count = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      int a = std::abs(static_cast<int>(wave[i]));
      loss.peak = std::max(loss.peak, a);
      if (a >= level) {
        double v = wave[i] / 32767.0;
        loss.energy += v * v;
        ++loss.loud;
      }
    }
  };
  count(0, begin);
  count(end, wave.size());
  return loss;
}

}  // namespace edges
