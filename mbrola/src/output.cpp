// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Phrase output: the counting pass that fills the word-group totals, the
// writing pass that times every phone and writes its lines, the final pause,
// and the two exported phrase calls.
#include <exception>
#include <cstdarg>
#include <cstring>

#include "phrase.h"

namespace velmira_mbrola {

namespace {

// Every line is built whole before it reaches the sink, so a failed append
// can never leave half a line behind.  The pitch points go through the
// sink's own point writer into this local buffer; its capacity is never
// reached (a vowel line has at most ten points of under 32 characters).
class Line {
 public:
  Line() { text_[0] = '\0'; }
  Line(const Line &) = delete;
  Line &operator=(const Line &) = delete;

  __attribute__((format(printf, 2, 3))) void add(const char *fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    int room = kRoom - buf_.length;
    int n = std::vsnprintf(text_ + buf_.length, static_cast<size_t>(room), fmt, args);
    va_end(args);
    if (n > 0) buf_.length += n < room ? n : room - 1;
  }
  void point(int32_t position, double value) {
    if (buf_.length + kPointRoom < kRoom) write_pitch_point(&buf_, nullptr, position, value);
  }
  const char *text() const { return text_; }

 private:
  static constexpr int kRoom = 1024;
  static constexpr int kPointRoom = 64;
  char text_[kRoom];
  OutBuf buf_{text_, 0, kRoom};
};

class Sink {
 public:
  Sink(FILE *out, OutBuf *buf) : out_(out), buf_(buf) {}

  // After a failed append nothing more of the phrase is written.
  void write(const char *line) {
    if (failed_) return;
    int64_t before = buf_ ? buf_->length : 0;
    write_line(buf_, out_, line);
    if (buf_ && int64_t{buf_->length} != before + static_cast<int64_t>(std::strlen(line))) fail();
  }
  void write(const Line &line) { write(line.text()); }

  int32_t extra_phone(const ModMbrola *mod, const char *symbol, const MbrolaPhone *right, const MbrolaPhone *left) {
    if (failed_) return 0;
    int64_t before = buf_ ? buf_->length : 0;
    int32_t duration = emit_extra_phone(mod, symbol, right, left, buf_ ? nullptr : out_, buf_);
    if (buf_ && duration != 0 && buf_->length == before) fail();
    return duration;
  }
  bool failed() const { return failed_; }

 private:
  void fail() {
    failed_ = true;
    report_no_memory();
  }

  FILE *out_;
  OutBuf *buf_;
  bool failed_ = false;
};

struct Phrase {
  const ModMbrola *mod;
  const char *text;
  int32_t mode;
  PhrasePlan &plan;
  Sink &sink;
};

// Lines inserted before a vowel, in the order they are written.
struct BeforeVowel {
  uint64_t flag;
  const char *name;
  int32_t ModMbrola::*length;
};
constexpr BeforeVowel before_vowel[] = {
    {RULE_BEFORE_j, "j", &ModMbrola::dur_j},
    {RULE_BEFORE_z, "z", &ModMbrola::dur_sibilant},
    {RULE_BEFORE_Z, "Z", &ModMbrola::dur_sibilant},
    {RULE_BEFORE_s, "s", &ModMbrola::dur_sibilant},
    {RULE_BEFORE_s_SOFT, "s'", &ModMbrola::dur_sibilant},
    {RULE_BEFORE_S, "S", &ModMbrola::dur_sibilant},
    {RULE_BEFORE_f, "f", &ModMbrola::dur_f},
};

// Two equal vowels in a row that will be written as one line.
bool mergeable(const MbrolaPhone *phone, const MbrolaPhone *next) {
  return next && next->is_vowel && std::strcmp(phone->symbol, next->symbol) == 0 &&
         std::strlen(phone->mbrola) == 1 && next->mbrola[0] != '\0' && std::strchr("aeoIi", next->mbrola[0]);
}

// How far a phrase-final stressed vowel is lengthened, by phrase type (type 7
// has no final slot).
constexpr double kFinalLengthening[8] = {1.1, 1.4, 1.7, 1.4, 1.4, 1.4, 1.4, 1.4};

// One vowel line may carry the points of two slots, each squeezed into a part
// of the line: the first 40 %, the last 40 % (from 60 %) or the last 60 %
// (from 40 %).  Positions are whole percents, truncated.
int32_t in_first_part(int32_t position) { return position * 4 / 10; }
int32_t in_second_part(int32_t position) { return position * 4 / 10 + 60; }
int32_t in_last_part(int32_t position) { return position * 6 / 10 + 40; }

// Two equal vowels written as one line: the first is timed and held, the
// second writes the line with both durations and both slots' points.
enum class Merge { none, holding_first, writing_pair };

class Pass {
 public:
  Pass(Phrase &phrase, bool writing) : ph_(phrase), mod_(phrase.mod), writing_(writing) {}

