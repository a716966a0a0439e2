// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The streaming sentence splitter: one byte at a time, holding only the
// sentence being built, the whitespace after it and the first character
// after that whitespace, which decides whether the sentence ended.
#include <algorithm>
#include <cstdint>
#include <string>

#include "sentences.h"
#include "utf8.h"

namespace sentences {

namespace {

bool is_blank(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f';
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Closing quotes and brackets that may stand behind a sentence's mark.
constexpr std::string_view closers[] = {")", "]", "\"", "'", "\u00bb", "\u201d", "\u2019", "\u203a"};
// What may stand before a word: blanks, a no-break space, opening marks.
constexpr std::string_view word_starts[] = {"\u00a0", "(", "[", "\"", "'", "\u201e", "\u00ab", "\u201c", "/"};

std::string_view strip_closers(std::string_view s) {
  for (bool again = true; again && !s.empty();) {
    again = false;
    for (std::string_view c : closers) {
      if (ends_with(s, c)) {
        s.remove_suffix(c.size());
        again = true;
        break;
      }
    }
  }
  return s;
}

// The token in front of a final dot, without what opens it.
std::string_view word_before_dot(std::string_view s) {
  size_t start = s.size();
  while (start > 0) {
    if (is_blank(static_cast<unsigned char>(s[start - 1]))) break;
    bool opener = false;
    for (std::string_view w : word_starts) {
      if (ends_with(s.substr(0, start), w)) {
        opener = true;
        break;
      }
    }
    if (opener) break;
    --start;
  }
  return s.substr(start);
}

bool is_number(std::string_view word) {
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '.' && c != ',' && c != ':' && c != '-' && c != '/')
      return false;
  }
  return digit;
}

bool is_roman(std::string_view word) {
  return word.size() >= 2 && word.find_first_not_of("IVXLCDM") == std::string_view::npos;
}

bool is_initial(std::string_view word) {
  return !word.empty() && utf8::sequence_length(static_cast<unsigned char>(word[0])) == word.size() &&
         utf8::classify(word) == utf8::Class::Upper;
}

// A list number ("1.") at the start of a line: it stays with its item.
// word is the token before the dot, a view into s.
bool is_list_number(std::string_view s, std::string_view word) {
  if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string_view::npos) return false;
  for (size_t i = static_cast<size_t>(word.data() - s.data()); i-- > 0;) {
    if (s[i] == '\n' || s[i] == '\r') return true;
    if (s[i] != ' ' && s[i] != '\t') return false;
  }
  return true;
}

}  // namespace

Splitter::Splitter(const Abbreviations &table, size_t max_bytes)
    : table_(table), max_bytes_(std::max<size_t>(max_bytes, 16)) {}

void Splitter::feed(std::string_view chunk, std::vector<Sentence> &out) {
  for (char c : chunk) {
    auto b = static_cast<unsigned char>(c);
    track(b);
    byte(b, offset_, out);
    ++offset_;
  }
}

void Splitter::finish(std::vector<Sentence> &out) {
  while (!ahead_.empty()) resolve(true, out);
  if (!current_.empty()) emit(current_.size(), Boundary::End, out);
  current_.clear();
  gap_.clear();
  next_.clear();
  line_ends_ = 0;
  after_cr_ = false;
  offset_ = 0;
  current_begin_ = 0;
  column_ = line_indent_ = line_end_ = second_word_ = last_line_indent_ = last_line_end_ = last_second_word_ = 0;
  words_ = 0;
  marker_ = false;
  fresh_line_ = true;
  after_blank_ = false;
}

void Splitter::track(unsigned char b) {
  if (b == '\n' || b == '\r' || b == '\f' || b == '\v') {
    column_ = 0;
    fresh_line_ = true;
    after_blank_ = false;
  } else if (b == ' ') {
    ++column_;
    after_blank_ = true;
  } else if (b == '\t') {
    column_ = (column_ / 8 + 1) * 8;
    after_blank_ = true;
  } else if ((b & 0xC0) != 0x80) {
    if (fresh_line_) {
      last_line_indent_ = line_indent_;
      last_line_end_ = line_end_;
      last_second_word_ = second_word_;
      line_indent_ = column_;
      second_word_ = 0;
      words_ = 1;
      fresh_line_ = false;
    } else if (after_blank_ && words_ == 1) {
      // A hanging indent is only told after a dash or a bullet.
      if (marker_) second_word_ = column_;
      words_ = 2;
    }
    bool ascii_alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    marker_ = words_ == 1 && column_ == line_indent_ && !ascii_alnum;
    after_blank_ = false;
    line_end_ = ++column_;
  }
}

