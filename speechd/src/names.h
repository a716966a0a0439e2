// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What CHAR, KEY and SOUND_ICON speak: Polish names of letters, signs and keys.
#ifndef SD_ORVANTA_NAMES_H
#define SD_ORVANTA_NAMES_H

#include <span>
#include <string>
#include <string_view>

namespace orvanta::sd {

struct NameRow {
  std::string_view key;   // a character (UTF-8) or a key name of the server
  std::string_view name;  // what is spoken, Polish UTF-8
};

// The built-in tables (name_tables.cpp).
std::span<const NameRow> character_names();
std::span<const NameRow> key_names();
std::span<const NameRow> capital_letters();  // capital → small letter

// A CHAR's text: the letter's name ("be", "cie"); a capital letter is
// preceded by "wielkie" when capitals are to be announced.  "space" is the
// server's name for a blank.  Several characters are named one by one.
std::string speak_character(std::string_view data, bool announce_capitals);

// The word said before a capital letter.
std::string_view capital_word();

// One character that is a capital letter of the tables (ASCII or Polish).
bool is_capital(std::string_view c);

// A KEY's text: modifiers and the key, joined by "_" as the server sends
// them ("shift_a", "control_alt_delete"), each named in Polish.
std::string speak_key(std::string_view data);

// A SOUND_ICON's text: its name, with '-' and '_' read as blanks.
std::string speak_icon(std::string_view data);

// Punctuation read aloud, for the server's punctuation modes: "all" names
// every sign of the character table, "some" and "most" the signs that are
// not sentence punctuation (. , ; : ? !), "none" none.  A named sentence
// sign stays behind its name, so sentences still end where they did.
std::string speak_punctuation(std::string_view text, std::string_view mode);

// The text spelt out letter by letter, for spelling mode.
std::string spell_text(std::string_view text, bool announce_capitals);

}  // namespace orvanta::sd

#endif
