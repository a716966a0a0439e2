// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Loudness, silence search and pause reshaping of engine samples.  Every
// decision is made on blocks of 256 samples; the arithmetic (64-bit reals,
// truncation toward zero, the order of the sums) is observable in the
// results, so it is written out exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numeric>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

#include "audio.h"
#include "orvanta.h"

// Integer loops also built for AVX2, chosen at load time; IEEE arithmetic
// gives the same values on either, and no fused multiply-add is enabled.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define ORVA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORVA_VECTOR_CLONES
#endif

namespace orvanta {
namespace {

constexpr double kFullScale = 32767.0;
// Block levels (mean |sample| as a fraction of full scale, times silmpx) that
// the decisions compare against.
constexpr double kSpeechStartLevel = 0.03;   // the first spoken block, from the front
constexpr double kSpeechEndLevel = 0.05;     // the last spoken block, from the back
constexpr double kLastPartLoudLevel = 0.1;   // the last spoken part, from the back
constexpr double kLastPartQuietLevel = 0.01; // the pause before it
constexpr double kPauseLevel = 0.005;        // inner pauses to reshape
constexpr int32_t kShortestPause = 1024;
constexpr int32_t kGrowth = 8192;

ORVA_VECTOR_CLONES int32_t block_sum(const int16_t *p) {
  int32_t sum = 0;
  for (int32_t i = 0; i < kBlock; ++i) sum += std::abs(static_cast<int32_t>(p[i]));
  return sum;
}

// The level of a block is block_level x silmpx, whose 256 rounded divisions
// and sequential sum dominate a scan.  The exact integer sum S of |sample|
// fixes that level to within a relative 2^-44 of S / 32767 / 256 x silmpx,
// so a decision is taken from S when it is clear by a wide margin, and from
// the exact level otherwise: blocks with different S are always ordered as
// their levels are (S differs by at least 1 in 2^23), a threshold is decided
// exactly when the level lies within 2^-40 of it, and blocks with equal S are
// compared exactly.  For a silmpx that is not a moderate positive number
// every level is computed exactly.
class Meter {
 public:
  struct Level {
    int32_t sum;
    bool known;
    double value;  // block_level x silmpx, once known
    const int16_t *block;
  };

  Meter(double silmpx, bool exact_only)
      : silmpx_(silmpx), fast_(!exact_only && silmpx >= 0x1p-500 && silmpx <= 0x1p500) {}

  Level zero() const { return {0, true, 0.0, nullptr}; }
  Level at(const int16_t *p) const {
    if (!fast_) return {0, true, block_level(p) * silmpx_, p};
    int32_t sum = block_sum(p);
    if (sum == 0) return {0, true, 0.0, p};  // block_level is exactly 0 then
    return {sum, false, 0.0, p};
  }

  bool at_least(Level &l, double t) const {  // level >= t
    if (!l.known) {
      double a = approx(l);
      if (a * (1.0 - 0x1p-40) >= t) return true;
      if (a * (1.0 + 0x1p-40) < t) return false;
    }
    return exact(l) >= t;
  }
  bool below(Level &l, double t) const {  // level < t (false for a NaN level)
    if (!l.known) return !at_least(l, t);
    return exact(l) < t;
  }
  bool above(Level &l, double t) const {  // level > t
    if (!l.known) {
      double a = approx(l);
      if (a * (1.0 - 0x1p-40) > t) return true;
      if (a * (1.0 + 0x1p-40) <= t) return false;
    }
    return exact(l) > t;
  }
  bool not_below(Level &a, Level &b) const {  // level a >= level b
    if (fast_ && a.sum != b.sum) return a.sum > b.sum;
    return exact(a) >= exact(b);
  }
  bool not_above(Level &a, Level &b) const {  // level a <= level b
    if (fast_ && a.sum != b.sum) return a.sum < b.sum;
    return exact(a) <= exact(b);
  }

 private:
  double approx(const Level &l) const { return l.sum / kFullScale / kBlock * silmpx_; }
  double exact(Level &l) const {
    if (!l.known) {
      l.value = block_level(l.block) * silmpx_;
      l.known = true;
    }
    return l.value;
  }