// at: the byte's offset in the text (bytes given again after a decision
// keep theirs).
void Splitter::byte(unsigned char b, size_t at, std::vector<Sentence> &out) {
  if (!ahead_.empty()) {
    if (b == '\n' || b == '\r' || b == '\f' || b == '\v') {
      // What waits never reaches beyond its line.
      while (!ahead_.empty()) resolve(true, out);
    } else {
      ahead_ += static_cast<char>(b);
      resolve(false, out);
      return;
    }
  }
  if (is_blank(b)) {
    blank(b, out);
    return;
  }
  after_cr_ = false;
  if (current_.empty()) {
    current_begin_ = at;
    current_ += static_cast<char>(b);
    return;
  }
  if (!gap_.empty()) {
    ahead_ = static_cast<char>(b);
    ahead_begin_ = at;
    resolve(false, out);
    return;
  }
  current_ += static_cast<char>(b);
  if (current_.size() > max_bytes_) cut(out);
}

void Splitter::blank(unsigned char b, std::vector<Sentence> &out) {
  if (current_.empty()) return;  // between sentences: nothing to keep
  gap_ += static_cast<char>(b);
  if (b == '\n') {
    if (!after_cr_) ++line_ends_;
  } else if (b == '\r') {
    ++line_ends_;
  } else if (b == '\f') {
    line_ends_ += 2;
  }
  after_cr_ = b == '\r';
  if (line_ends_ >= 2) {
    emit(current_.size(), Boundary::Paragraph, out);
    gap_.clear();
    line_ends_ = 0;
  } else if (current_.size() + gap_.size() > max_bytes_) {
    cut(out);
  }
}

// Decides on what ahead_ holds, when it can (or must: last); then the first
// character of ahead_ goes on as the sentence's next or the next sentence's
// first, and the rest of ahead_ is taken again.
void Splitter::resolve(bool last, std::vector<Sentence> &out) {
  size_t need = utf8::sequence_length(static_cast<unsigned char>(ahead_[0]));
  size_t first = 1;
  while (first < need && first < ahead_.size() && (static_cast<unsigned char>(ahead_[first]) & 0xC0) == 0x80) ++first;
  bool whole = first == need || first < ahead_.size();  // a broken sequence is decided on what came
  Verdict v = whole ? verdict(first, last) : Verdict::Wait;
  if (v == Verdict::Wait && !last) return;
  if (v == Verdict::Wait) v = verdict(first, true);
  std::string rest = ahead_.substr(first);
  size_t rest_at = ahead_begin_ + first;
  next_ = ahead_.substr(0, first);
  ahead_.clear();
  decide(v == Verdict::Ends, out);
  for (size_t i = 0; i < rest.size(); ++i) byte(static_cast<unsigned char>(rest[i]), rest_at + i, out);
}

namespace {

bool is_dash(std::string_view ch) { return ch == "-" || ch == "\u2013" || ch == "\u2014"; }

// The end of a text that may stand alone as a line: a word, a number, a
// colon, or closing marks after them; not a comma, a dash or an
// abbreviation's dot, which go on.
bool may_stand_alone(std::string_view s) {
  s = strip_closers(s);
  if (s.empty()) return false;
  if (s.back() == ':') return true;
  size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  utf8::Class c = utf8::classify(s.substr(start));
  return c == utf8::Class::Upper || c == utf8::Class::Lower || c == utf8::Class::Digit;
}

// Shorter than this (in columns) a line before one with a capital is a
// heading or a title; longer, it is a wrapped line of a paragraph before a
// name.
constexpr size_t short_line = 40;

}  // namespace

Splitter::Verdict Splitter::verdict(size_t first_length, bool last) const {
  std::string_view first = std::string_view(ahead_).substr(0, first_length);
  utf8::Class next = utf8::classify(first);
  switch (ending()) {
    case Ending::Always: return Verdict::Ends;
    case Ending::UnlessLower: return next == utf8::Class::Lower ? Verdict::GoesOn : Verdict::Ends;
    case Ending::IfUpper:
      return next == utf8::Class::Upper || next == utf8::Class::Opening ? Verdict::Ends : Verdict::GoesOn;
    case Ending::Mark: {
      if (next == utf8::Class::Lower) return Verdict::GoesOn;
      if (!is_dash(first)) return Verdict::Ends;
      // A dash, blanks, and the word after them: "- pyta" goes on.
      size_t i = first_length;
      while (i < ahead_.size() && (ahead_[i] == ' ' || ahead_[i] == '\t')) ++i;
      if (i == ahead_.size()) return last || i - first_length > 8 ? Verdict::Ends : Verdict::Wait;
      std::string_view word = std::string_view(ahead_).substr(i);
      if (word.size() < utf8::sequence_length(static_cast<unsigned char>(word[0])) && !last) return Verdict::Wait;
      return utf8::classify(word) == utf8::Class::Lower ? Verdict::GoesOn : Verdict::Ends;
    }
    case Ending::None: {
      bool wait = false;
      if (stands_alone(first_length, last, &wait)) return Verdict::Ends;
      return wait ? Verdict::Wait : Verdict::GoesOn;
    }
  }
  return Verdict::GoesOn;
}

