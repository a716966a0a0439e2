// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting a server program outside the host's children, and waiting, with
// tries early and often, until it answers.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spawn.h"

extern char **environ;

namespace orvanta {
namespace {

constexpr int kFirstPauseMs = 5;
constexpr int kLongestPauseMs = 250;
// How long a killed program may take to be gone before a new one starts.
constexpr int kKillWaitMs = 2000;

int pidfd_open(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits up to ms for the program to end (a pause otherwise): true when it has.
bool ended_within(const Spawned &program, int ms) {
  if (program.pidfd >= 0) {
    pollfd p = {program.pidfd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
  }
  // Without a pidfd only a pid that no longer exists is certainly gone.
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return kill(program.pid, 0) != 0 && errno == ESRCH;
}

bool ended(const Spawned &program) {
  int saved = errno;
  bool gone = ended_within(program, 0);
  errno = saved;
  return gone;
}

// In the program, before its exec: a host with many descriptors (pipes
// among them) hands none of them over.
void close_from_3(int max_fd) {
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
  for (int fd = 3; fd < max_fd; ++fd) close(fd);
}

// In the helper, right after its fork: the host's other threads may be
// starting programs at the same moment, and a copy of their hold pipes kept
// here would keep their helpers (and so them) waiting on each other for
// good.  Only the helper's own two ends stay, with 0, 1 and 2.
void keep_only(int a, int b, int max_fd) {
  if (a > b) std::swap(a, b);
  const int keep[] = {a, b};
  int from = 3;
  for (int k : keep) {
    if (k > from && syscall(SYS_close_range, static_cast<unsigned>(from), static_cast<unsigned>(k - 1), 0U) != 0)
      for (int fd = from; fd < k; ++fd) close(fd);
    from = std::max(from, k + 1);
  }
  if (syscall(SYS_close_range, static_cast<unsigned>(from), ~0U, 0U) != 0)
    for (int fd = from; fd < max_fd; ++fd) close(fd);
}

[[noreturn]] void run_program(const SpawnCommand &command, int max_fd) {
  if (command.own_session) setsid();
  if (command.quiet) {
    // /dev/null rather than closed descriptors: a closed 0, 1 or 2 would be
    // taken by the next file the server opens, which then gets its output.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
  }
  close_from_3(max_fd);
  if (command.dir != nullptr && chdir(command.dir) != 0) {
    // The command then runs where we are; that is its own business.
  }
  execve(command.path, command.argv, command.envp != nullptr ? command.envp : environ);
  _exit(command.exec_failed_status);
}

bool read_all(int fd, void *buf, size_t size) {
  auto *p = static_cast<char *>(buf);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Spawned spawn_process(const SpawnCommand &command) {
  long open_max = sysconf(_SC_OPEN_MAX);
  int max_fd = open_max > 0 && open_max < INT_MAX ? static_cast<int>(open_max) : 65536;
  // report: the helper tells the program's pid (or the fork's error);
  // hold: the helper stays until the host has the program's pidfd, so the
  // program cannot be reaped, and its pid reused, before that.
  int report[2], hold[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {};
  if (pipe2(hold, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return {};
  }
  pid_t helper = fork();
  if (helper == 0) {
    keep_only(report[1], hold[0], max_fd);
    pid_t pid = fork();
    if (pid == 0) run_program(command, max_fd);
    int answer[2] = {pid, pid < 0 ? errno : 0};
    (void)!write(report[1], answer, sizeof answer);
    close(report[1]);
    char c;
    while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  int saved = errno;
  close(report[1]);
  close(hold[0]);
  Spawned program;
  int answer[2] = {-1, EAGAIN};
  if (helper > 0 && read_all(report[0], answer, sizeof answer) && answer[0] > 0) {
    program.pid = answer[0];
    program.pidfd = pidfd_open(program.pid);
  } else {
    saved = helper < 0 ? saved : answer[1];
  }
  close(report[0]);
  close(hold[1]);
  if (helper > 0) {
    while (waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  errno = saved;
  return program;
}

namespace {

// A folder only this user can write to: not a link, owned by us, no write
// for group or others.
bool private_folder(const char *path, bool make) {
  if (make && mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

constexpr int kLockFirstPauseMs = 2;
constexpr int kLockLongestPauseMs = 50;

}  // namespace

std::string runtime_folder() {
  int saved = errno;
  std::string folder;
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/' && private_folder(xdg, false)) {
    folder = xdg;
  } else {
    // /tmp is shared: a folder someone else made under our name is refused
    // by its owner, and its mode keeps the others out of ours.
    std::string tmp = "/tmp/orvanta-" + std::to_string(geteuid());
    if (private_folder(tmp.c_str(), true)) folder = tmp;
  }
  errno = saved;
  return folder;
}

bool lock_within(int fd, int wait_ms, bool *timed_out) {
  *timed_out = false;
  // flock has no time limit of its own: tries with growing pauses.
  long long until = now_ms() + wait_ms;
  int pause = kLockFirstPauseMs;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    long long left = until - now_ms();
    if (left <= 0) {
      *timed_out = true;
      return false;
    }
    pause = static_cast<int>(std::min<long long>({pause * 2LL, kLockLongestPauseMs, left}));
    poll(nullptr, 0, pause);
  }
  return true;
}

StartLock::StartLock(const char *key, int wait_ms) {
  int saved = errno;
  std::string folder = runtime_folder();
  if (!folder.empty()) {
    std::string path = folder + "/start-" + key + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd_ >= 0 && !lock_within(fd_, wait_ms, &timed_out_)) {
    close(fd_);
    fd_ = -1;
  }
  errno = saved;
}

StartLock::~StartLock() {
  if (fd_ < 0) return;
  int saved = errno;
  close(fd_);  // the lock goes with the last descriptor of the file
  errno = saved;
}

bool process_is_ours(pid_t pid) {
  if (pid <= 0) return false;
  int saved = errno;
  bool ours = getsid(pid) == pid && kill(pid, 0) == 0;
  if (ours) {
    // A zombie waiting for init is no longer a program that serves.
    int fd = pidfd_open(pid);
    if (fd >= 0) {
      ours = !ended_within({pid, fd}, 0);
      close(fd);
    }
  }
  errno = saved;
  return ours;
}

void kill_process(pid_t pid) {
  int saved = errno;
  int fd = pidfd_open(pid);
  if (fd >= 0) {
    if (syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0) ended_within({pid, fd}, kKillWaitMs);
    close(fd);
  } else {
    kill(pid, SIGKILL);
  }
  errno = saved;
}

Waited wait_for_server(const Spawned &program, int patience_ms, EndCheck check, Attempt (*attempt)(void *context),
                       void *context) {
  long long until = now_ms() + patience_ms;
  int pause = kFirstPauseMs;
  for (;;) {
    // The pause ends early when the program ends; the check below tells.
    ended_within(program, pause);
    if (check == EndCheck::before_attempt && ended(program)) return Waited::ended;
    switch (attempt(context)) {
      case Attempt::connected: return Waited::connected;
      case Attempt::stop: return Waited::stopped;
      case Attempt::retry: break;
    }
    if (check == EndCheck::after_attempt && ended(program)) return Waited::ended;
    long long left = until - now_ms();
    if (left <= 0) return Waited::tries_out;
    pause = static_cast<int>(std::min<long long>({pause * 2LL, kLongestPauseMs, left}));
  }
}

}  // namespace orvanta
