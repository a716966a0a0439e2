// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "text_util.h"

namespace orvanta::sd {
namespace {

// Turns characters, key names, icon names and whole texts into words the engine can speak. Text is
// cut by characters() so that a Polish letter of several bytes is handled as one unit, and each
// unit is then looked up in the tables; what has no row is passed through rather than dropped.
// name_of is the shared step for single characters, used by speak_character, spell_text and,
// through name_of_key, by speak_key. Nothing is kept between calls.
constexpr std::string_view kCapitalWord = "wielkie";
constexpr std::string_view kModifiers[] = {"alt", "control", "hyper", "meta", "shift", "super"};

const std::string_view *find(std::span<const NameRow> table, std::string_view key) {
  for (const NameRow &row : table)
    if (row.key == key) return &row.name;
  return nullptr;
}

// The small letter of a capital one, or nothing when c is no capital.
std::string small_of(std::string_view c) {
  if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') return std::string(1, static_cast<char>(c[0] - 'A' + 'a'));
  if (const std::string_view *small = find(capital_letters(), c)) return std::string(*small);
  return {};
}

// A capital is named through its small letter: "Ć" becomes "ć", then "cie", and with announcing on
// "wielkie cie". With it off, both cases sound the same.
std::string name_of(std::string_view c, bool announce_capitals) {
  std::string small = small_of(c);
  std::string_view key = small.empty() ? c : std::string_view(small);
  const std::string_view *name = find(character_names(), key);
  std::string out(name ? *name : key);
  if (!small.empty() && announce_capitals) out = std::string(kCapitalWord) + " " + out;
  return out;
}

void join(std::string &out, std::string_view word, std::string_view separator) {
  if (!out.empty()) out += separator;
  out += word;
}

// Letters and digits of the tables, small or capital; signs are the rest.
bool is_letter(std::string_view c) {
  // The character table names letters and digits too, so without this test speak_punctuation would
  // turn the "b" of a word into " be ".
  if (c.size() == 1) return std::isalnum(static_cast<unsigned char>(c[0])) != 0;
  for (const NameRow &r : capital_letters())
    if (r.key == c || r.name == c) return true;
  return false;
}

bool is_modifier(std::string_view part) {
  for (std::string_view m : kModifiers)
    if (m == part) return true;
  return false;
}

std::string name_of_key(std::string_view key) {
  if (const std::string_view *name = find(key_names(), key)) return std::string(*name);
  // Capitals are not announced for keys, so "A" and "a" give the same name.
  if (characters(key).size() == 1) return name_of(key, false);
  std::string out(key);
  for (char &c : out)
    if (c == '-') c = ' ';
  return out;
}

}  // namespace

std::string_view capital_word() { return kCapitalWord; }

bool is_capital(std::string_view c) { return !small_of(c).empty(); }

std::string speak_character(std::string_view data, bool announce_capitals) {
  // Tested first, or the word would be named letter by letter. The result is dereferenced
  // unchecked, so the table must keep its row for the blank.
  if (data == "space") return std::string(*find(character_names(), " "));
  std::string out;
  for (std::string_view c : characters(data)) join(out, name_of(c, announce_capitals), " ");
  return out;
}

std::string speak_key(std::string_view data) {
  if (find(key_names(), data) != nullptr || characters(data).size() == 1) return name_of_key(data);
  // Modifiers first, then one key: "control_alt_delete".  Anything else is
  // one key name of its own.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t us; (us = data.find('_', start)) != std::string_view::npos; start = us + 1)
    parts.push_back(data.substr(start, us - start));
  parts.push_back(data.substr(start));
  // An empty last part, as in "shift_", is no combination, and neither is "a_b", whose first part
  // is no modifier; both are handled as one name. "control_alt_delete" passes and gives "kontrol
  // alt dilit".
  bool combination = parts.size() > 1 && !parts.back().empty();
  for (size_t i = 0; combination && i + 1 < parts.size(); ++i) combination = is_modifier(parts[i]);
  if (!combination) return name_of_key(data);
  std::string out;
  for (std::string_view part : parts) join(out, name_of_key(part), " ");
  return out;
}

std::string speak_icon(std::string_view data) {
  std::string out(data);
  for (char &c : out)
    if (c == '-' || c == '_') c = ' ';
  return out;
}

std::string speak_punctuation(std::string_view text, std::string_view mode) {
  bool all = mode == "all";
  // Every other mode, "none" included, returns the text untouched, runs of blanks too.
  if (!all && mode != "some" && mode != "most") return std::string(text);
  constexpr std::string_view sentence_signs = ".,;:?!";
  std::string out;
  for (std::string_view c : characters(text)) {
    const std::string_view *name = is_letter(c) || c == " " || c == "\t" ? nullptr : find(character_names(), c);
    bool sentence_sign = c.size() == 1 && sentence_signs.find(c[0]) != std::string_view::npos;
    if (name == nullptr || (sentence_sign && !all)) {
      out += c;
    } else if (sentence_sign) {
      // The sign follows its name directly: "Tak." becomes "Tak kropka."
      out += " " + std::string(*name) + std::string(c);
    } else {
      // Blanks on both sides keep the name apart from its neighbours: "a+b" becomes "a plus b".
      out += " " + std::string(*name) + " ";
    }
  }
  // The blanks around names may meet blanks of the text.
  out.erase(std::unique(out.begin(), out.end(), [](char a, char b) { return a == ' ' && b == ' '; }), out.end());
  return out;
}

std::string spell_text(std::string_view text, bool announce_capitals) {
  std::string out;
  for (std::string_view c : characters(text)) {
    // Blanks and line ends get no name here, unlike in speak_character: "Ab c" with announcing
    // gives "wielkie a, be, ce".
    if (c == " " || c == "\n" || c == "\r" || c == "\t") continue;
    // Commas make the engine pause between the names.
    join(out, name_of(c, announce_capitals), ", ");
  }
  return out;
}

}  // namespace orvanta::sd