// Whether the line that current_ ends stands alone, by the start of the
// next line in ahead_ (its first byte set the layout's "line").
bool Splitter::stands_alone(size_t first_length, bool last, bool *wait) const {
  if (line_ends_ != 1 || !may_stand_alone(current_)) return false;
  utf8::Class next = utf8::classify(std::string_view(ahead_).substr(0, first_length));
  bool short_one = last_line_end_ - last_line_indent_ < short_line;
  if (line_indent_ > last_line_indent_) {
    // A hanging indent (the line goes on where its second word starts,
    // after a dash: "- Powiedz mi\n  Janie") continues; so does a long line before a
    // lowercase word, wrapped with an indent as chat logs are.
    if (line_indent_ == last_second_word_) return false;
    if (short_one || next == utf8::Class::Upper || next == utf8::Class::Digit) return true;
  }
  if (next == utf8::Class::Upper) return short_one;
  if (next != utf8::Class::Digit) return false;
  // A list number: up to three digits, '.' or ')', a blank.
  size_t digits = 0;
  while (digits < ahead_.size() && ahead_[digits] >= '0' && ahead_[digits] <= '9') ++digits;
  if (digits > 3) return false;
  if (digits + 1 >= ahead_.size()) {
    *wait = !last;
    return false;
  }
  char mark = ahead_[digits], after = ahead_[digits + 1];
  return (mark == '.' || mark == ')') && (after == ' ' || after == '\t');
}

void Splitter::decide(bool ends, std::vector<Sentence> &out) {
  if (ends) {
    size_t next_begin = current_begin_ + current_.size() + gap_.size();
    emit(current_.size(), Boundary::Sentence, out);
    current_begin_ = next_begin;
    current_ = next_;
  } else {
    current_ += gap_;
    current_ += next_;
  }
  gap_.clear();
  line_ends_ = 0;
  next_.clear();
  while (current_.size() > max_bytes_) cut(out);
}

// Called with the sentence over the limit, or with the gap after it taking it
// over: then the gap is the last blank within the limit.
void Splitter::cut(std::vector<Sentence> &out) {
  const std::string &s = current_;
  bool at_gap = !gap_.empty();
  size_t last = at_gap ? s.size() : std::min(max_bytes_, s.size() - 1);  // a cut leaves at most max_bytes_ before it
  size_t half = max_bytes_ / 2;
  auto blank_at = [&](size_t i) { return i >= s.size() || is_blank(static_cast<unsigned char>(s[i])); };
  auto after_mark = [&](std::string_view marks) -> size_t {
    for (size_t i = last; i-- > half;) {
      if (marks.find(s[i]) != std::string_view::npos && blank_at(i + 1)) return i + 1;
    }
    return 0;
  };
  size_t at = after_mark(";:");
  if (at == 0) at = after_mark(",");
  for (size_t i = last; at == 0 && i > 0; --i) {
    if (blank_at(i)) at = i;
  }
  if (at == 0) {
    // One token longer than the limit: cut at a character's first byte.
    at = max_bytes_;
    for (size_t back = 0; back < 3 && at > 1 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80; ++back) --at;
  }
  if (at < s.size()) {
    emit(at, Boundary::Cut, out);
    return;
  }
  Ending e = ending();
  emit(at, e == Ending::Always || e == Ending::UnlessLower || e == Ending::Mark ? Boundary::Sentence : Boundary::Cut, out);
  gap_.clear();
  line_ends_ = 0;
}

void Splitter::emit(size_t length, Boundary boundary, std::vector<Sentence> &out) {
  size_t used = length;
  while (used > 0 && is_blank(static_cast<unsigned char>(current_[used - 1]))) --used;
  if (used > 0) {
    Sentence sentence;
    sentence.text = current_.substr(0, used);
    sentence.begin = current_begin_;
    sentence.end = current_begin_ + used;
    sentence.boundary = boundary;
    out.push_back(std::move(sentence));
  }
  size_t rest = length;
  while (rest < current_.size() && is_blank(static_cast<unsigned char>(current_[rest]))) ++rest;
  current_.erase(0, rest);
  current_begin_ += rest;
}

Splitter::Ending Splitter::ending() const {
  std::string_view s = strip_closers(current_);
  if (s.empty()) return Ending::None;
  if (s.back() == '!' || s.back() == '?' || ends_with(s, "\u2026") || ends_with(s, "...")) return Ending::Mark;
  if (s.back() != '.') return Ending::None;
  std::string_view word = word_before_dot(s.substr(0, s.size() - 1));
  if (word.empty()) return Ending::Always;
  if (is_initial(word) || is_list_number(s, word)) return Ending::None;
  if (const Kind *kind = table_.find(utf8::lowercase(word) + ".")) {
    return *kind == Kind::Inner ? Ending::None : Ending::IfUpper;
  }
  if (is_number(word) || is_roman(word)) return Ending::UnlessLower;
  return Ending::Always;
}

std::vector<Sentence> split(std::string_view text, const Abbreviations &table, size_t max_bytes) {
  Splitter splitter(table, max_bytes);
  std::vector<Sentence> out;
  splitter.feed(text, out);
  splitter.finish(out);
  return out;
}

}  // namespace sentences
