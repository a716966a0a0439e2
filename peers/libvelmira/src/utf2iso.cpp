// velmira_utf2iso: UTF-8 to ISO-8859-2 for the synthesiser. One walk over the
// text serves both the measuring call (no buffer) and the filling call, so the
// two can never disagree about the size.
#include "velmira.h"

#include "charset_tables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace velmira {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for a broken or impossible sequence
  std::size_t length;   // bytes taken, at least 1
};

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A broken sequence (a lead byte without all its continuation bytes) is taken
// up to where it breaks, so the byte that breaks it starts the next character.
Decoded decode_utf8(const unsigned char *s) {
  const unsigned char lead = s[0];
  if (lead < 0x80) return {lead, 1};
  std::size_t need;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) { need = 1; cp = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { need = 2; cp = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { need = 3; cp = lead & 0x07; }
  else return {kInvalid, 1};
  for (std::size_t i = 1; i <= need; ++i) {
    if (!is_continuation(s[i])) return {kInvalid, i};
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return {kInvalid, need + 1};
  return {cp, need + 1};
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_combining_mark(char32_t cp) { return cp >= 0x0300 && cp <= 0x036F; }
bool is_line_space(char32_t cp) { return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r'; }

int iso2_byte(char32_t cp) {
  if (cp < 0xA0) return static_cast<int>(cp);  // ASCII and C1 are shared
  auto it = std::lower_bound(std::begin(iso2_table), std::end(iso2_table), cp,
                             [](const Iso2Row &r, char32_t c) { return r.code_point < c; });
  return (it != std::end(iso2_table) && it->code_point == cp) ? it->byte : -1;
}

const char *near_form(char32_t cp) {
  auto it = std::lower_bound(std::begin(near_table), std::end(near_table), cp,
                             [](const NearRow &r, char32_t c) { return r.code_point < c; });
  return (it != std::end(near_table) && it->code_point == cp) ? it->text : nullptr;
}

int composed_byte(char base, char32_t mark) {
  for (const ComposeRow &r : compose_table)
    if (r.base == base && r.mark == mark) return r.byte;
  return -1;
}

// Counts always; stores only when given a buffer.
struct Sink {
  char *buf;
  std::size_t size = 0;
  void put(char c) {
    if (buf) buf[size] = c;
    ++size;
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  void replace_last(char c) {
    if (buf) buf[size - 1] = c;
  }
};

std::size_t convert(const char *text, char *out, int flags) {
  const bool near = (flags & VELMIRA_UTF2ISO_NEAR) != 0;
  const bool run_on = (flags & VELMIRA_UTF2ISO_RUNON) != 0;
  Sink sink{out};
  // The ASCII letter just written, which a following combining mark may join.
  char base = 0;
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  while (*s) {
    const Decoded d = decode_utf8(s);
    s += d.length;
    const char32_t cp = d.code_point;
    char joinable = 0;
    if (cp == kInvalid) {
      sink.put('?');
    } else if (run_on && is_line_space(cp)) {
      sink.put(' ');
      if (cp == '\r' && *s == '\n') ++s;
    } else if (int b = iso2_byte(cp); b >= 0) {
      sink.put(static_cast<char>(b));
      if (is_ascii_letter(static_cast<char>(b))) joinable = static_cast<char>(b);
    } else if (!near) {
      sink.put('?');
    } else if (is_combining_mark(cp)) {
      // Joined to the letter before when ISO-8859-2 has the pair, else dropped.
      if (int b = base ? composed_byte(base, cp) : -1; b >= 0) sink.replace_last(static_cast<char>(b));
    } else if (const char *n = near_form(cp)) {
      sink.put(n);
    } else {
      sink.put('?');
    }
    base = joinable;
  }
  if (out && sink.size > 0) out[sink.size] = '\0';
  return sink.size;
}

}  // namespace
}  // namespace velmira

extern "C" __attribute__((visibility("default")))
int32_t velmira_utf2iso(const char *text, char *out, int flags, int reserved) {
  try {
    if (!text || reserved != 0) return 0;
    // Measure first, so that a text too long for the result never reaches out.
    const std::size_t length = velmira::convert(text, nullptr, flags);
    if (length == 0 || length >= INT32_MAX) return 0;
    if (out) velmira::convert(text, out, flags);
    return static_cast<int32_t>(length + 1);
  } catch (...) {
    return 0;
  }
}
