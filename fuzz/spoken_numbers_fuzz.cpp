// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Arbitrary bytes through the spoken forms of numbers: valid UTF-8 must stay
// valid (a rule may never cut a character), the growth stays bounded, and
// the spoken form of a spoken form is itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spoken_numbers.h"

namespace {

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n > 1 && b < 0xC2) || n > s.size() - i) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exactly the input's size, so any read past it is a heap overflow.
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::string out = orvanta::spoken_numbers(text);
  // The longest row ("spółka z ograniczoną odpowiedzialnością") from ten bytes.
  if (out.size() > 8 * text.size() + 16) std::abort();
  if (valid_utf8(text) && !valid_utf8(out)) std::abort();
  if (valid_utf8(text) && orvanta::spoken_numbers(out) != out) std::abort();
  return 0;
}
