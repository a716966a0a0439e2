// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text to speak as a list of sentences that grows while the input is
// read (by a thread of its own), so synthesis starts with the first one.
// Only the sentences not yet taken are held, and the reading waits while
// they make up more than a bound: memory stays flat however long the text.
#ifndef ORVANTA_SAY_SCRIPT_H
#define ORVANTA_SAY_SCRIPT_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sentences.h"

namespace say {

class TextInput;

struct Line {
  std::string text;
  sentences::Boundary boundary = sentences::Boundary::End;
};

class Script {
 public:
  // The words of the command line: one sentence, as given.
  explicit Script(std::string words);
  // Reads fd to its end on a thread of its own; name is for messages (in
  // the genitive: "pliku x.txt"); encoding: an iconv name, or nullptr for
  // UTF-8 with a guess at what is not.
  Script(int fd, std::string name, const char *encoding = nullptr);
  ~Script();
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

  // Waits for sentence i and hands it over (each sentence is taken once);
  // false when the text has fewer.
  bool get(size_t i, Line *line);
  // The number of sentences, once the input is read to its end.
  bool total(size_t *count);
  // The read error that ended the input early, or "".
  std::string error();
  // Waits until the input's first text has passed its check (or the input
  // ended); false when the input was refused as not text (error() says why).
  bool examine();
  // Ends the text here for every waiting and later get(), and leaves a
  // reader blocked on its input behind (detached): the process must then end
  // with _exit, without destroying this object.
  void abandon();

 private:
  void read_all(int fd);
  void add(std::vector<sentences::Sentence> &found);
  void note_choice(TextInput &input);
  void passed_check();

  std::mutex mutex_;
  std::condition_variable changed_;
  struct Held {
    Line line;
    bool taken;
  };
  std::deque<Held> lines_;  // sentences first_, first_ + 1, ...
  size_t first_ = 0;
  size_t held_bytes_ = 0;   // text of the sentences not yet taken
  bool complete_ = false;
  std::string error_;
  std::string name_;
  const char *encoding_ = nullptr;
  bool examined_ = false;
  bool refused_ = false;
  std::thread reader_;
};

}  // namespace say

#endif
