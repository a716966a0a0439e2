// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan.h"

#include <algorithm>

#include <sentences.h>

#include "names.h"
#include "ssml.h"

namespace orvanta::sd {
namespace {

// Shorter than a reader's limit: a screen reader's first sound must come
// soon, and the engine returns nothing before the whole request is made.
constexpr size_t kMaxSentenceBytes = 160;
// The first request of a message is shorter still.
constexpr size_t kMaxFirstBytes = 64;

// How much of the engine's pause is kept after each kind of end, in ms: a
// cut inside a sentence must not sound like its end.
int pause_after(sentences::Boundary b) {
  switch (b) {
    case sentences::Boundary::Cut: return 60;
    case sentences::Boundary::Paragraph: return 500;
    default: return 250;
  }
}

// The engine takes one line: any line break inside a sentence is a blank.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

void add_text(std::vector<Step> &steps, std::string_view text) {
  const sentences::Abbreviations &table = sentences::Abbreviations::polish();
  bool first = std::none_of(steps.begin(), steps.end(), [](const Step &s) { return s.kind == Step::Sentence; });
  std::vector<sentences::Sentence> parts = sentences::split(text, table, kMaxSentenceBytes);
  if (first && !parts.empty() && parts[0].text.size() > kMaxFirstBytes) {
    // Sentences are exact slices of the text: the first clause, then the
    // rest of the text cut again.
    std::vector<sentences::Sentence> head = sentences::split(parts[0].text, table, kMaxFirstBytes);
    if (head.size() > 1) {
      steps.push_back({Step::Sentence, one_line(head[0].text), pause_after(head[0].boundary)});
      size_t rest = parts[0].begin + head[1].begin;
      parts = sentences::split(text.substr(rest), table, kMaxSentenceBytes);
    }
  }
  for (const sentences::Sentence &s : parts) steps.push_back({Step::Sentence, one_line(s.text), pause_after(s.boundary)});
}

}  // namespace

std::vector<Step> build_plan(MessageKind kind, std::string_view data, const Settings &s) {
  std::vector<Step> steps;
  switch (kind) {
    case MessageKind::Speak:
      for (const Segment &seg : parse_ssml(data)) {
        switch (seg.kind) {
          case Segment::Text:
            add_text(steps, s.spelling() ? spell_text(seg.text, s.announce_capitals())
                                         : speak_punctuation(seg.text, s.punctuation_mode));
            break;
          case Segment::Mark: steps.push_back({Step::Mark, seg.text, 0}); break;
          case Segment::Break: steps.push_back({Step::Break, {}, seg.ms}); break;
        }
      }
      break;
    case MessageKind::Char: add_text(steps, speak_character(data, s.announce_capitals())); break;
    case MessageKind::Key: add_text(steps, speak_key(data)); break;
    case MessageKind::SoundIcon: add_text(steps, speak_icon(data)); break;
  }
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->kind == Step::Mark) continue;
    if (it->kind == Step::Sentence) it->ms = 0;
    break;
  }
  return steps;
}

}  // namespace orvanta::sd
