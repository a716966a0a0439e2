// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as samples, a pause factor and silmpx, through the silence
// search, the last-part search and the pause rebuild.
//
// Layout: byte 0 flags (bit 0: raw 8-byte factor instead of a small one,
// bit 1: samples run-length coded, bit 2: normalise first), byte 1 a small
// factor (/16), bytes 2-9 a raw factor, byte 10 silmpx (/32), then samples:
// little-endian 16-bit values, or with bit 1 triples of value and run length
// (run x 16 samples), so that long pauses are cheap to express.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio.h"
#include "orvanta.h"

namespace {

constexpr size_t kHeader = 11;
constexpr size_t kMostSamples = 1 << 18;

std::vector<int16_t> samples_of(const uint8_t *data, size_t size, bool runs) {
  std::vector<int16_t> w;
  if (!runs) {
    for (size_t i = 0; i + 1 < size && w.size() < kMostSamples; i += 2)
      w.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8));
    return w;
  }
  for (size_t i = 0; i + 2 < size && w.size() < kMostSamples; i += 3) {
    auto v = static_cast<int16_t>(data[i] | data[i + 1] << 8);
    w.insert(w.end(), (data[i + 2] + 1u) * 16u, v);
  }
  if (w.size() > kMostSamples) w.resize(kMostSamples);
  return w;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kHeader) return 0;
  uint8_t flags = data[0];
  double factor = data[1] / 16.0;
  if (flags & 1) std::memcpy(&factor, data + 2, sizeof factor);
  OrvaHandle handle{};
  handle.silmpx = data[10] / 32.0;
  handle.mode = MODE_NATIVE;

  std::vector<int16_t> wave = samples_of(data + kHeader, size - kHeader, flags & 2);
  auto n = static_cast<int32_t>(wave.size());
  if (flags & 4) {
    // Whatever arithmetic the scaling uses, it must give the truncated
    // double products.
    std::vector<int16_t> original = wave;
    orvanta::normalise_amplitude(wave.data(), n);
    int32_t peak = 0;
    for (int16_t s : original) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    double scale = peak > 100 && peak <= 32699 ? 32767.0 / peak : 1.0;
    for (int32_t i = 0; i < n; ++i) check(wave[i] == static_cast<int16_t>(std::trunc(original[i] * scale)));
  }
  // Keep the output within the fuzzer's memory limit; factors beyond 32-bit
  // counts still go in, since the library must refuse them.
  if (orvanta::pause_factor_fits(n, factor) && static_cast<double>(n) * factor > 1 << 24) return 0;

  int32_t lead = -1, trail = -1;
  if (ORVA_trimWave(&handle, wave.data(), n, &lead, &trail) == 0) {
    check(lead >= 0 && trail >= 0 && lead + trail <= n && lead % 256 == 0 && trail % 256 == 0);
  } else {
    check(lead == -1 && trail == -1);
  }

  int32_t start = -1, length = -1;
  if (ORVA_trimLastPart(&handle, wave.data(), n, &start, &length) == 0)
    check(start > 0 && length >= 0 && start + length <= n);

  int32_t count = n, rlead = -1, rtrail = -1;
  std::vector<int16_t> kept;
  int16_t *out = ORVA_Repauser(&handle, wave.data(), &count, factor, &rlead, &rtrail);
  if (out != nullptr) {
    check(rlead == lead && rtrail == trail);
    check(count >= 0 && rlead + rtrail <= count);
    if (factor >= 1.0) check(count >= n);
    if (factor <= 1.0) check(count <= n);
    if (factor == 1.0) check(count == n && std::memcmp(out, wave.data(), sizeof(int16_t) * n) == 0);
    // Every output sample is read, so a sample short of the count shows.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += out[i];
    check(sum > INT64_MIN);
    kept.assign(out, out + count);
    std::free(out);
  } else {
    check(count == n);
  }

  // Deciding from block sums must agree with measuring every block in full.
  int32_t el = -1, et = -1;
  check(orvanta::trim_wave(&handle, wave.data(), n, &el, &et, true) == (lead >= 0 ? 0 : -1));
  check(el == lead && et == trail);
  int32_t es = -1, elen = -1;
  orvanta::trim_last_part(&handle, wave.data(), n, &es, &elen, true);
  check(es == start && elen == length);
  int32_t ecount = n;
  orvanta::Repause exact = orvanta::repause(&handle, wave.data(), &ecount, factor, nullptr, nullptr, true);
  check(ecount == count && (exact.samples == nullptr) == (out == nullptr));
  if (exact.samples != nullptr) check(std::memcmp(exact.samples, kept.data(), sizeof(int16_t) * count) == 0);
  std::free(exact.samples);
  return 0;
}
