// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The hand-made tables of the spoken-form stage: Greek letter names, the
// Polish transliteration of Cyrillic, sub- and superscript digits, and the
// upper half of ISO-8859-2.
#pragma once

#include <span>

namespace orvanta {

struct GreekName {
  char32_t cp;
  const char *name;
};

// How a Cyrillic letter behaves in the transliteration.
enum class Cyr {
  consonant,  // plain; the soft form before ь and, for л, before soft vowels
  hard_hushing,  // ж ш ц: the vowels after it lose their i, и becomes y
  hushing,       // ч щ: the vowels after it lose their i
  vowel,      // а о у ы э
  iotated,    // е ё ю я є ї: j after a vowel or at the start, i after a consonant
  i,          // и і: softens л; y after ж ш ц
  soft,       // ь
  hard,       // ъ
};

struct CyrillicLetter {
  char32_t lower, upper;
  Cyr kind;
  const char *plain;      // iotated: at the start and after a vowel, ъ or ь
  const char *soft;       // consonant: before ь; iotated: after a consonant; i: after ь
  const char *hard;       // iotated: after л and hushing letters; i: after ж ш ц
  const char *ukrainian;  // every form in a Ukrainian word, or null
};

struct SmallDigit {
  char32_t cp;
  char digit;
};

struct PlainForm {
  char32_t cp;
  const char *text;
};

struct PolishCase {
  const char *lower, *upper;
};

extern const std::span<const GreekName> greek_names;            // by cp
extern const std::span<const CyrillicLetter> cyrillic_letters;  // by lower
extern const std::span<const SmallDigit> small_digits;          // by cp
extern const std::span<const PlainForm> plain_forms;             // by cp
extern const std::span<const PolishCase> polish_cases;
extern const std::span<const char32_t> iso2_upper_half;  // 0xA0..0xFF to code points

}  // namespace orvanta
