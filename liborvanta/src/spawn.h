// Starting a server program (the native engine client, the bridge's shell
// command) and the wait until it answers, shared by both modes.
#pragma once

#include <sys/types.h>

namespace orvanta {

struct SpawnCommand {
  const char *path;         // executed as given, no path search
  char *const *argv;
  char *const *envp;        // null: the caller's environment
  const char *dir;          // null: the caller's directory; a failed change is ignored
  bool quiet;               // descriptors 0, 1 and 2 on /dev/null in the child
  int exec_failed_status;   // the child's exit status when the exec fails
};
// Forks and executes; the child's pid, or -1 with errno set.  Everything the
// child uses is made by the caller before: after the fork only
// async-signal-safe calls run in the copy of the host.
pid_t spawn_process(const SpawnCommand &command);

// One try at reaching the started server.
enum class Attempt { connected, retry, stop };
// When the wait asks whether the started process has ended.
enum class EndCheck { before_attempt, after_attempt };
enum class Waited { connected, stopped, ended, tries_out };
// Up to tries rounds of a second's sleep and one attempt; ends early on an
// attempt that connects or says a retry cannot help, and when pid has ended
// (reaped now, or no longer ours to wait for).  errno is the last failing
// step's.
Waited wait_for_server(pid_t pid, int tries, EndCheck check, Attempt (*attempt)(void *context), void *context);

}  // namespace orvanta
