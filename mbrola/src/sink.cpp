// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The output sink: the caller's growable buffer, pitch points and the pause
// lines written between phrases.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sink.h"

namespace velmira_mbrola {

void write_line(OutBuf *buf, FILE *out, const char *line) {
  if (buf)
    send_outbuf(buf, line);
  else if (out)
    std::fputs(line, out);
}

void write_pitch_point(OutBuf *buf, FILE *out, int32_t position, double value) {
  double hundredths = value * 100.0;
  // The conversion is undefined outside the int32 range (and for NaN); a
  // pitch that large is already meaningless, so it is held at the bound.
  // The bound is symmetric so that negating it below cannot overflow.
  int32_t v;
  if (!(hundredths == hundredths))
    v = 0;
  else if (hundredths >= 2147483647.0)
    v = INT32_MAX;
  else if (hundredths <= -2147483647.0)
    v = -INT32_MAX;
  else
    v = static_cast<int32_t>(hundredths);
  const char *sign = "";
  if (v < 0) {
    sign = "-";
    v = -v;
  }
  char text[64];
  std::snprintf(text, sizeof text, " %d %s%d.%02d", position, sign, v / 100, v % 100);
  write_line(buf, out, text);
}

void report_no_memory() { std::fputs("Mbrola: brak pamieci\n", stderr); }

int32_t clamp_ms(int64_t ms) {
  return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

int32_t clamp_ms(double ms) {
  if (!(ms == ms)) return 0;
  if (ms >= 2147483647.0) return INT32_MAX;
  if (ms <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(ms);
}

namespace {

void write_break(const ModMbrola *mod, FILE *out, OutBuf *buf, int32_t strength) {
  if (strength < 1 || strength > 5)
    return;
  char line[32];
  std::snprintf(line, sizeof line, "_ %d\n", written_ms(mod->break_pause[strength]));
  write_line(buf, out, line);
}

}  // namespace
}  // namespace velmira_mbrola

using namespace velmira_mbrola;

extern "C" {

// Appends only when the whole text fits; a failed allocation or a text that
// would pass the largest capacity leaves the buffer exactly as it was.
VELMIRA_API void send_outbuf(OutBuf *buf, const char *text) {
  std::size_t n = std::strlen(text);
  if (buf->capacity == 0) {
    auto *data = static_cast<char *>(std::malloc(1024));
    if (!data)
      return;
    data[0] = '\0';
    buf->data = data;
    buf->length = 0;
    buf->capacity = 1024;
  }
  if (n == 0)
    return;
  // Sizes in 64 bits, so that neither the sum nor the doubling can wrap.
  if (n >= static_cast<std::size_t>(kOutBufMaxCapacity))
    return;
  int64_t need = int64_t{buf->length} + static_cast<int64_t>(n);
  if (need >= kOutBufMaxCapacity)
    return;
  int64_t capacity = buf->capacity;
  while (need >= capacity)
    capacity *= 2;
  if (capacity != buf->capacity) {
    auto *data = static_cast<char *>(std::realloc(buf->data, static_cast<std::size_t>(capacity)));
    if (!data)
      return;
    buf->data = data;
    buf->capacity = static_cast<int32_t>(capacity);
  }
  std::memcpy(buf->data + buf->length, text, n + 1);
  buf->length += static_cast<int32_t>(n);
}

VELMIRA_API void velmira_ModMbrolaBreak(const ModMbrola *mod, FILE *out, int32_t strength) {
  write_break(mod, out, nullptr, strength);
}

VELMIRA_API void velmira_ModMbrolaBreakP(const ModMbrola *mod, OutBuf *buf, int32_t strength) {
  write_break(mod, nullptr, buf, strength);
}

}  // extern "C"
