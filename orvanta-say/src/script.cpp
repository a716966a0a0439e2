// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "input_text.h"

namespace say {

namespace {

constexpr size_t read_size = 65536;
// The first read is short: the first sentence waits for the splitter to go
// through all that was read with it (64 KB held back a book's first sound
// by 1.7 ms, a tenth past espeak-ng's).  It still holds the 4 KiB in which
// input that is no text is recognised.
constexpr size_t first_read_size = 4096;
// Text read ahead of the sentences taken for synthesis: a quarter of an
// hour of speech, and the reader's memory does not grow with its input.
constexpr size_t read_ahead_bytes = 256 << 10;
// The first request is short, as a reader's first sound must come soon and
// the engine returns nothing before the whole request is made: a first
// sentence longer than this is cut at its first clause.  (40 bytes: the
// first byte on standard output then comes before espeak-ng's own; 64 left
// it a fifth later.)
constexpr size_t first_request_bytes = 40;
// What an input without any text says, as with no words at all.
constexpr const char *empty_text = "Test testowy";

}  // namespace

Script::Script(std::string words) {
  lines_.push_back({{std::move(words), sentences::Boundary::End}, false});
  complete_ = true;
}

Script::Script(int fd, std::string name, const char *encoding) : name_(std::move(name)), encoding_(encoding) {
  reader_ = std::thread([this, fd] { read_all(fd); });
}

Script::~Script() {
  if (reader_.joinable()) reader_.join();
}

void Script::abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    complete_ = true;
    changed_.notify_all();
  }
  if (reader_.joinable()) reader_.detach();
}

void Script::read_all(int fd) {
  sentences::Splitter splitter;
  std::vector<sentences::Sentence> found;
  std::vector<char> buffer(read_size);
  std::string failure;
  TextInput input(encoding_);
  std::string text;
  bool refused = false;
  for (bool first = true;; first = false) {
    ssize_t n = read(fd, buffer.data(), first ? first_read_size : buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = "orvanta-say: blad odczytu " + name_ + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    refused = !input.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), text);
    if (refused) break;
    note_choice(input);
    splitter.feed(text, found);
    if (!text.empty()) passed_check();
    text.clear();
    if (!found.empty()) add(found);
  }
  if (fd != 0) close(fd);
  if (!refused && failure.empty()) {
    refused = !input.finish(text);
    if (!refused) note_choice(input);
    splitter.feed(text, found);
  }
  if (refused) {
    failure = "orvanta-say: zawartosc " + name_ +
              " nie jest tekstem (bajty zerowe lub sterujace); kodowanie tekstu podaje opcja --encoding";
    found.clear();
  }
  splitter.finish(found);
  add(found);
  std::lock_guard<std::mutex> lock(mutex_);
  if (first_ == 0 && lines_.empty() && failure.empty())
    lines_.push_back({{empty_text, sentences::Boundary::End}, false});
  error_ = failure;
  refused_ = refused;
  complete_ = true;
  changed_.notify_all();
}

void Script::note_choice(TextInput &input) {
  std::string choice = input.take_choice();
  if (!choice.empty())
    std::fprintf(stderr, "orvanta-say: tekst %s nie jest w UTF-8; czytam go jako %s\n", name_.c_str(), choice.c_str());
}

void Script::passed_check() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!examined_) {
    examined_ = true;
    changed_.notify_all();
  }
}

bool Script::examine() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return examined_ || complete_; });
  return !refused_;
}

namespace {

// The first sentence as its first clause and the rest of it, each an exact
// slice of the sentence.
void first_clause(std::vector<sentences::Sentence> &found) {
  if (found.empty() || found[0].text.size() <= first_request_bytes) return;
  const sentences::Abbreviations &table = sentences::Abbreviations::polish();
  std::vector<sentences::Sentence> head = sentences::split(found[0].text, table, first_request_bytes);
  if (head.size() < 2) return;
  std::vector<sentences::Sentence> rest = sentences::split(std::string_view(found[0].text).substr(head[1].begin), table);
  sentences::Boundary boundary = found[0].boundary;
  std::vector<sentences::Sentence> parts{head[0]};
  parts[0].boundary = sentences::Boundary::Cut;
  for (sentences::Sentence &r : rest) parts.push_back(std::move(r));
  // The last piece ends as the whole sentence did.
  if (parts.size() > 1) parts.back().boundary = boundary;
  found.erase(found.begin());
  found.insert(found.begin(), parts.begin(), parts.end());
}

}  // namespace

void Script::add(std::vector<sentences::Sentence> &found) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (first_ == 0 && lines_.empty()) first_clause(found);
  for (sentences::Sentence &s : found) {
    // The library takes C strings: a NUL byte would silence the rest.
    for (char &c : s.text)
      if (c == '\0') c = ' ';
    held_bytes_ += s.text.size();
    lines_.push_back({{std::move(s.text), s.boundary}, false});
  }
  found.clear();
  changed_.notify_all();
  // Read no further ahead until synthesis has taken most of it.
  changed_.wait(lock, [&] { return held_bytes_ <= read_ahead_bytes || complete_; });
}

bool Script::get(size_t i, Line *line) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return i < first_ + lines_.size() || complete_; });
  if (i < first_ || i >= first_ + lines_.size()) return false;
  // Each sentence is taken once: it is dropped as soon as every one before
  // it has been taken too.
  Held &held = lines_[i - first_];
  held_bytes_ -= held.line.text.size();
  *line = std::move(held.line);
  held.taken = true;
  while (!lines_.empty() && lines_.front().taken) {
    lines_.pop_front();
    ++first_;
  }
  changed_.notify_all();
  return true;
}

bool Script::total(size_t *count) {
  std::lock_guard<std::mutex> lock(mutex_);
  *count = first_ + lines_.size();
  return complete_;
}

std::string Script::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace say
