// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// SoX as the one player or writer of a whole run: raw samples on its
// standard input, the sound card or a file (or standard output) behind it.
#ifndef ORVANTA_SAY_PLAYER_H
#define ORVANTA_SAY_PLAYER_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

#include "options.h"

namespace say {

std::string shell_quote(const char *text);
std::string player_command(int frequency, const Settings &settings);

constexpr int closed_output_status = 128 + 13;  // as a shell shows SIGPIPE

class Player {
 public:
  ~Player();
  // Starts the command through the shell, in a process group of its own (a
  // Ctrl-C on the terminal is ours to handle); false (with the report
  // written) when it cannot.  to_stdout: the command writes to our standard
  // output.
  bool start(const std::string &command, bool to_stdout = false);
  bool started() const { return pipe_ != nullptr; }
  // False once the player has stopped taking samples.
  bool write(const int16_t *samples, size_t count);
  bool silence(size_t count);
  void flush();
  // Stops the sound at once (the sound card's player only): its process
  // group is ended.  Safe from another thread.
  void silence_now();
  // Samples handed to the player so far.
  size_t sent() const { return sent_; }
  // Ends the player's input and waits for it; 0, or 1 with its failure
  // reported (a "FAIL" on its standard error counts: SoX 14.4.2 exits 0
  // after a write error), or closed_output_status (reported by no one) when
  // SoX was writing to a pipe whose reader went away, as any filter in a
  // pipeline ends then.
  int finish();

 private:
  void read_errors(int fd);

  FILE *pipe_ = nullptr;
  std::atomic<pid_t> pid_{-1};
  std::atomic<bool> stopped_{false};
  std::string command_;
  bool to_stdout_ = false;
  bool short_write_ = false;
  size_t sent_ = 0;
  std::thread errors_;
  std::mutex mutex_;
  std::string failure_;  // SoX's first FAIL line, without its prefix
};

// The check of a written sound file: "" when it holds at least the samples
// sent (raw and WAV files, whose size follows from the samples), else the
// message.  Other formats are not measured.
std::string short_file(const Settings &settings, size_t samples_sent);

}  // namespace say

#endif
