// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <fstream>

#include "bridge.h"

namespace bridge {

std::vector<Engine> default_engines() {
  // number, espeak-ng voice, name, gender, language, vendor
  return {
      {1, "pl+f3", "IVONA 2 Ewa", "Female", "415", "IVONA espeak-ng stand-in"},
      {2, "pl+m3", "IVONA 2 Jacek", "Male", "415", "IVONA espeak-ng stand-in"},
      {3, "pl+f5", "IVONA 2 Maja", "Female", "415", "IVONA espeak-ng stand-in"},
      {4, "pl+m1", "IVONA 2 Jan", "Male", "415", "IVONA espeak-ng stand-in"},
  };
}

namespace {

// Cuts the text before the first ":" off *rest. After the last field *rest has a null data
// pointer, while a closing ":" leaves an empty view that is not null; parse_engine tells a missing
// field from an empty one by this.
std::string_view next_field(std::string_view *rest) {
  size_t colon = rest->find(':');
  std::string_view field = rest->substr(0, colon);
  *rest = colon == std::string_view::npos ? std::string_view() : rest->substr(colon + 1);
  return field;
}

bool parse_engine(std::string_view line, Engine *engine) {
  std::string_view rest = line;
  std::string_view fields[5];
  for (auto &f : fields) {
    if (rest.data() == nullptr) return false;
    f = next_field(&rest);
  }
  // "1:a:b:c:d" fails here for want of a vendor, "1:a:b:c:d:" passes with an empty one. The vendor
  // is all that remains, further ":" included.
  if (rest.data() == nullptr || fields[0].empty()) return false;
  int number = 0;
  for (char c : fields[0]) {
    // The bound is tested before the next digit is added, so the number reaches 1000009 at most
    // and cannot overflow.
    if (!std::isdigit(static_cast<unsigned char>(c)) || number > 100000) return false;
    number = number * 10 + (c - '0');
  }
  // The name ends at a ":" in the protocol's engine lines.
  if (fields[1].empty() || fields[2].empty()) return false;
  *engine = Engine{number, std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                   std::string(fields[4]), std::string(rest)};
  return true;
}

}  // namespace

std::vector<Engine> read_engines(const std::string &path, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "nie mozna czytac pliku '" + path + "'";
    return {};
  }
  std::vector<Engine> engines;
  std::string line;
  // n counts blank and comment lines too, so the message names the line as an editor shows it.
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Engine engine;
    if (!parse_engine(std::string_view(line).substr(first), &engine)) {
      *error = path + ":" + std::to_string(n) + ": bledny wiersz '" + line +
               "' (oczekiwano numer:glos-espeak:nazwa:plec:jezyk:producent)";
      // One bad line refuses the whole list, engines already read included.
      return {};
    }
    engines.push_back(std::move(engine));
  }
  // The caller knows failure by the empty list, so a file without voices needs a message too.
  if (engines.empty()) *error = path + ": brak glosow";
  return engines;
}

}  // namespace bridge
