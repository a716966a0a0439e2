// Loudness, silence search and pause reshaping of engine samples.  Every
// decision is made on blocks of 256 samples; the arithmetic (64-bit reals,
// truncation toward zero, the order of the sums) is observable in the
// results, so it is written out exactly.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace orvanta {
namespace {

constexpr int32_t kBlock = 256;
constexpr double kFullScale = 32767.0;
constexpr int32_t kShortestPause = 1024;
constexpr int32_t kGrowth = 8192;

double level_at(const OrvaHandle *handle, const int16_t *p) { return block_level(p) * handle->silmpx; }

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

}  // namespace

double block_level(const int16_t *p) {
  double sum = 0.0;
  for (int32_t i = 0; i < kBlock; ++i) sum += std::fabs(p[i] / kFullScale);
  return sum / 256.0;
}

void normalise_amplitude(int16_t *samples, int32_t n) {
  int32_t peak = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t a = std::abs(static_cast<int32_t>(samples[i]));
    if (a > peak) peak = a;
  }
  if (peak <= 100 || peak > 32699) return;
  double scale = kFullScale / peak;
  for (int32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(samples[i] * scale);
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

Repause repause(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor, int32_t *leading,
                int32_t *trailing) {
  int32_t n = *count;
  int32_t lead = 0, trail = 0;
  if (ORVA_trimWave(handle, samples, n, &lead, &trail) != 0) return {Repause::no_speech, nullptr};
  if (!pause_factor_fits(n, factor)) return {Repause::bad_factor, nullptr};

  WaveBuffer wb{factor, samples, nullptr, n, 0};
  if (factor > 1.0) wb.capacity = static_cast<int32_t>(n * factor);
  wb.samples = static_cast<int16_t *>(std::malloc(sizeof(int16_t) * static_cast<size_t>(wb.capacity)));
  bool ok = wave_append(&wb, lead);
  int32_t remaining = n - lead - trail;

  while (ok) {
    const int16_t *at = wb.cursor;
    double level = 0.0;
    int32_t ps = -1, pe = -1;
    for (int32_t i = 0; i < remaining - kBlock; i += kBlock) {
      double v = level_at(handle, at + i);
      if (v >= level) {
        level = v;
      } else if (v < 0.005) {
        ps = i;
        break;
      }
    }
    if (ps < 0) break;
    for (int32_t i = ps + kBlock; i < remaining - kBlock; i += kBlock) {
      double v = level_at(handle, at + i);
      if (v <= level) {
        level = v;
      } else if (v > 0.005) {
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
  int32_t start = -1;
  for (int32_t i = 0; i < count - kBlock; i += kBlock) {
    if (level_at(handle, samples + i) >= 0.03) {
      start = i;
      break;
    }
  }
  if (start < 0) return -1;
  int32_t end = -1;
  for (int32_t i = count - kBlock; i > start; i -= kBlock) {
    if (level_at(handle, samples + i) >= 0.05) {
      end = i + kBlock;
      break;
    }
  }
  if (end < 0) return -1;
  *leading = start;
  *trailing = count - end;
  return 0;
}

extern "C" ORVA_API int ORVA_trimLastPart(OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *start,
                                          int32_t *length) {
  int state = 0;
  int32_t mark = 0, end = 0;
  for (int32_t i = count - kBlock; i > 0 && state != 3; i -= kBlock) {
    double v = level_at(handle, samples + i);
    if (state == 0) {
      if (v > 0.1) state = 1;
    } else if (state == 1) {
      if (v < 0.01) {
        mark = i;
        state = 2;
      }
    } else if (v >= 0.05) {
      end = i + kBlock;
      state = 3;
    }
  }
  if (state != 3) return -1;
  *start = end;
  *length = mark - end;
  return 0;
}

extern "C" ORVA_API int16_t *ORVA_Repauser(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor,
                                           int32_t *leading, int32_t *trailing) {
  try {
    return repause(handle, samples, count, factor, leading, trailing).samples;
  } catch (...) {
    return nullptr;
  }
}
