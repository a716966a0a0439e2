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

}  // namespace

Splitter::Splitter(const Abbreviations &table, size_t max_bytes)
    : table_(table), max_bytes_(std::max<size_t>(max_bytes, 16)) {}

void Splitter::feed(std::string_view chunk, std::vector<Sentence> &out) {
  for (char c : chunk) {
    byte(static_cast<unsigned char>(c), out);
    ++offset_;
  }
}

void Splitter::finish(std::vector<Sentence> &out) {
  if (!next_.empty()) decide(out);
  if (!current_.empty()) emit(current_.size(), Boundary::End, out);
  current_.clear();
  gap_.clear();
  next_.clear();
  next_need_ = 0;
  line_ends_ = 0;
  after_cr_ = false;
  offset_ = 0;
  current_begin_ = 0;
}

void Splitter::byte(unsigned char b, std::vector<Sentence> &out) {
  if (next_need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      next_ += static_cast<char>(b);
      if (--next_need_ == 0) decide(out);
      return;
    }
    decide(out);  // a broken sequence: decided on what came, then b as itself
  }
  if (is_blank(b)) {
    blank(b, out);
    return;
  }
  after_cr_ = false;
  if (current_.empty()) {
    current_begin_ = offset_;
    current_ += static_cast<char>(b);
    return;
  }
  if (!gap_.empty()) {
    next_ = static_cast<char>(b);
    next_need_ = utf8::sequence_length(b) - 1;
    if (next_need_ == 0) decide(out);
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

void Splitter::decide(std::vector<Sentence> &out) {
  utf8::Class next = utf8::classify(next_);
  bool ends = false;
  switch (ending()) {
    case Ending::None: break;
    case Ending::Always: ends = true; break;
    case Ending::UnlessLower: ends = next != utf8::Class::Lower; break;
    case Ending::IfUpper: ends = next == utf8::Class::Upper || next == utf8::Class::Opening; break;
  }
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
  next_need_ = 0;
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
  emit(at, e == Ending::Always || e == Ending::UnlessLower ? Boundary::Sentence : Boundary::Cut, out);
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
  if (s.back() == '!' || s.back() == '?') return Ending::Always;
  if (ends_with(s, "\u2026") || ends_with(s, "...")) return Ending::UnlessLower;
  if (s.back() != '.') return Ending::None;
  std::string_view word = word_before_dot(s.substr(0, s.size() - 1));
  if (word.empty()) return Ending::Always;
  if (is_initial(word)) return Ending::None;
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
