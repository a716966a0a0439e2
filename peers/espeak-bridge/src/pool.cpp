// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Syntheses at once: espeak-ng keeps one state per process, so each
// synthesis runs in a worker process, a fresh run of this very program
// (fork and exec, which is safe in a process with threads).  A session
// thread hands a worker the text with the client's socket, and takes the
// samples back in chunks as they are made.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge.h"
#include "fd_passing.h"

extern char **environ;

namespace bridge {
namespace {

constexpr int kControl = 3;  // the worker's end of its control socket
// A request: its head, the espeak-ng voice name and the text (at most a
// command line, which the marker rule only shortens).
constexpr size_t kMaxRequest = 65536 + 4096;
constexpr char kSamples = 'D';  // a chunk of samples follows
constexpr char kEnd = 'E';      // the synthesis is over; its outcome follows

struct RequestHead {
  int32_t volume;
  int32_t rate;
  uint32_t voice_size;
};

// The client has closed its end (or reset it): its speech is wasted work.
bool client_gone(int fd) {
  if (fd < 0) return false;
  pollfd p = {fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// In the worker: samples go to the session thread as they are made.
class ToSession : public SampleSink {
 public:
  ToSession(int client) : client_(client) {}
  bool take(const int16_t *samples, int count) override {
    if (client_gone(client_)) {
      gone = true;
      return false;
    }
    if (count == 0) return true;
    char type = kSamples;
    iovec parts[2] = {{&type, 1}, {const_cast<int16_t *>(samples), static_cast<size_t>(count) * sizeof(int16_t)}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    if (sendmsg(kControl, &m, MSG_NOSIGNAL) < 0) {
      lost = true;  // the bridge has gone
      return false;
    }
    return true;
  }
  bool gone = false;
  bool lost = false;

 private:
  int client_;
};

}  // namespace

// No parent-death signal: it would come when the thread that made the worker
// ends, not the bridge.  The bridge's end closes the control socket, which
// ends the worker at its next read or chunk.
int synth_worker_main() {
  close_range(kControl + 1, ~0u, 0);
  std::signal(SIGPIPE, SIG_IGN);
  if (speech_init() <= 0) {
    std::fprintf(stderr, "espeak-bridge: proces syntezy: nie mozna uruchomic espeak-ng\n");
    return 1;
  }
  std::string buffer(kMaxRequest, '\0');
  for (;;) {
    int client = -1;
    bool truncated = false;
    ssize_t n = standin::recv_with_fd(kControl, buffer.data(), buffer.size(), &client, &truncated);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // the bridge has gone
    RequestHead head{};
    char outcome = static_cast<char>(Synthesis::failed);
    if (static_cast<size_t>(n) >= sizeof head && !truncated) {
      std::memcpy(&head, buffer.data(), sizeof head);
      size_t rest = static_cast<size_t>(n) - sizeof head;
      if (head.voice_size <= rest) {
        std::string voice = buffer.substr(sizeof head, head.voice_size);
        std::string text = buffer.substr(sizeof head + head.voice_size, rest - head.voice_size);
        ToSession sink(client);
        bool made = synthesize(voice, head.volume, head.rate, text, &sink);
        if (sink.gone) {
          outcome = static_cast<char>(Synthesis::client_gone);
          std::fprintf(stderr, "espeak-bridge: klient sie rozlaczyl, synteza przerwana\n");
        } else if (made && !sink.lost) {
          outcome = static_cast<char>(Synthesis::made);
        }
      }
    }
    if (client >= 0) close(client);
    char end[2] = {kEnd, outcome};
    if (send(kControl, end, sizeof end, MSG_NOSIGNAL) != sizeof end) return 0;
  }
}

bool SynthPool::spawn(Worker *w) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], kControl);
  char name[] = "espeak-bridge", flag[] = "--synth-worker";
  char *argv[] = {name, flag, nullptr};
  pid_t pid = -1;
  int e = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (e != 0) {
    close(pair[0]);
    errno = e;
    return false;
  }
  w->pid = pid;
  w->control = pair[0];
  return true;
}

void SynthPool::end(Worker *w) {
  if (w->control >= 0) close(w->control);
  if (w->pid > 0) {
    kill(w->pid, SIGKILL);
    waitpid(w->pid, nullptr, 0);
  }
  w->pid = -1;
  w->control = -1;
}

bool SynthPool::start(int size) {
  for (int i = 0; i < size; ++i) {
    Worker w;
    if (!spawn(&w)) break;
    idle_.push_back(w);
  }
  return !idle_.empty();
}

SynthPool::~SynthPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Worker &w : idle_) end(&w);
}

SynthPool::Worker SynthPool::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  free_.wait(lock, [this] { return !idle_.empty(); });
  Worker w = idle_.back();
  idle_.pop_back();
  return w;
}

void SynthPool::give(Worker w) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(w);
  }
  free_.notify_one();
}

// One exchange with a worker; false when the worker failed (died, or spoke
// out of turn), with `outcome` left as it was.
bool SynthPool::exchange(const Worker &w, int client, const Engine &engine, int volume, int rate,
                         const std::string &text, std::vector<int16_t> *samples, Synthesis *outcome) {
  RequestHead head{volume, rate, static_cast<uint32_t>(engine.espeak_voice.size())};
  iovec parts[3] = {{&head, sizeof head},
                    {const_cast<char *>(engine.espeak_voice.data()), engine.espeak_voice.size()},
                    {const_cast<char *>(text.data()), text.size()}};
  if (standin::send_with_fd(w.control, parts, 3, client, MSG_NOSIGNAL) < 0) return false;
  // A chunk is one buffer of espeak-ng's (60 ms, 2646 bytes), far below this;
  // a longer message would be cut, and is taken as the worker's fault.
  std::string chunk(65536, '\0');
  for (;;) {
    ssize_t n = recv(w.control, chunk.data(), chunk.size(), MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<size_t>(n) > chunk.size()) return false;
    if (chunk[0] == kSamples) {
      auto *s = reinterpret_cast<const int16_t *>(chunk.data() + 1);
      samples->insert(samples->end(), s, s + (n - 1) / 2);
    } else if (chunk[0] == kEnd && n == 2) {
      *outcome = static_cast<Synthesis>(chunk[1]);
      return true;
    } else {
      return false;
    }
  }
}

Synthesis SynthPool::synthesize(int client, const Engine &engine, int volume, int rate, const std::string &text,
                                std::vector<int16_t> *samples) {
  samples->clear();
  Worker w = take();
  Synthesis outcome = Synthesis::failed;
  // A worker that had died before it made a sample (killed while it
  // waited, say) is replaced and the request tried once more on the new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (w.pid < 0 && !spawn(&w)) break;
    if (exchange(w, client, engine, volume, rate, text, samples, &outcome)) break;
    end(&w);
    if (!samples->empty()) {
      spawn(&w);
      break;
    }
  }
  give(w);
  return outcome;
}

}  // namespace bridge
