// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace say {

namespace {

constexpr size_t read_size = 65536;
// What an input without any text says, as with no words at all.
constexpr const char *empty_text = "Test testowy";

}  // namespace

Script::Script(std::string words) {
  lines_.push_back({std::move(words), sentences::Boundary::End});
  complete_ = true;
}

Script::Script(int fd, std::string name) : name_(std::move(name)) {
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
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = "orvanta-say: blad odczytu " + name_ + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    splitter.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), found);
    if (!found.empty()) add(found);
  }
  if (fd != 0) close(fd);
  splitter.finish(found);
  add(found);
  std::lock_guard<std::mutex> lock(mutex_);
  if (lines_.empty() && failure.empty()) lines_.push_back({empty_text, sentences::Boundary::End});
  error_ = failure;
  complete_ = true;
  changed_.notify_all();
}

void Script::add(std::vector<sentences::Sentence> &found) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (sentences::Sentence &s : found) {
    // The library takes C strings: a NUL byte would silence the rest.
    for (char &c : s.text)
      if (c == '\0') c = ' ';
    lines_.push_back({std::move(s.text), s.boundary});
  }
  found.clear();
  changed_.notify_all();
}

bool Script::get(size_t i, Line *line) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return i < lines_.size() || complete_; });
  if (i >= lines_.size()) return false;
  *line = lines_[i];
  return true;
}

bool Script::total(size_t *count) {
  std::lock_guard<std::mutex> lock(mutex_);
  *count = lines_.size();
  return complete_;
}

std::string Script::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace say
