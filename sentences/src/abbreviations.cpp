// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The abbreviation table: parsed from its text, the built-in one once.
#include <string>

#include "sentences.h"
#include "table_data.h"

namespace sentences {

namespace {

// Turns the table's text into a map from abbreviation to Kind, which the splitter consults when a
// sentence may end at a dot. Words are stored as written and matched exactly, while the splitter
// looks them up in lowercase, so an entry with a capital would never be found.
constexpr std::string_view blanks = " \t\r";

std::string_view trim(std::string_view s) {
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

Abbreviations Abbreviations::parse(std::string_view table, std::string *error) {
  Abbreviations result;
  size_t number = 0;
  while (!table.empty()) {
    size_t lf = table.find('\n');
    std::string_view line = table.substr(0, lf);
    // A last line without a newline is still parsed: substr(0, npos) above took all of it, and the
    // empty rest ends the loop.
    table = lf == std::string_view::npos ? std::string_view{} : table.substr(lf + 1);
    ++number;
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    size_t gap = line.find_first_of(blanks);
    std::string_view word = line.substr(0, gap);
    // The kind is all that follows the word, so "np. inner x" gives "inner x" and is refused.
    std::string_view kind = gap == std::string_view::npos ? std::string_view{} : trim(line.substr(gap));
    const char *fault = nullptr;
    if (word.size() < 2 || word.back() != '.')
      fault = "the abbreviation must end with its dot";
    else if (kind != "inner" && kind != "final")
      fault = "the kind must be inner or final";
    else if (!result.table_.emplace(std::string(word), kind == "inner" ? Kind::Inner : Kind::Final).second)
      fault = "the abbreviation is listed twice";
    if (fault != nullptr) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + fault;
      return Abbreviations{};
    }
  }
  if (error != nullptr) error->clear();
  return result;
}

const Abbreviations &Abbreviations::polish() {
  // Parsed on the first call and kept until the program ends, so a splitter may hold a reference
  // to it.
  static const Abbreviations table = parse(polish_table);
  return table;
}

const Kind *Abbreviations::find(std::string_view word) const {
  auto it = table_.find(std::string(word));
  return it == table_.end() ? nullptr : &it->second;
}

}  // namespace sentences
