// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "standin.h"

namespace standin {

std::string speakable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // At the last character next is NUL, which matches neither marker, so the "~" ending "koniec~"
    // is kept.
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '~' && next == '\'') {
      out += '\'';
      // Skips the marker's second character, already dealt with here.
      ++i;
    } else if (c == '~' && next == '!') {
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace standin
