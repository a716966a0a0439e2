// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "prosody.h"

#include <algorithm>
#include <cmath>

#include <sonic.h>

namespace orvanta::sd {
namespace {

// Turns rate, pitch and volume settings into factors and applies them to 16-bit mono samples. Each
// setting is clamped and divided by 100 before its factor is computed. Tempo and pitch go through
// a sonic stream, and the gain is then multiplied in place. When speed and pitch are both 1, the
// stream is skipped and only the gain applies.
double clamp100(int v) { return std::clamp(v, -100, 100) / 100.0; }

void scale(std::vector<int16_t> &samples, double gain) {
  if (gain == 1.0) return;
  for (int16_t &s : samples) {
    long v = std::lround(s * gain);
    s = static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
  }
}

}  // namespace

Prosody prosody_from(int rate, int pitch, int volume) {
  Prosody p;
  double r = clamp100(rate);
  // The base changes at 0: rate -50 gives 2^-0.5, about 0.71, and +50 gives 3^0.5, about 1.73.
  p.speed = r < 0 ? std::pow(2.0, r) : std::pow(3.0, r);
  p.pitch = std::pow(2.0, clamp100(pitch));
  p.gain = (clamp100(volume) + 1.0) / 2.0;
  return p;
}

std::vector<int16_t> apply_prosody(const Prosody &p, int sample_rate, std::span<const int16_t> samples) {
  std::vector<int16_t> out;
  if ((p.speed == 1.0 && p.pitch == 1.0) || samples.empty()) {
    out.assign(samples.begin(), samples.end());
    scale(out, p.gain);
    return out;
  }
  sonicStream stream = sonicCreateStream(sample_rate, 1);
  if (stream == nullptr) return out;
  sonicSetSpeed(stream, static_cast<float>(p.speed));
  sonicSetPitch(stream, static_cast<float>(p.pitch));
  // sonic's interface takes non-const buffers; it only reads the input.
  std::vector<short> in(samples.begin(), samples.end());
  out.reserve(static_cast<size_t>(static_cast<double>(samples.size()) / p.speed) + 1024);
  short buf[4096];
  auto drain = [&] {
    int n;
    while ((n = sonicReadShortFromStream(stream, buf, static_cast<int>(std::size(buf)))) > 0)
      out.insert(out.end(), buf, buf + n);
  };
  constexpr size_t step = 8192;
  for (size_t i = 0; i < in.size(); i += step) {
    int n = static_cast<int>(std::min(step, in.size() - i));
    if (sonicWriteShortToStream(stream, in.data() + i, n) == 0) break;
    drain();
  }
  // sonic holds back samples until it has enough to work on, so without this flush and the second
  // drain the end of the speech would be lost.
  sonicFlushStream(stream);
  drain();
  sonicDestroyStream(stream);
  scale(out, p.gain);
  return out;
}

}  // namespace orvanta::sd
