// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include <algorithm>
#include <charconv>

#include "text_util.h"

namespace orvanta::sd {
namespace {

// Any non-empty leading part of word, case ignored: "f" and "Fem" are female.
bool prefix_of(std::string_view value, std::string_view word) {
  // An empty value would equal the empty prefix of every word, so it is refused first.
  if (value.empty() || value.size() > word.size()) return false;
  return same_name(value, word.substr(0, value.size()));
}

bool number(std::string_view value, int *out) {
  int v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // The whole value must be a number: "50%", "+5" and a number too large for int all fail, and
  // *out keeps its old value. A number that parses is clamped, so "250" stores 100.
  if (ec != std::errc() || end != value.data() + value.size()) return false;
  *out = std::clamp(v, -100, 100);
  return true;
}

// The first section of that name wins; the pointer returned points into conf's own list.
const ConfSection *section_named(const OrvaConf &conf, std::string_view name) {
  for (const ConfSection *s = conf.sections; s != nullptr; s = s->next)
    if (same_name(s->name, name)) return s;
  return nullptr;
}

const char *param(const ConfSection *s, std::string_view key) {
  for (const ConfParam *p = s->params; p != nullptr; p = p->next)
    if (same_name(p->key, key)) return p->value;
  return nullptr;
}

std::string variant_of(const ConfSection *s) {
  if (s == nullptr) return "none";
  const char *sex = param(s, "sex");
  const char *mode = param(s, "mode");
  if (sex == nullptr) {
    // The library's own default for native voices.
    return mode != nullptr && same_name(mode, "native") ? "male" : "none";
  }
  // A sex that matches neither word gives "none" even for a native voice: the native default above
  // applies only when the key is absent.
  if (prefix_of(sex, "male")) return "male";
  if (prefix_of(sex, "female")) return "female";
  return "none";
}

// "female1", "child_female" → "female"; "male3" → "male"; else empty.
std::string sex_of_type(std::string_view type) {
  std::string t = lowered(type);
  // "female" contains "male", so it has to be looked for first, or "female1" would come out as
  // male.
  if (t.find("female") != std::string::npos) return "female";
  if (t.find("male") != std::string::npos) return "male";
  return {};
}

}  // namespace

bool apply_setting(Settings &s, std::string_view key, std::string_view value) {
  // Only this exact spelling resets a setting; "null" in small letters is refused by the numbers
  // and stored as it stands by the texts.
  bool null = value == "NULL";
  struct Number {
    std::string_view key;
    int Settings::*field;
  };
  static constexpr Number numbers[] = {
      {"rate", &Settings::rate}, {"pitch", &Settings::pitch}, {"pitch_range", &Settings::pitch_range},
      {"volume", &Settings::volume}};
  for (const Number &n : numbers) {
    if (key != n.key) continue;
    if (null) {
      s.*n.field = 0;
      return true;
    }
    return number(value, &(s.*n.field));
  }
  struct Text {
    std::string_view key;
    std::string Settings::*field;
    std::string_view fallback;
  };
  // "voice" and "voice_type" write the same field, so whichever is set last counts. Text values
  // are stored without a check.
  static constexpr Text texts[] = {
      {"punctuation_mode", &Settings::punctuation_mode, "none"},
      {"spelling_mode", &Settings::spelling_mode, "off"},
      {"cap_let_recogn", &Settings::cap_let_recogn, "none"},
      {"voice", &Settings::voice_type, ""},
      {"voice_type", &Settings::voice_type, ""},
      {"synthesis_voice", &Settings::synthesis_voice, ""},
      {"language", &Settings::language, ""},
  };
  for (const Text &t : texts) {
    if (key != t.key) continue;
    s.*t.field = null ? std::string(t.fallback) : std::string(value);
    return true;
  }
  return false;
}

std::vector<Voice> voice_catalog(const OrvaConf &conf, char **names) {
  std::vector<Voice> out;
  for (char **n = names; n != nullptr && *n != nullptr; ++n) {
    const ConfSection *s = section_named(conf, *n);
    // A name without a section still gets an entry, under the name as given and with the variant
    // "none", so the catalog keeps one entry for each name.
    out.push_back({s != nullptr ? s->name : *n, variant_of(s)});
  }
  return out;
}

std::string choose_voice(const std::vector<Voice> &voices, const Settings &s, const std::string &default_voice) {
  // A synthesis voice that matches no entry is no error: the choice goes on to the voice type. A
  // match returns the catalog's spelling, not the setting's.
  if (!s.synthesis_voice.empty()) {
    for (const Voice &v : voices)
      if (same_name(v.name, s.synthesis_voice)) return v.name;
  }
  std::string sex = sex_of_type(s.voice_type);
  if (!sex.empty()) {
    // The default voice is tried before the list order, so a type such as "female2" does not move
    // away from a default that is already female. The number in the type plays no part, and a
    // voice with the variant "none" is never picked here.
    for (const Voice &v : voices)
      if (same_name(v.name, default_voice) && v.variant == sex) return v.name;
    for (const Voice &v : voices)
      if (v.variant == sex) return v.name;
  }
  return default_voice;
}

}  // namespace orvanta::sd
