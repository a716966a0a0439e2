// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// velmira_utf2iso: UTF-8 to ISO-8859-2 for the synthesiser. One walk over the
// text serves both the measuring call (no buffer) and the filling call, so the
// two can never disagree about the size.
#include "velmira.h"

#include "charset_tables.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Every code point that ISO-8859-2 holds lies below U+02DE, so one table
// indexed by code point answers in a single read.
constexpr char32_t kIso2Last = 0x02DD;
struct Iso2Index {
  int16_t byte[kIso2Last + 1];
  constexpr Iso2Index() : byte() {
    for (char32_t cp = 0; cp <= kIso2Last; ++cp) byte[cp] = cp < 0xA0 ? static_cast<int16_t>(cp) : -1;
    for (const Iso2Row &r : iso2_table) byte[r.code_point] = r.byte;
  }
};
constexpr Iso2Index iso2_index;
static_assert(std::end(iso2_table)[-1].code_point == kIso2Last);

int iso2_byte(char32_t cp) { return cp <= kIso2Last ? iso2_index.byte[cp] : -1; }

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

// Counts always; stores only when made for a buffer, so that the measuring
// walk carries no test for one.
template <bool kStore>
struct Sink {
  char *buf;
  std::size_t size = 0;
  void put(char c) {
    if constexpr (kStore) buf[size] = c;
    ++size;
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  void put_run(const unsigned char *s, std::size_t n) {
    if constexpr (kStore) std::memcpy(buf + size, s, n);
    size += n;
  }
  void replace_last(char c) {
    if constexpr (kStore) buf[size - 1] = c;
  }
};

// A byte that goes through unchanged: ASCII, not the terminator and not a
// line space that a run-on would change.
bool plain_byte(unsigned char b) { return b >= 0x0E && b < 0x80; }

// The bytes of eight that are not plain have their high bit set in the
// result; the first one flagged is exact (a borrow can only flag bytes after
// it).  Most of a Polish text is runs of plain bytes, so they are found a
// word at a time.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
uint64_t special_bytes(const unsigned char *s) {
  uint64_t w;
  std::memcpy(&w, s, sizeof w);
  return (w | ((w - kOnes * 0x0E) & ~w)) & kHighs;
}

// The end of the run of plain bytes that starts at s.
const unsigned char *plain_run_end(const unsigned char *s, const unsigned char *end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - s >= 8) {
      if (const uint64_t special = special_bytes(s)) return s + (std::countr_zero(special) >> 3);
      s += 8;
    }
  }
  while (s < end && plain_byte(*s)) ++s;
  return s;
}

template <bool kStore>
std::size_t convert_into(const char *text, std::size_t length, char *out, int flags) {
  const bool near = (flags & VELMIRA_UTF2ISO_NEAR) != 0;
  const bool run_on = (flags & VELMIRA_UTF2ISO_RUNON) != 0;
  Sink<kStore> sink{out};
  // The ASCII letter just written, which a following combining mark may join.
  char base = 0;
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  const auto *const end = s + length;
  while (s < end) {
    if (const unsigned char *run_end = plain_run_end(s, end); run_end != s) {
      sink.put_run(s, static_cast<std::size_t>(run_end - s));
      base = is_ascii_letter(static_cast<char>(run_end[-1])) ? static_cast<char>(run_end[-1]) : 0;
      s = run_end;
      if (s == end) break;
    }
    // Here s is at a byte that is not plain.
    // A Latin letter of ISO-8859-2 in two bytes, the other common case of a
    // Polish text, without the general decoding.
    if (*s >= 0xC2 && *s <= 0xCB && is_continuation(s[1])) {
      const char32_t cp = (static_cast<char32_t>(*s & 0x1F) << 6) | (s[1] & 0x3F);
      if (const int b = iso2_byte(cp); b >= 0) {
        sink.put(static_cast<char>(b));
        base = 0;
        s += 2;
        continue;
      }
    }
    const Decoded d = decode_utf8(s);
    s += d.length;
    const char32_t cp = d.code_point;
    char joinable = 0;
    if (cp == kInvalid) {
      sink.put('?');
    } else if (run_on && is_line_space(cp)) {
      sink.put(' ');
      if (cp == '\r' && s < end && *s == '\n') ++s;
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
  if constexpr (kStore) {
    if (sink.size > 0) out[sink.size] = '\0';
  }
  return sink.size;
}

std::size_t convert(const char *text, std::size_t length, char *out, int flags) {
  return out ? convert_into<true>(text, length, out, flags) : convert_into<false>(text, length, nullptr, flags);
}

// No character grows by more than half again: ASCII and "?" take at least the
// one byte they replace, and a near form of up to 3 bytes replaces a
// character of at least 2.
constexpr std::size_t kMaxGrowth = 2;
static_assert([] {
  for (const NearRow &r : near_table)
    if (std::string_view(r.text).size() > 3 || r.code_point < 0x80) return false;
  return true;
}());

}  // namespace
}  // namespace velmira

extern "C" __attribute__((visibility("default")))
int32_t velmira_utf2iso(const char *text, char *out, int flags, int reserved) {
  try {
    if (!text || reserved != 0) return 0;
    const std::size_t bytes = std::strlen(text);
    // A text whose result could pass the int32 count is measured first, so
    // that such a result never reaches out; any other is filled in one walk.
    std::size_t length;
    if (!out || bytes >= INT32_MAX / velmira::kMaxGrowth) {
      length = velmira::convert(text, bytes, nullptr, flags);
      if (length == 0 || length >= INT32_MAX) return 0;
      if (out) velmira::convert(text, bytes, out, flags);
    } else {
      length = velmira::convert(text, bytes, out, flags);
      if (length == 0) return 0;
    }
    return static_cast<int32_t>(length + 1);
  } catch (...) {
    return 0;
  }
}
