// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan.h"

#include <algorithm>

#include <sentences.h>

#include "names.h"
#include "ssml.h"
#include "text_util.h"
#include "utf8.h"

namespace orvanta::sd {
namespace {

// Shorter than a reader's limit: a screen reader's first sound must come
// soon, and the engine returns nothing before the whole request is made.
constexpr size_t kMaxSentenceBytes = 160;
// The first request of a message is shorter still.
constexpr size_t kMaxFirstBytes = 64;
// The sound played before a capital letter (Debian's sound-icons has it).
constexpr std::string_view kCapitalIcon = "capital";

// How much of the engine's pause is kept after each kind of end, in ms: a
// cut inside a sentence must not sound like its end.
int pause_after(sentences::Boundary b) {
  switch (b) {
    case sentences::Boundary::Cut: return 60;
    case sentences::Boundary::Paragraph: return 500;
    default: return 250;
  }
}

struct Span {
  size_t begin = 0, end = 0;
  sentences::Boundary boundary = sentences::Boundary::End;
};

// The requests of a text, as byte ranges of it.  The first request of a
// message is its first clause when its first sentence is long.
std::vector<Span> cut(std::string_view text, bool first) {
  const sentences::Abbreviations &table = sentences::Abbreviations::polish();
  std::vector<Span> out;
  std::vector<sentences::Sentence> parts = sentences::split(text, table, kMaxSentenceBytes);
  size_t offset = 0;
  if (first && !parts.empty() && parts[0].text.size() > kMaxFirstBytes) {
    // Sentences are exact slices of the text: the first clause, then the
    // rest of the text cut again.
    std::vector<sentences::Sentence> head = sentences::split(parts[0].text, table, kMaxFirstBytes);
    if (head.size() > 1) {
      out.push_back({parts[0].begin + head[0].begin, parts[0].begin + head[0].end, head[0].boundary});
      offset = parts[0].begin + head[1].begin;
      parts = sentences::split(text.substr(offset), table, kMaxSentenceBytes);
    }
  }
  for (const sentences::Sentence &s : parts) out.push_back({offset + s.begin, offset + s.end, s.boundary});
  return out;
}

// Text between two breaks, with the positions of its marks.
struct Run {
  std::string text;
  std::vector<std::pair<size_t, std::string>> marks;  // byte offset in text, name
};

void flush(std::vector<Step> &steps, Run &run) {
  bool first = std::none_of(steps.begin(), steps.end(), [](const Step &s) { return s.kind == Step::Sentence; });
  size_t m = 0;
  for (const Span &span : cut(run.text, first)) {
    std::string_view sentence = std::string_view(run.text).substr(span.begin, span.end - span.begin);
    Step step{Step::Sentence, one_line(sentence), pause_after(span.boundary), {}, {}};
    size_t letters = 0;
    bool counted = false;  // only a sentence with marks needs its letters
    for (; m < run.marks.size() && run.marks[m].first < span.end; ++m) {
      if (!counted) letters = spoken_letters(sentence);
      counted = true;
      size_t at = run.marks[m].first;
      double share = 0;
      if (at > span.begin) {
        std::string_view before = sentence.substr(0, at - span.begin);
        share = letters > 0 ? static_cast<double>(spoken_letters(before)) / static_cast<double>(letters)
                            : static_cast<double>(before.size()) / static_cast<double>(sentence.size());
      }
      step.marks.push_back({run.marks[m].second, share});
    }
    steps.push_back(std::move(step));
  }
  // Marks after the last word: heard once everything before them is.
  for (; m < run.marks.size(); ++m) steps.push_back({Step::Mark, run.marks[m].second, 0, {}, {}});
  run = Run{};
}

void add_text(std::vector<Step> &steps, std::string_view text) {
  Run run{std::string(text), {}};
  flush(steps, run);
}

}  // namespace

size_t spoken_letters(std::string_view text) {
  // Polish writes one sound with two letters in these pairs: the second
  // letter adds no time of its own.
  constexpr std::string_view kSecond[][2] = {{"c", "h"}, {"c", "z"}, {"d", "z"}, {"d", "ż"}, {"d", "ź"}, {"r", "z"},
                                             {"s", "z"}};
  size_t n = 0;
  std::string before;
  for (std::string_view c : characters(text)) {
    sentences::utf8::Class k = sentences::utf8::classify(c);
    bool letter = k == sentences::utf8::Class::Upper || k == sentences::utf8::Class::Lower;
    std::string small = letter ? sentences::utf8::lowercase(c) : std::string();
    bool silent = false;
    for (const auto &pair : kSecond) silent = silent || (before == pair[0] && small == pair[1]);
    if ((letter || k == sentences::utf8::Class::Digit) && !silent) ++n;
    before = small;
  }
  return n;
}

std::vector<Step> build_plan(MessageKind kind, std::string_view data, const Settings &s) {
  std::vector<Step> steps;
  switch (kind) {
    case MessageKind::Speak: {
      Run run;
      for (const Segment &seg : parse_ssml(data)) {
        switch (seg.kind) {
          case Segment::Text:
            if (s.spelling()) {
              // Spelt pieces are joined as the letters inside them are.
              std::string spelt = spell_text(seg.text, s.announce_capitals());
              if (!run.text.empty() && !spelt.empty()) run.text += ", ";
              run.text += spelt;
            } else {
              run.text += speak_punctuation(seg.text, s.punctuation_mode);
            }
            break;
          case Segment::Mark: run.marks.emplace_back(run.text.size(), seg.text); break;
          case Segment::Break:
            flush(steps, run);
            steps.push_back({Step::Break, {}, seg.ms, {}, {}});
            break;
        }
      }
      flush(steps, run);
      break;
    }
    case MessageKind::Char: {
      std::vector<std::string_view> chars = characters(data);
      if (s.capital_icon() && chars.size() == 1 && is_capital(data)) {
        steps.push_back({Step::Icon, std::string(kCapitalIcon), 0, {}, std::string(capital_word())});
        add_text(steps, speak_character(data, false));
      } else {
        add_text(steps, speak_character(data, s.announce_capitals()));
      }
      break;
    }
    case MessageKind::Key: add_text(steps, speak_key(data)); break;
    case MessageKind::SoundIcon: steps.push_back({Step::Icon, std::string(data), 0, {}, speak_icon(data)}); break;
  }
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->kind == Step::Mark) continue;
    if (it->kind == Step::Sentence) it->ms = 0;
    break;
  }
  return steps;
}

}  // namespace orvanta::sd
