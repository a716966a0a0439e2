// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting a server program (the native engine client, the bridge's shell
// command) and the wait until it answers, shared by both modes.
#pragma once

#include <string>

#include <sys/types.h>

namespace orvanta {

struct SpawnCommand {
  const char *path;         // executed as given, no path search
  char *const *argv;
  char *const *envp;        // null: the caller's environment
  const char *dir;          // null: the caller's directory; a failed change is ignored
  bool quiet;               // descriptors 0, 1 and 2 on /dev/null in the child
  bool own_session;         // the program leads a session of its own (see process_is_ours)
  int exec_failed_status;   // the program's exit status when the exec fails
};

// A started program.  It is not a child of the host: a helper child forks it
// and exits at once, so init reaps it when it ends and no zombie of the host
// ever remains, without any signal handler.  pidfd (-1 when the kernel has
// none) tells its end and signals exactly this process.
struct Spawned {
  pid_t pid = -1;
  int pidfd = -1;
};
// Forks and executes; pid -1 with errno set on failure.  Everything the
// program uses is made by the caller before: after the fork only
// async-signal-safe calls run in the copies of the host.  The program gets
// descriptors 0, 1 and 2 only.  The caller closes pidfd.
Spawned spawn_process(const SpawnCommand &command);

// True when pid is still a program this library started with own_session
// (it leads its own session) and has not ended.  A pid seen in an earlier
// call may belong to someone else by now: anything else is left alone.
bool process_is_ours(pid_t pid);
// Kills such a program and waits (a bounded time) until it has ended.
void kill_process(pid_t pid);

// The right to start the server of one address, taken by one thread or
// process of this user at a time, so that those who find it missing at once
// start it once: the others wait, then find it running.  It is a lock
// (flock) on a file named after key in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /tmp/orvanta-UID, made 0700), waited for at most
// wait_ms.  Without a folder that is certainly the user's own, starts go
// unserialised, as they would without the lock.
class StartLock {
 public:
  StartLock(const char *key, int wait_ms);
  ~StartLock();
  StartLock(const StartLock &) = delete;
  StartLock &operator=(const StartLock &) = delete;
  // False when another start held the lock for all of wait_ms.
  bool timed_out() const { return timed_out_; }

 private:
  int fd_ = -1;
  bool timed_out_ = false;
};

// Takes an exclusive flock on fd, waiting at most wait_ms: true when taken;
// false with *timed_out set when another holder kept it all that time, or
// unset when the file cannot be locked at all (errno tells).
bool lock_within(int fd, int wait_ms, bool *timed_out);

// The folder of the user's lock files ("" when none is safe to use).
std::string runtime_folder();

// One try at reaching the started server.
enum class Attempt { connected, retry, stop };
// When the wait asks whether the started process has ended.
enum class EndCheck { before_attempt, after_attempt };
enum class Waited { connected, stopped, ended, tries_out };
// Tries early and often (the pauses grow from a few milliseconds to a
// quarter second) until patience_ms have passed; ends early on an attempt
// that connects or says a retry cannot help, and when the program has
// ended.  errno is the last failing step's.
Waited wait_for_server(const Spawned &program, int patience_ms, EndCheck check, Attempt (*attempt)(void *context),
                       void *context);

}  // namespace orvanta
