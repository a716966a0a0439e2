// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A message cut into the steps a worker carries out one after another.
#ifndef SD_ORVANTA_PLAN_H
#define SD_ORVANTA_PLAN_H

#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

namespace orvanta::sd {

enum class MessageKind { Speak, Char, Key, SoundIcon };

struct Step {
  enum Kind { Sentence, Mark, Break };
  Kind kind = Sentence;
  std::string text;        // Sentence: one engine request, on one line; Mark: its name
  int ms = 0;              // Break: its length; Sentence: the most of the engine's pause kept after it
};

// SPEAK data is markup; CHAR, KEY and SOUND_ICON data are named in Polish.
// Text is cut into sentences, long ones into clauses, and a long first
// sentence gives its first clause a request of its own, so that sound
// starts soon.
std::vector<Step> build_plan(MessageKind kind, std::string_view data, const Settings &s);

}  // namespace orvanta::sd

#endif