  // Each phone is scanned once: the look-ahead of one phone is the next
  // phone's own scan.
  void run() {
    Scan here = scan_at(ph_.text);
    while (here.phone) {
      Scan next = scan_at(here.end);
      one_phone(here, next);
      if (ph_.sink.failed()) return;
      here = next;
    }
  }

 private:
  struct Scan {
    const MbrolaPhone *phone = nullptr;
    const char *end = nullptr;
    int32_t punct = 0, digit = 0, mark = 0;
  };
  Scan scan_at(const char *from) const {
    Scan s;
    s.phone = scan_phone(mod_, from, &s.end, &s.punct, &s.digit, &s.mark, nullptr);
    return s;
  }

  VowelSlot &slot(int32_t i) { return ph_.plan.slots[i]; }
  bool groups() const { return mod_->flags & MODF_GROUPS; }

  // The line "name, separator, ms" of the writing pass; in the counting pass
  // its milliseconds go into the current group's total instead.
  void timed_line(const char *name, const char *separator, int32_t ms) {
    ms = written_ms(ms);
    if (!writing_) {
      add_to_total(ms);
      return;
    }
    Line line;
    line.add("%s%s%d\n", name, separator, ms);
    ph_.sink.write(line);
  }
  int32_t &total() { return ph_.plan.group_totals[group_]; }
  void add_to_total(int32_t ms) { total() = clamp_ms(int64_t{total()} + ms); }

  void one_phone(const Scan &here, const Scan &ahead) {
    const MbrolaPhone *phone = here.phone;
    if (groups() && phone_index_ > 0 && (ph_.plan.phone_marks[phone_index_] & PHONE_GROUP_START)) ++group_;
    int32_t duration = phone->duration;
    if (here.digit) brace_digit_ = here.digit - '0';
    if (here.mark) pending_mark_ = here.mark;
    if (pending_mark_ && (slot(slot_).flags & ph_.plan.break_mask)) {
      if (writing_ && slot_ > 0) {
        int32_t pause = mod_->phrase_pause[6] != 0 ? mod_->phrase_pause[6] : mod_->phrase_pause[1] / 2;
        Line line;
        line.add("_ %d\n", written_ms(pause));
        ph_.sink.write(line);
      }
      pending_mark_ = 0;
    }

    const MbrolaPhone *next = ahead.phone;
    int32_t next_vowel_slot = phone->is_vowel ? slot_ + 1 : slot_;
    if (next && ahead.mark && (slot(next_vowel_slot).flags & ph_.plan.break_mask)) next = &pause_phone;

    uint64_t flags = match(phone, next, ahead.end, duration);

    if (writing_ && brace_digit_ != 0) {
      duration = clamp_ms(duration * mod_->mark_scale[brace_digit_].dur_scale);
      if (duration <= 1) duration = 2;
    }
    if (writing_ && (mod_->flags & MODF_MARKS)) comment(phone);

    if (phone->is_vowel)
      vowel(phone, next, here.punct, duration, flags);
    else
      consonant(phone, duration, flags);
    after(phone, next, flags);
    previous_ = phone;
    ++phone_index_;
  }

