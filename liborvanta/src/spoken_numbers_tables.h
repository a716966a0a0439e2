// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Built-in tables of the spoken forms of numbers; the data is in
// spoken_numbers_tables.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvanta {

// A noun after a number: 1; 2-4 but not 12-14 (also 22-24 ...); every other
// whole number; a fraction ("3,5" and "0,5" take the genitive singular).
struct CountForms {
  std::string_view one, few, many, fraction;
};

enum class UnitKind : uint8_t {
  plain,
  multiplier,  // tys., mln: a unit after it is in the genitive plural
  money,       // two decimals are its hundredths: "3,50 zł" = 3 zł 50 gr
};

struct UnitRow {
  std::string_view sign;  // as written after the number; a final dot may end a sentence
  CountForms forms;
  UnitKind kind;
  bool prefix;            // also written before the number: "$5"
  CountForms hundredths;  // money only
};

// What must come after an abbreviation for it to be read out.
enum class Needs : uint8_t {
  any,
  number,  // a digit, after at most one blank: "nr 5", "str. 12"
  name,    // a blank and a capitalised word or another title: "dr Nowak"
};

struct AbbreviationRow {
  std::string_view written;  // lower case; the capitalised form matches too
  std::string_view spoken;
  Needs needs;
  bool may_end;              // its dot may also end the sentence
  std::string_view after;    // only after one of these blank-separated words; empty: anywhere
};

// An abbreviated adjective ("tzw."), said in the form that the ending of
// the next word asks for: stem + the first row of adjective_endings whose
// word ending fits.
struct AdjectiveRow {
  std::string_view written, stem;
};

struct AdjectiveEnding {
  std::string_view word_ending, adjective_ending;  // an empty word ending fits any word
};

// Ordinals: a stem and its declension; the form is stem + ending.
enum class Declension : uint8_t { hard, velar, soft };
// The cases the word before a regnal numeral shows.
enum class OrdinalCase : uint8_t { m_nom, m_gen, m_dat, m_loc, f_nom, f_gen, n_nom, count };

struct OrdinalStem {
  std::string_view stem;
  Declension declension;
};

// A capitalised word before a numeral and the case it asks for; a word ends
// with `ending` (whole_word: is exactly it).  First match wins.
struct NameCase {
  std::string_view ending;
  bool whole_word;
  OrdinalCase case_;
};

extern const std::span<const UnitRow> unit_rows;
extern const std::span<const AbbreviationRow> abbreviation_rows;
extern const std::span<const AdjectiveRow> adjective_abbreviations;
extern const std::span<const AdjectiveEnding> adjective_endings;
extern const OrdinalStem ordinal_ones[10];   // 1-9 ([0] unused)
extern const OrdinalStem ordinal_teens[10];  // 10-19
extern const OrdinalStem ordinal_tens[3];    // 20 ([0], [1] unused)
extern const std::string_view
    ordinal_endings[3][static_cast<int>(OrdinalCase::count)];  // [declension][case]
extern const std::span<const NameCase> name_cases;
// Capitalised words that are not names: no numeral after them is regnal.
extern const std::span<const std::string_view> not_names;

}  // namespace orvanta
