// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// SoX as the one player or writer of a whole run: raw samples on its
// standard input, the sound card or a file (or standard output) behind it.
#ifndef ORVANTA_SAY_PLAYER_H
#define ORVANTA_SAY_PLAYER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "options.h"

namespace say {

std::string shell_quote(const char *text);
std::string player_command(int frequency, const Settings &settings);

constexpr int closed_output_status = 128 + 13;  // as a shell shows SIGPIPE

class Player {
 public:
  ~Player();
  // Starts the command; false (with the report written) when it cannot.
  // to_stdout: the command writes to our standard output.
  bool start(const std::string &command, bool to_stdout = false);
  bool started() const { return pipe_ != nullptr; }
  // False once the player has stopped taking samples.
  bool write(const int16_t *samples, size_t count);
  bool silence(size_t count);
  void flush();
  // Waits for the player; 0, or 1 with its failure reported, or
  // closed_output_status (reported by no one) when SoX was writing to a
  // pipe whose reader went away, as any filter in a pipeline ends then.
  int finish();

 private:
  FILE *pipe_ = nullptr;
  std::string command_;
  bool to_stdout_ = false;
  bool short_write_ = false;
};

}  // namespace say

#endif
