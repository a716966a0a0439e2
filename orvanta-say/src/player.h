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

class Player {
 public:
  ~Player();
  // Starts the command; false (with the report written) when it cannot.
  bool start(const std::string &command);
  bool started() const { return pipe_ != nullptr; }
  // False once the player has stopped taking samples.
  bool write(const int16_t *samples, size_t count);
  bool silence(size_t count);
  void flush();
  // Waits for the player; 0, or 1 with its failure reported.
  int finish();

 private:
  FILE *pipe_ = nullptr;
  std::string command_;
  bool short_write_ = false;
};

}  // namespace say

#endif
