// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The spoken form of a text: what a careful Polish reader says, still in
// UTF-8, ready for the ISO-8859-2 normalisation.  Letters are brought to NFC,
// invisible characters dropped, and signs, Greek, Cyrillic and small digits
// put in words the engine can say.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// UTF-8 in, UTF-8 out.  A "~" of the text is a sign here, never the
// engine's marker.  Bytes that are not UTF-8 pass through unchanged.
std::string spoken_form(std::string_view utf8);
// The same for ISO-8859-2 text as ORVA_toiso2 makes it: its markers stay.
std::string spoken_form_iso2(std::string_view iso2);

// The steps, in their order.
std::string compose_and_clean(std::string_view utf8);  // NFC; invisible characters and stray marks go
std::string name_signs(std::string_view utf8, bool keep_markers);
// NFC alone (bytes that are not UTF-8 kept as they are).
std::string nfc(std::string_view utf8);
// The letter a code point is written with, accents taken off by its
// canonical decomposition (itself when it has none).
char32_t base_letter(char32_t c);

}  // namespace orvanta
