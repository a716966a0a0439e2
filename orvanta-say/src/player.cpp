// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "player.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
  // Into a file, SoX's reads of 8 KB make it the slowest stage of a book;
  // larger reads would hold back the first sound of a player or a pipe.
  const bool to_file = output != nullptr && !to_stdout;
  std::snprintf(head, sizeof head, "%s -q%s%s -t raw -e signed -b 16 -c 1 -r %d -",
                output != nullptr ? "sox" : "play", to_stdout ? " -V1" : "",
                to_file ? " --buffer 262144" : "", frequency);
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
  if (pipe_ != nullptr) finish();
}

bool Player::start(const std::string &command, bool to_stdout) {
  command_ = command;
  to_stdout_ = to_stdout;
  std::fflush(nullptr);
  // Close-on-exec: an engine the library starts later must not hold the
  // player's input open, or the player would never see its end.
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "orvanta-say: nie mozna uruchomic odtwarzacza: %s\n", std::strerror(errno));
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "orvanta-say: nie mozna uruchomic odtwarzacza: %s\n", std::strerror(errno));
    close(in[0]);
    close(in[1]);
    return false;
  }
  // A sentence is some hundreds of KB: in a pipe of 64 KB the writer and
  // SoX take turns dozens of times for each.  Failing only costs speed.
  (void)fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The player starts with the signals a shell would give it, whatever this
  // process blocks or ignores, in a process group of its own.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // exec: the shell becomes the player instead of waiting for it.
  const std::string line = "exec " + command;
  const char *argv[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(err[0]);
    std::fprintf(stderr, "orvanta-say: nie mozna uruchomic odtwarzacza: %s\n", std::strerror(rc));
    return false;
  }
  pid_ = pid;
  pipe_ = fdopen(in[1], "w");
  errors_ = std::thread([this, fd = err[0]] { read_errors(fd); });
  // A player that dies early must give an error report, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

// SoX's messages pass on as they come; its failures are also remembered.
void Player::read_errors(int fd) {
  std::string line;
  char buf[4096];
  ssize_t n;
  auto take = [&](const std::string &l) {
    static constexpr const char *mark = " FAIL ";
    size_t at = l.find(mark);
    std::lock_guard<std::mutex> lock(mutex_);
    if (at != std::string::npos && failure_.empty()) failure_ = l.substr(at + std::strlen(mark));
  };
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      line += buf[i];
      if (buf[i] != '\n') continue;
      take(line);
      if (line.find(" FAIL ") == std::string::npos) std::fputs(line.c_str(), stderr);
      line.clear();
    }
  }
  if (!line.empty()) {
    take(line);
    if (line.find(" FAIL ") == std::string::npos) std::fputs(line.c_str(), stderr);
  }
  close(fd);
}

bool Player::write(const int16_t *samples, size_t count) {
  if (short_write_) return false;
  if (count > 0 && std::fwrite(samples, sizeof(int16_t), count, pipe_) != count) short_write_ = true;
  if (!short_write_) sent_ += count;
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

void Player::silence_now() {
  stopped_ = true;
  pid_t pid = pid_;
  if (pid > 0) kill(-pid, SIGTERM);
}

int Player::finish() {
  std::fclose(pipe_);
  pipe_ = nullptr;
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid_.load(), &status, 0)) < 0 && errno == EINTR) {
  }
  int wait_error = got < 0 ? errno : 0;
  pid_ = -1;
  if (errors_.joinable()) errors_.join();
  if (wait_error != 0) {
    std::fprintf(stderr, "orvanta-say: odtwarzacz: %s\n", std::strerror(wait_error));
    return 1;
  }
  if (stopped_) return 0;  // ended on purpose: nothing to report
  if (status != 0 && to_stdout_ && reader_gone()) return closed_output_status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "orvanta-say: nie znaleziono odtwarzacza (%s); zainstaluj SoX\n",
                 command_.substr(0, command_.find(' ')).c_str());
    return 1;
  }
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failure = failure_;
  }
  if (!failure.empty()) {
    while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r')) failure.pop_back();
    if (to_stdout_ && reader_gone()) return closed_output_status;
    std::fprintf(stderr, "orvanta-say: zapis dzwieku nie powiodl sie (SoX: %s)\n", failure.c_str());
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

namespace {

bool ends_with(const std::string &text, const char *tail) {
  size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) return false;
  return true;
}

}  // namespace

std::string short_file(const Settings &settings, size_t samples_sent) {
  if (settings.output == nullptr || std::strcmp(settings.output, "-") == 0) return "";
  std::string type = settings.type != nullptr ? std::string(".") + settings.type : settings.output;
  bool raw = ends_with(type, ".raw"), wav = ends_with(type, ".wav");
  if (!raw && !wav) return "";
  struct stat st;
  if (stat(settings.output, &st) != 0 || !S_ISREG(st.st_mode)) return "";
  // The tempo effect changes the length; a tenth is left for its rounding.
  double bytes = 2.0 * static_cast<double>(samples_sent);
  if (settings.tempo_given && settings.tempo > 0) bytes = bytes / settings.tempo * 0.9;
  if (static_cast<double>(st.st_size) >= bytes) return "";
  char text[512];
  std::snprintf(text, sizeof text, "orvanta-say: plik %s jest krotszy niz wyslana mowa (%lld z %.0f bajtow)",
                settings.output, static_cast<long long>(st.st_size), bytes);
  return text;
}

}  // namespace say
