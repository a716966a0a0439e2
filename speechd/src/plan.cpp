#include "plan.h"

#include <sentences.h>

#include "names.h"
#include "ssml.h"

namespace orvanta::sd {
namespace {

// Shorter than a reader's limit: a screen reader's first sound must come
// soon, and the engine returns nothing before the whole request is made.
constexpr size_t kMaxSentenceBytes = 160;

// The engine takes one line: any line break inside a sentence is a blank.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

void add_text(std::vector<Step> &steps, std::string_view text) {
  for (const sentences::Sentence &s : sentences::split(text, sentences::Abbreviations::polish(), kMaxSentenceBytes))
    steps.push_back({Step::Sentence, one_line(s.text), 0, true});
}

}  // namespace

std::vector<Step> build_plan(MessageKind kind, std::string_view data, const Settings &s) {
  std::vector<Step> steps;
  switch (kind) {
    case MessageKind::Speak:
      for (const Segment &seg : parse_ssml(data)) {
        switch (seg.kind) {
          case Segment::Text:
            add_text(steps, s.spelling() ? spell_text(seg.text, s.announce_capitals()) : seg.text);
            break;
          case Segment::Mark: steps.push_back({Step::Mark, seg.text, 0, true}); break;
          case Segment::Break: steps.push_back({Step::Break, {}, seg.ms, true}); break;
        }
      }
      break;
    case MessageKind::Char: add_text(steps, speak_character(data, s.announce_capitals())); break;
    case MessageKind::Key: add_text(steps, speak_key(data)); break;
    case MessageKind::SoundIcon: add_text(steps, speak_icon(data)); break;
  }
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->kind == Step::Mark) continue;
    if (it->kind == Step::Sentence) it->keep_pause = false;
    break;
  }
  return steps;
}

}  // namespace orvanta::sd