  // The phone's first matching rule, with the phrase edges and the vowel pair
  // read as this generator reads them.  Returns the rule flags.
  uint64_t match(const MbrolaPhone *phone, const MbrolaPhone *next, const char *next_end, int32_t &duration) {
    const int32_t final_slot = ph_.plan.final_slot;
    const bool pair = phone->is_vowel && merge_ == Merge::none && slot_ != final_slot && slot_ + 1 != final_slot &&
                      mergeable(phone, next);
    const MbrolaPhone *after_next = nullptr;
    if (pair) after_next = scan_phone(mod_, next_end, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const DurationRule &rule : phone_rules(phone)) {
      if (!left_context_matches(rule.left, previous_)) continue;
      bool right;
      if (rule.right && std::strcmp(rule.right, "$") == 0) {
        right = !next || (pair && !after_next);
      } else if (rule.right && std::strcmp(rule.right, "_") == 0) {
        const MbrolaPhone *compared = pair ? after_next : next;
        right = compared && std::strcmp(compared->symbol, "_") == 0;
      } else {
        right = right_context_matches(rule.right, next);
      }
      if (!right) continue;
      duration = apply_rule_length(rule, duration);
      return rule.flags;
    }
    return 0;
  }

  void comment(const MbrolaPhone *phone) {
    Line line;
    if (phone->symbol[0] == '*') {
      line.add(";M %c\n", phone->symbol[1]);
    } else if (phone->is_vowel) {
      int32_t level = slot(slot_).level;
      line.add(";M %c %d\n", phone->symbol[0], level == 0 ? 0 : level <= 3 ? 1 : 2);
    } else {
      line.add(";M %c\n", phone->symbol[0]);
    }
    ph_.sink.write(line);
  }

  void vowel(const MbrolaPhone *phone, const MbrolaPhone *next, int32_t punct, int32_t duration, uint64_t flags) {
    const int32_t final_slot = ph_.plan.final_slot;
    double_next_ = false;
    for (const BeforeVowel &b : before_vowel)
      if (flags & b.flag) timed_line(b.name, "\t", mod_->*b.length);
    duration = clamp_ms(int64_t{duration} + int64_t{mod_->punct_stretch} * punct);

    if (slot_ == final_slot) {
      duration = clamp_ms(duration * kFinalLengthening[ph_.mode & kModeType]);
    } else {
      if (merge_ == Merge::none) {
        if (final_slot != slot_ + 1 && mergeable(phone, next)) merge_ = Merge::holding_first;
      } else if (merge_ == Merge::holding_first) {
        merge_ = Merge::writing_pair;
      }
      if (writing_ && groups()) {
        float compensated = (static_cast<float>(mod_->group_base) -
                             mod_->group_factor * static_cast<float>(total())) +
                            static_cast<float>(duration);
        duration = clamp_ms(static_cast<double>(compensated));
        if (duration < mod_->group_min) duration = mod_->group_min;
      }
    }

    if (writing_) {
      if (!next && duration < mod_->min_final_dur) duration = mod_->min_final_dur;
      if (merge_ == Merge::holding_first) {
        held_duration_ = duration;
      } else {
        Line line;
        const int32_t whole = merge_ == Merge::writing_pair ? clamp_ms(int64_t{duration} + held_duration_) : duration;
        line.add("%s %d", phone->mbrola, written_ms(whole));
        pitch_points(line);
        line.add("\n");
        ph_.sink.write(line);
      }
    }
    // The final slot's points end on the appended slot, which s passes too.
    if (slot_ == final_slot) ++slot_;
    if (merge_ == Merge::writing_pair) merge_ = Merge::none;
    ++slot_;
    // A bracket mark belongs to the vowel it stood before (or the next one
    // after a consonant); once that vowel is done the mark is spent, whether
    // or not its break was honoured.
    pending_mark_ = 0;
  }

  void pitch_points(Line &line) {
    const IntonModel *model = mod_->inton_model;
    const double scale = mod_->mark_scale[brace_digit_].pitch_scale;
    const SlotPoints here = inton_points(model, slot(slot_));
    if (merge_ == Merge::writing_pair) {
      const SlotPoints first = inton_points(model, slot(slot_ - 1));
      for (int j = 0; j < first.count; ++j) line.point(in_first_part(first.positions[j]), first.pitch[j] * scale);
      for (int j = 0; j < here.count; ++j) line.point(in_second_part(here.positions[j]), here.pitch[j] * scale);
    } else if (slot_ == ph_.plan.final_slot) {
      // The nucleus's points but its last (of more than two) in the first
      // part, then the appended slot's; these take the last 60 % unless the
      // nucleus already reached into it, and then only the last 40 %.
      const int kept = here.count > 2 ? here.count - 1 : here.count;
      int32_t last = 0;
      for (int j = 0; j < kept; ++j) {
        last = in_first_part(here.positions[j]);
        line.point(last, here.pitch[j] * scale);
      }
      const SlotPoints appended = inton_points(model, slot(slot_ + 1));
      const bool late = last >= in_last_part(appended.positions[kept]);
      for (int j = appended.count > 2 ? 1 : 0; j < appended.count; ++j) {
        const int32_t position = late ? in_second_part(appended.positions[j]) : in_last_part(appended.positions[j]);
        line.point(position, appended.pitch[j] * scale);
      }
    } else {
      for (int j = 0; j < here.count; ++j) line.point(here.positions[j], here.pitch[j] * scale);
    }
  }

