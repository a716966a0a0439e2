// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "player.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/wait.h>

namespace say {

// One single-quoted shell word: every character of the name stays part of it.
std::string shell_quote(const char *text) {
  std::string word = "'";
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == '\'')
      word += "'\\''";
    else
      word += *p;
  }
  word += '\'';
  return word;
}

std::string player_command(int frequency, const Settings &settings) {
  const char *output = settings.output;
  bool to_stdout = output != nullptr && std::strcmp(output, "-") == 0;
  char head[112];
  // On standard output SoX cannot go back to fix the WAV length, and says so
  // on every run unless only failures are to be reported (-V1).
  std::snprintf(head, sizeof head, "%s -q%s -t raw -e signed -b 16 -c 1 -r %d -",
                output != nullptr ? "sox" : "play", to_stdout ? " -V1" : "", frequency);
  std::string command = head;
  if (output != nullptr) {
    const char *type = settings.type != nullptr ? settings.type : to_stdout ? "wav" : nullptr;
    if (type != nullptr) command += " -t " + shell_quote(type);
    command += ' ';
    command += to_stdout ? std::string("-") : shell_quote(output);
  }
  if (settings.tempo_given) {
    char effect[64];
    std::snprintf(effect, sizeof effect, " tempo -s %.2f", settings.tempo);
    command += effect;
  }
  return command;
}

namespace {

// A pipe on standard output whose reading end is closed polls as an error.
bool reader_gone() {
  pollfd p = {1, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLERR) != 0;
}

}  // namespace

Player::~Player() {
  if (pipe_ != nullptr) pclose(pipe_);
}

bool Player::start(const std::string &command, bool to_stdout) {
  command_ = command;
  to_stdout_ = to_stdout;
  std::fflush(nullptr);
  // Close-on-exec: an engine the library starts later must not hold the
  // player's input open, or the player would never see its end.
  pipe_ = popen(command.c_str(), "we");
  if (pipe_ == nullptr) {
    std::fprintf(stderr, "orvanta-say: nie mozna uruchomic odtwarzacza: %s\n", std::strerror(errno));
    return false;
  }
  // A player that dies early must give an error report, not kill us. Ignored
  // only now, so the player itself does not inherit the ignored signal.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool Player::write(const int16_t *samples, size_t count) {
  if (short_write_) return false;
  if (count > 0 && std::fwrite(samples, sizeof(int16_t), count, pipe_) != count) short_write_ = true;
  return !short_write_;
}

bool Player::silence(size_t count) {
  static const std::vector<int16_t> zeros(4096, 0);
  while (count > 0) {
    size_t n = count < zeros.size() ? count : zeros.size();
    if (!write(zeros.data(), n)) return false;
    count -= n;
  }
  return true;
}

void Player::flush() {
  if (!short_write_ && std::fflush(pipe_) != 0) short_write_ = true;
}

int Player::finish() {
  int status = pclose(pipe_);
  pipe_ = nullptr;
  if (status == -1) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz: %s\n", std::strerror(errno));
    return 1;
  }
  if (status != 0 && to_stdout_ && reader_gone()) return closed_output_status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "orvanta-say: nie znaleziono odtwarzacza (%s); zainstaluj SoX\n",
                 command_.substr(0, command_.find(' ')).c_str());
    return 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz zakonczyl sie bledem (%s)\n", command_.c_str());
    return 1;
  }
  if (short_write_) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz nie przyjal calej mowy\n");
    return 1;
  }
  return 0;
}

}  // namespace say