  double silmpx_;
  bool fast_;
};

// A new output is written nearly whole at once (the copies dominate it), so a
// large one asks for huge pages: one fault per 2 MiB instead of one per page,
// which otherwise costs more than the copying.  Only pages wholly inside the
// block are advised; the advice is a hint and its failure changes nothing.
constexpr size_t kHugeOutput = size_t{4} << 20;

int16_t *new_samples(int32_t capacity) {
  size_t bytes = sizeof(int16_t) * static_cast<size_t>(capacity);
  void *block = std::malloc(bytes);
  if (block == nullptr || bytes < kHugeOutput) return static_cast<int16_t *>(block);
  auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  return static_cast<int16_t *>(block);
}

// Grows the output so that n more samples fit (the test is capacity <= count + n).
bool wave_reserve(WaveBuffer *buffer, int32_t n) {
  if (buffer->samples == nullptr) return false;
  if (buffer->capacity > buffer->count + n) return true;
  int32_t capacity = buffer->count + n + kGrowth;
  void *grown = std::realloc(buffer->samples, sizeof(int16_t) * static_cast<size_t>(capacity));
  if (grown == nullptr) return false;
  buffer->samples = static_cast<int16_t *>(grown);
  buffer->capacity = capacity;
  return true;
}

// |s| x scale stays below 32768, so the truncation through 32 bits is the
// same value and lets the compiler do it on whole vectors.
ORVA_VECTOR_CLONES void scale_direct(int16_t *samples, int32_t n, double scale) {
  for (int32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(static_cast<int32_t>(samples[i] * scale));
}

// The same truncated products in 16-bit integer steps, which vectorise twice
// as wide and without conversions.  Why they are the same, for x = |s| <=
// peak (the sign is put back after, as the double product is symmetric too):
// x * scale in doubles is within 2^-29 of q = 32767 * x / peak, and q is
// either an integer N or at least 1 / peak > 2^-15 away from one, so the
// double truncates to floor(q), except that at an integer q the rounding of
// the scale may leave it just short (N - 1).  With R = 32767 * 2^32 / peak
// rounded down or up to an integer, x * R / 2^32 lies within 2^-17 of q on
// that side: floor(q) everywhere but at integer q, where it gives N - 1
// rounded down and N rounded up.  Integer q falls on the multiples of
// peak / gcd(peak, 32767); if the double gives N at all of them, or N - 1 at
// all, one R gives every result (otherwise the doubles are used).
struct FixedScale {
  uint16_t whole, high, low;  // R in base 2^16 digits
};

std::optional<FixedScale> fixed_scale(int32_t peak, double scale) {
  const uint64_t numerator = uint64_t{32767} << 32;
  uint64_t r = numerator / static_cast<uint64_t>(peak);
  int32_t step = peak / std::gcd(peak, int32_t{32767});
  bool short_of_n = false, at_n = false;
  for (int32_t x = step; x <= peak; x += step) {
    bool exact = static_cast<int32_t>(x * scale) == static_cast<int32_t>(int64_t{32767} * x / peak);
    (exact ? at_n : short_of_n) = true;
  }
  if (at_n && short_of_n) return std::nullopt;
  if (at_n) r += 1;
  return FixedScale{static_cast<uint16_t>(r >> 32), static_cast<uint16_t>(r >> 16), static_cast<uint16_t>(r)};
}

// floor(x * R / 2^32) = x * whole + floor((x * high * 2^16 + x * low) / 2^32):
// the high half of x * high, plus one when its low half and the high half of
// x * low carry out of 16 bits.  x * whole alone stays below 2^15.
ORVA_VECTOR_CLONES void scale_fixed(int16_t *samples, int32_t n, FixedScale r) {
  for (int32_t i = 0; i < n; ++i) {
    int16_t s = samples[i];
    auto x = static_cast<uint16_t>(s < 0 ? -s : s);
    auto high_hi = static_cast<uint16_t>((uint32_t{x} * r.high) >> 16);
    auto high_lo = static_cast<uint16_t>(x * r.high);
    auto low_hi = static_cast<uint16_t>((uint32_t{x} * r.low) >> 16);
    auto middle = static_cast<uint16_t>(high_lo + low_hi);
    auto q = static_cast<uint16_t>(x * r.whole + high_hi + (middle < high_lo ? 1 : 0));
    samples[i] = static_cast<int16_t>(s < 0 ? -q : q);
  }
}

}  // namespace

double block_level(const int16_t *p) {
  double sum = 0.0;
  for (int32_t i = 0; i < kBlock; ++i) sum += std::fabs(p[i] / kFullScale);
  return sum / kBlock;
}

// The largest and smallest sample give the peak |sample| (-32768 counts as
// 32768); kept in 16 bits, the search runs on whole vectors.
ORVA_VECTOR_CLONES void normalise_amplitude(int16_t *samples, int32_t n) {
  int16_t most = 0, least = 0;
  for (int32_t i = 0; i < n; ++i) {
    most = std::max(most, samples[i]);
    least = std::min(least, samples[i]);
  }
  int32_t peak = std::max(static_cast<int32_t>(most), -static_cast<int32_t>(least));
  if (peak <= 100 || peak > 32699) return;
  double scale = kFullScale / peak;
  if (std::optional<FixedScale> fixed = fixed_scale(peak, scale))
    scale_fixed(samples, n, *fixed);
  else
    scale_direct(samples, n, scale);
}

bool wave_append(WaveBuffer *buffer, int32_t n) {
  if (!wave_reserve(buffer, n)) return false;
  if (n > 0) std::memcpy(buffer->samples + buffer->count, buffer->cursor, sizeof(int16_t) * static_cast<size_t>(n));
  buffer->count += n;
  buffer->cursor += n;
  return true;
}

bool wave_reshape(WaveBuffer *buffer, int32_t n) {
  // The product is bounded by pause_factor_fits before it becomes an integer;
  // a negative product only means "drop the region".
  double product = n * buffer->factor;
  int32_t m = product > 0.0 ? static_cast<int32_t>(product) : (product < 0.0 ? -1 : 0);
  if (m >= 0 && !wave_reserve(buffer, m)) return false;
  if (buffer->samples == nullptr) return false;
  const int16_t *a = buffer->cursor;
  int16_t *out = buffer->samples + buffer->count;
  buffer->cursor += n;
  if (m <= 0) return true;
  if (m < n) {
    const int16_t *b = a + (n - m);
    for (int32_t i = 0; i < m; ++i) {
      double w = static_cast<double>(i) / m;
      out[i] = static_cast<int16_t>(a[i] * (1.0 - w) + b[i] * w);
    }
  } else {
    int32_t h = n / 2;
    std::memcpy(out, a, sizeof(int16_t) * static_cast<size_t>(h));
    std::memset(out + h, 0, sizeof(int16_t) * static_cast<size_t>(m - n));
    std::memcpy(out + h + (m - n), a + h, sizeof(int16_t) * static_cast<size_t>(n - h));
  }
  buffer->count += m;
  return true;
}

bool pause_factor_fits(int32_t n, double factor) {
  if (std::isnan(factor)) return false;
  // The output never exceeds n x max(factor, 1) samples, and each growth adds
  // 8192 beyond the need: all of it must stay a 32-bit count.
  double most = static_cast<double>(n) * (factor > 1.0 ? factor : 1.0);
  return most <= static_cast<double>(INT32_MAX - 2 * kGrowth);
}

int trim_wave(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *leading, int32_t *trailing,
              bool exact_levels) {
  Meter meter(handle->silmpx, exact_levels);
  int32_t start = -1;
  for (int32_t i = 0; i < count - kBlock; i += kBlock) {
    Meter::Level v = meter.at(samples + i);
    if (meter.at_least(v, kSpeechStartLevel)) {
      start = i;
      break;
    }
  }
  if (start < 0) return -1;
  int32_t end = -1;
  for (int32_t i = count - kBlock; i > start; i -= kBlock) {
    Meter::Level v = meter.at(samples + i);
    if (meter.at_least(v, kSpeechEndLevel)) {
      end = i + kBlock;
      break;
    }
  }
  if (end < 0) return -1;
  *leading = start;
  *trailing = count - end;
  return 0;
}

int trim_last_part(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *start, int32_t *length,
                   bool exact_levels) {
  Meter meter(handle->silmpx, exact_levels);
  // From the back: past the trailing silence into the last spoken part, then
  // into the pause before it, then to the speech before the pause.
  enum class Search { last_part, pause, speech_before, found };
  Search state = Search::last_part;
  int32_t mark = 0, end = 0;
  for (int32_t i = count - kBlock; i > 0 && state != Search::found; i -= kBlock) {
    Meter::Level v = meter.at(samples + i);
    if (state == Search::last_part) {
      if (meter.above(v, kLastPartLoudLevel)) state = Search::pause;
    } else if (state == Search::pause) {
      if (meter.below(v, kLastPartQuietLevel)) {
        mark = i;
        state = Search::speech_before;
      }
    } else if (meter.at_least(v, kSpeechEndLevel)) {
      end = i + kBlock;
      state = Search::found;
    }
  }
  if (state != Search::found) return -1;
  *start = end;
  *length = mark - end;
  return 0;
}

Repause repause(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor, int32_t *leading,
                int32_t *trailing, bool exact_levels) {
  int32_t n = *count;
  int32_t lead = 0, trail = 0;
  if (trim_wave(handle, samples, n, &lead, &trail, exact_levels) != 0) return {Repause::no_speech, nullptr};
  Meter meter(handle->silmpx, exact_levels);
  if (!pause_factor_fits(n, factor)) return {Repause::bad_factor, nullptr};

  WaveBuffer wb{factor, samples, nullptr, n, 0};
  if (factor > 1.0) wb.capacity = static_cast<int32_t>(n * factor);
  wb.samples = new_samples(wb.capacity);
  bool ok = wave_append(&wb, lead);
  int32_t remaining = n - lead - trail;

  while (ok) {
    const int16_t *at = wb.cursor;
    Meter::Level level = meter.zero();
    int32_t ps = -1, pe = -1;
    for (int32_t i = 0; i < remaining - kBlock; i += kBlock) {
      Meter::Level v = meter.at(at + i);
      if (meter.not_below(v, level)) {
        level = v;
      } else if (meter.below(v, kPauseLevel)) {
        ps = i;
        break;
      }
    }
    if (ps < 0) break;
    for (int32_t i = ps + kBlock; i < remaining - kBlock; i += kBlock) {
      Meter::Level v = meter.at(at + i);
      if (meter.not_above(v, level)) {
        level = v;
      } else if (meter.above(v, kPauseLevel)) {
        pe = i;
        break;
      }
    }
    if (pe < 0) break;
    if (pe - ps < kShortestPause) {
      ok = wave_append(&wb, pe);
      remaining -= pe;
      continue;
    }
    ok = wave_append(&wb, ps);
    remaining -= ps;
    int32_t region = pe - ps;
    if (kShortestPause * factor > region) {
      // The widened region must not run past the unread input (the rest of
      // the middle part and the trailing silence): it is cut back to it.
      double widened = std::trunc(kShortestPause * factor + ps) - ps;
      int32_t unread = remaining + trail;
      region = widened < unread ? static_cast<int32_t>(widened) : unread;
    }
    ok = ok && wave_reshape(&wb, region);
    remaining -= region;
  }
  ok = ok && wave_append(&wb, trail + remaining);
  if (!ok) {
    std::free(wb.samples);
    return {Repause::no_memory, nullptr};
  }
  if (leading != nullptr) *leading = lead;
  if (trailing != nullptr) *trailing = trail;
  *count = wb.count;
  return {Repause::done, wb.samples};
}

}  // namespace orvanta

using namespace orvanta;

extern "C" ORVA_API int ORVA_trimWave(OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *leading,
                                      int32_t *trailing) {
  return trim_wave(handle, samples, count, leading, trailing, false);
}

extern "C" ORVA_API int ORVA_trimLastPart(OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *start,
                                          int32_t *length) {
  return trim_last_part(handle, samples, count, start, length, false);
}

extern "C" ORVA_API int16_t *ORVA_Repauser(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor,
                                           int32_t *leading, int32_t *trailing) {
  try {
    return repause(handle, samples, count, factor, leading, trailing).samples;
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}
