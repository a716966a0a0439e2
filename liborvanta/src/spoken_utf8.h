// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Strict UTF-8 steps for the spoken-form stage.  A byte that does not start
// a well-formed character stands for itself, so that the stage hands every
// byte it cannot read to the normalisation unchanged.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "unicode_tables.h"

namespace orvanta {

// A raw byte b is carried as kRawByte + b (a lone surrogate, never decoded).
constexpr char32_t kRawByte = 0xDC00;

inline bool raw_byte(char32_t c) { return c >= kRawByte + 0x80 && c <= kRawByte + 0xFF; }

struct Utf8Step {
  char32_t cp;
  size_t size;
};

inline bool continuation(std::string_view s, size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  if (at >= s.size()) return false;
  const auto b = static_cast<unsigned char>(s[at]);
  return b >= lo && b <= hi;
}

inline Utf8Step utf8_step(std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const Utf8Step raw{kRawByte + b, 1};
  if (b < 0x80) return {b, 1};
  if (b >= 0xC2 && b <= 0xDF) {
    if (!continuation(s, at + 1)) return raw;
    return {char32_t(b & 0x1F) << 6 | (s[at + 1] & 0x3F), 2};
  }
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    if (!continuation(s, at + 1, lo, hi) || !continuation(s, at + 2)) return raw;
    return {char32_t(b & 0x0F) << 12 | char32_t(s[at + 1] & 0x3F) << 6 | (s[at + 2] & 0x3F), 3};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (!continuation(s, at + 1, lo, hi) || !continuation(s, at + 2) || !continuation(s, at + 3)) return raw;
    return {char32_t(b & 0x07) << 18 | char32_t(s[at + 1] & 0x3F) << 12 | char32_t(s[at + 2] & 0x3F) << 6 |
                (s[at + 3] & 0x3F),
            4};
  }
  return raw;
}

inline void append_utf8(std::string &out, char32_t c) {
  if (raw_byte(c)) {
    out += static_cast<char>(c - kRawByte);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
  size_t lo = 0, hi = ranges.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ranges[mid].last < c) lo = mid + 1;
    else hi = mid;
  }
  return lo < ranges.size() && ranges[lo].first <= c;
}

}  // namespace orvanta
