// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The Unicode data of the spoken-form stage, generated at build time from
// Debian's unicode-data and unicode-cldr-core (see gen/unicode_gen.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace orvanta {

struct CodeRange {
  char32_t first, last;
};
struct CombiningClass {
  char32_t cp;
  uint8_t ccc;
};
struct Decomposition {
  char32_t cp, first, second;  // second is 0 for a single code point
};
struct Composition {
  char32_t first, second, composite;
};
struct SignName {
  const char *sequence;  // UTF-8, without U+FE0F
  const char *name;      // UTF-8
};

extern const std::span<const CombiningClass> combining_classes;  // by cp
extern const std::span<const Decomposition> decompositions;      // by cp
extern const std::span<const Composition> compositions;          // by first, second
extern const std::span<const CodeRange> nfc_unstable;            // NFC may change these
extern const std::span<const CodeRange> combining_marks;         // Mn, Me
extern const std::span<const CodeRange> pictographic;            // Extended_Pictographic
extern const std::span<const SignName> sign_names;               // by sequence bytes

}  // namespace orvanta
