// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the server tells the module with SET, and the voices it may choose.
#ifndef SD_ORVANTA_SETTINGS_H
#define SD_ORVANTA_SETTINGS_H

#include <string>
#include <string_view>
#include <vector>

#include "orvanta.h"
#include "text_util.h"

namespace orvanta::sd {

struct Settings {
  int rate = 0, pitch = 0, pitch_range = 0, volume = 0;  // -100..100
  std::string punctuation_mode = "none";
  std::string spelling_mode = "off";
  std::string cap_let_recogn = "none";
  std::string voice_type;       // "male1", "female2", … as the server writes it
  std::string synthesis_voice;  // a voice name, or empty
  std::string language;

  bool spelling() const { return spelling_mode == "on"; }
  // cap_let_recogn: "spell" says a capital's word, "icon" plays the
  // capital's sound before a CHAR (and says the word when spelling text).
  bool capital_icon() const { return cap_let_recogn == "icon"; }
  bool announce_capitals() const { return cap_let_recogn == "spell" || capital_icon(); }
};

// One "name=value" line of a SET block; NULL restores the default.  False
// (nothing changed) for an unknown name or a value that is no number.
bool apply_setting(Settings &s, std::string_view key, std::string_view value);

struct Voice {
  std::string name;     // the section's name as written in the file
  std::string variant;  // "male", "female", or "none" when unknown
};

// The voices of the configuration, in the order of the names given (the
// file's order), with the variant from each section's "sex".
std::vector<Voice> voice_catalog(const OrvaConf &conf, char **names);

// The voice to speak with: the synthesis voice when it names one; else, for
// a voice type, the default voice when it is of that sex, or the first voice
// that is; else the default.
std::string choose_voice(const std::vector<Voice> &voices, const Settings &s, const std::string &default_voice);

}  // namespace orvanta::sd

#endif
