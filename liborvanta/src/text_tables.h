// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Built-in tables of the text normalisation; the data is in text_tables.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvanta {

// A code point and the ISO-8859-2 text spoken for it.
struct CodeText {
  int32_t code;
  std::string_view text;
};

inline constexpr int32_t latin_first = 0xA0;
inline constexpr int32_t latin_last = 0x17F;
inline constexpr int latin_rows = latin_last - latin_first + 1;

// Separators beyond the plain ranges; ends with 0.
extern const int32_t separator_extra[7];
// Row i is for code point latin_first + i.
extern const CodeText latin_replacements[latin_rows];
// Searched from the front; ends with code point 0.
extern const CodeText symbol_words[3];

}  // namespace orvanta