  void consonant(const MbrolaPhone *phone, int32_t duration, uint64_t flags) {
    // A consonant of no length (0, or below it through a host's own tables)
    // writes nothing.
    if (duration <= 0) return;
    if (flags & RULE_BEFORE_I) timed_line("I", "\t", mod_->dur_I);
    if (flags & RULE_BEFORE_x) timed_line("x", "\t", mod_->dur_x);
    if (double_next_) timed_line(phone->mbrola, " ", mod_->dur_double);
    timed_line(phone->mbrola, " ", duration);
  }

  void after(const MbrolaPhone *phone, const MbrolaPhone *next, uint64_t flags) {
    double_next_ = flags & RULE_DOUBLE_NEXT;
    const char *extra = flags & RULE_EXTRA_n ? "n" : flags & RULE_EXTRA_N ? "N" : nullptr;
    if (extra) {
      if (writing_)
        ph_.sink.extra_phone(mod_, extra, next, phone);
      else
        add_to_total(emit_extra_phone(mod_, extra, next, phone, nullptr, nullptr));
    }
    if (flags & RULE_AFTER_i) timed_line("i", " ", mod_->dur_i);
    if (flags & RULE_AFTER_I) timed_line("I", "\t", mod_->dur_I);
    if ((flags & RULE_PAUSE_AFTER) && writing_ && next) timed_line("_", "\t", mod_->dur_pause);
  }

  Phrase &ph_;
  const ModMbrola *mod_;
  const bool writing_;
  int32_t phone_index_ = 0;     // of the phone in the phrase
  int32_t group_ = 0;           // word group of the phone, with MODF_GROUPS
  int32_t slot_ = 0;            // slot of the next vowel
  Merge merge_ = Merge::none;
  int32_t held_duration_ = 0;   // the first vowel's, while merge_ is holding_first
  int32_t brace_digit_ = 0;     // of the latest brace mark, 0 for none
  int32_t pending_mark_ = 0;    // bracket mark not yet spent on a vowel
  bool double_next_ = false;    // the previous phone asked for RULE_DOUBLE_NEXT
  const MbrolaPhone *previous_ = nullptr;
};

}  // namespace

void gen_phrase(const ModMbrola *mod, const char *text, FILE *out, OutBuf *buf, int32_t mode) {
  PhrasePlan plan;
  if (!analyse_phrase(mod, text, mode, plan)) return;
  Sink sink(out, buf);
  Phrase phrase{mod, text, mode, plan, sink};
  if (mod->flags & MODF_GROUPS) Pass(phrase, false).run();
  Pass(phrase, true).run();
  plan = PhrasePlan{};
  if (sink.failed() || (mode & kModeNoFinalPause)) return;
  Line line;
  line.add("_\t%d\n", written_ms(mod->phrase_pause[mode & kModePauseIndex]));
  sink.write(line);
}

}  // namespace velmira_mbrola

using namespace velmira_mbrola;

extern "C" {

VELMIRA_API void velmira_ModMbrolaGenPhrase(const ModMbrola *mod, const char *text, FILE *out, int32_t mode) {
  try {
    gen_phrase(mod, text, out, nullptr, mode);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
  }
}

VELMIRA_API void velmira_ModMbrolaGenPhraseP(const ModMbrola *mod, const char *text, OutBuf *buf, int32_t mode) {
  try {
    gen_phrase(mod, text, nullptr, buf, mode);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
  }
}

}  // extern "C"
