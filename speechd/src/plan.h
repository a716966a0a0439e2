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

// A mark inside a sentence: where the audio reaches it, as the share of the
// sentence's sounds (letters and digits, a Polish digraph as one) written
// before it, 0..1.
struct MarkAt {
  std::string name;
  double at = 0;
};

struct Step {
  enum Kind { Sentence, Mark, Break, Icon };
  Kind kind = Sentence;
  std::string text;        // Sentence: one engine request, on one line; Mark: its name; Icon: its name
  int ms = 0;              // Break: its length; Sentence: the most of the engine's pause kept after it
  std::vector<MarkAt> marks;  // Sentence: the marks inside it, in order
  std::string spoken;      // Icon: what is said when there is no such sound
};

// SPEAK data is markup; CHAR, KEY and SOUND_ICON data are named in Polish.
// The text of a message, its marks taken out, is cut as one text: into
// sentences, long ones into clauses, and a long first sentence gives its
// first clause a request of its own, so that sound starts soon.  A mark
// stays a position in its sentence, so marks never cut the speech; only a
// <break> does, with its pause.
std::vector<Step> build_plan(MessageKind kind, std::string_view data, const Settings &s);

// Letters and digits of a UTF-8 text, the second letter of a Polish digraph
// (ch cz dz dż dź rz sz) not counted: what takes time to say.
size_t spoken_letters(std::string_view text);

}  // namespace orvanta::sd

#endif
