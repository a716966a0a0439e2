// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "utf8.h"

#include <cstdint>

namespace sentences::utf8 {

namespace {

// Opening quotes, brackets and dashes: a sentence may start with them.
constexpr std::string_view openers[] = {"(", "[", "\"", "'", "\u201e", "\u00ab", "\u201c", "\u2018",
                                        "\u201a", "\u2014", "\u2013"};

// Decodes one 2-byte sequence, or returns 0.
char32_t two_byte(std::string_view ch) {
  if (ch.size() < 2) return 0;
  auto b0 = static_cast<unsigned char>(ch[0]), b1 = static_cast<unsigned char>(ch[1]);
  if (b0 < 0xC2 || b0 > 0xDF || (b1 & 0xC0) != 0x80) return 0;
  return static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
}

// Latin-1 and Latin Extended-A letters, Greek and Cyrillic capitals and smalls.
Class letter_case(char32_t cp) {
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return Class::Upper;
  if (cp >= 0xDF && cp <= 0xFF && cp != 0xF7) return Class::Lower;
  if (cp >= 0x100 && cp <= 0x17F) {
    // Pairs capital/small; the pairs start on an odd code point in 0x139..0x148 and 0x179..0x17E.
    if (cp == 0x138 || cp == 0x149 || cp == 0x17F) return Class::Lower;
    if (cp == 0x178) return Class::Upper;
    bool odd_capital = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    bool odd = (cp & 1) != 0;
    return odd == odd_capital ? Class::Upper : Class::Lower;
  }
  if ((cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x400 && cp <= 0x42F)) return Class::Upper;
  if ((cp >= 0x3B1 && cp <= 0x3C9) || (cp >= 0x430 && cp <= 0x45F)) return Class::Lower;
  return Class::Other;
}

// Polish capitals as their UTF-8 bytes, each followed by its small letter.
constexpr std::string_view polish_pairs[][2] = {
    {"\u0104", "\u0105"}, {"\u0106", "\u0107"}, {"\u0118", "\u0119"}, {"\u0141", "\u0142"}, {"\u0143", "\u0144"},
    {"\u00d3", "\u00f3"}, {"\u015a", "\u015b"}, {"\u0179", "\u017a"}, {"\u017b", "\u017c"},
};

}  // namespace

size_t sequence_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

Class classify(std::string_view ch) {
  if (ch.empty()) return Class::Other;
  auto b = static_cast<unsigned char>(ch[0]);
  if (b >= 'A' && b <= 'Z') return Class::Upper;
  if (b >= 'a' && b <= 'z') return Class::Lower;
  if (b >= '0' && b <= '9') return Class::Digit;
  for (std::string_view o : openers) {
    if (ch.substr(0, o.size()) == o) return Class::Opening;
  }
  if (char32_t cp = two_byte(ch)) return letter_case(cp);
  return Class::Other;
}

std::string lowercase(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    auto b = static_cast<unsigned char>(word[i]);
    if (b >= 'A' && b <= 'Z') {
      out += static_cast<char>(b + ('a' - 'A'));
      ++i;
      continue;
    }
    bool replaced = false;
    for (const auto &pair : polish_pairs) {
      if (word.substr(i, pair[0].size()) == pair[0]) {
        out += pair[1];
        i += pair[0].size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += word[i++];
  }
  return out;
}

}  // namespace sentences::utf8
