// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The spoken-form stage as a whole, for UTF-8 and for ISO-8859-2 text, and
// its exported call.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "error.h"
#include "orvanta.h"
#include "spoken.h"
#include "spoken_numbers.h"
#include "spoken_tables.h"
#include "spoken_utf8.h"
#include "text.h"

namespace orvanta {
namespace {

// Numbers are read after NFC (a decomposed "zł" is still "zł") and before
// the signs are named, so that "5 €" and "10%" get the number's grammar;
// and once more after, for what naming made ("5 км" is "5 km", a keycap
// "klawisz: 1").
std::string spoken_steps(std::string_view utf8, bool keep_markers) {
  const std::string letters = compose_and_clean(utf8);
  return spoken_numbers(name_signs(spoken_numbers(letters), keep_markers));
}

std::string iso2_to_utf8_text(std::string_view iso2) {
  std::string out;
  out.reserve(iso2.size() + iso2.size() / 4);
  for (char b : iso2) {
    const auto u = static_cast<unsigned char>(b);
    append_utf8(out, u < 0xA0 ? char32_t{u} : iso2_upper_half[u - 0xA0]);
  }
  return out;
}

// A character ISO-8859-2 has no byte for is given what ORVA_toiso2 gives it.
void append_iso2(std::string &out, std::string_view utf8_char, char32_t c) {
  if (c < 0xA0) {
    out += static_cast<char>(c);
    return;
  }
  for (size_t i = 0; i < iso2_upper_half.size(); ++i)
    if (iso2_upper_half[i] == c) {
      out += static_cast<char>(0xA0 + i);
      return;
    }
  const std::string one(utf8_char);
  const size_t n = normalise_text(one.c_str(), nullptr);
  if (n == 0) {
    out += ' ';
    return;
  }
  std::string iso(n, '\0');
  normalise_text(one.c_str(), iso.data());
  out.append(iso.c_str());
}

std::string utf8_to_iso2_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Step st = utf8_step(utf8, i);
    if (raw_byte(st.cp)) out += utf8[i];
    else append_iso2(out, utf8.substr(i, st.size), st.cp);
    i += st.size;
  }
  return out;
}

}  // namespace

std::string spoken_form(std::string_view utf8) { return spoken_steps(utf8, false); }

std::string spoken_form_iso2(std::string_view iso2) {
  return utf8_to_iso2_text(spoken_steps(iso2_to_utf8_text(iso2), true));
}

}  // namespace orvanta

extern "C" ORVA_API char *ORVA_spokenForm(const char *text, char **error) {
  try {
    if (text == nullptr) {
      orvanta::set_error(error, "Brak tekstu");
      return nullptr;
    }
    const std::string spoken = orvanta::spoken_form(text);
    char *copy = static_cast<char *>(std::malloc(spoken.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, spoken.c_str(), spoken.size() + 1);
    return copy;
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    errno = ENOMEM;
    orvanta::set_errno_error(error);
    return nullptr;
  }
}
