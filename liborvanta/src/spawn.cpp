// Starting a server program and waiting, a second at a time, until it answers.
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spawn.h"

extern char **environ;

namespace orvanta {
namespace {

// The pause between connects to a server just started; a signal does not
// cut it short.
void sleep_one_second() {
  timespec left{1, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// True when the child is gone: reaped now, or no longer ours to wait for.
bool process_ended(pid_t pid) {
  int saved = errno;
  int status;
  pid_t r = waitpid(pid, &status, WNOHANG);
  errno = saved;
  return r != 0;
}

}  // namespace

pid_t spawn_process(const SpawnCommand &command) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (command.quiet) {
    // /dev/null rather than closed descriptors: a closed 0, 1 or 2 would be
    // taken by the next file the server opens, which then gets its output.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      if (null_fd > 2) close(null_fd);
    }
  }
  if (command.dir != nullptr && chdir(command.dir) != 0) {
    // The command then runs where we are; that is its own business.
  }
  execve(command.path, command.argv, command.envp != nullptr ? command.envp : environ);
  _exit(command.exec_failed_status);
}

Waited wait_for_server(pid_t pid, int tries, EndCheck check, Attempt (*attempt)(void *context), void *context) {
  for (int i = 0; i < tries; ++i) {
    sleep_one_second();
    if (check == EndCheck::before_attempt && process_ended(pid)) return Waited::ended;
    switch (attempt(context)) {
      case Attempt::connected: return Waited::connected;
      case Attempt::stop: return Waited::stopped;
      case Attempt::retry: break;
    }
    if (check == EndCheck::after_attempt && process_ended(pid)) return Waited::ended;
  }
  return Waited::tries_out;
}

}  // namespace orvanta
