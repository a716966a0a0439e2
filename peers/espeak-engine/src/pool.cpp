// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The serving process: it accepts clients, collects each one's line, and
// hands the line with the connection to a free worker.  Workers are copies
// of this process, made after espeak-ng has started and before any synthesis;
// each serves one request and ends, so no request inherits another's state.
//
// Each worker, before it says it is ready, forks its heir: a copy untouched
// by any synthesis, which sleeps until the worker takes a request and then
// becomes the next waiting worker.  So the copies are made by the workers,
// side by side, and not one after another by this process: with some 40
// libraries mapped (espeak-ng's audio output brings them), a fork costs
// about half a millisecond, and a book's requests had this process forking
// for two thirds of its time, every request waiting for it.  Forked before
// the request comes, the heir costs the request nothing either: forked as
// the worker took it, it held the first sound of each request back by that
// half millisecond.  This process stays the heirs' reaper (a child
// subreaper) once the worker that forked them has ended; heirs, whose
// parent is a worker, learn that this process has gone from their control
// socket instead of from a parent-death signal.
//
// Every connection is set to reset on close (SO_LINGER 0) as it is taken,
// and only a worker that has sent the whole speech sets it back: so a worker
// killed or reclaimed, this process killed, a dropped client or any other
// cut reaches the client as a reset, never as the orderly end that means
// "this is all of the speech".
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine.h"
#include "fd_passing.h"
#include "standin.h"

namespace engine {
namespace {

constexpr const char *program = "espeak-engine";
// Connections held by the server, sending their line or waiting for a
// worker; more wait in the kernel's accept queue rather than being closed
// unheard, and the server never runs out of descriptors.
constexpr size_t max_held = 256;
// Workers that end before they are ready, in a row, before the server gives up.
constexpr int max_failed_starts = 5;
// A ready worker takes a hand-off within microseconds; one that has not
// within this time is stopped or stuck, and its request goes to another.
constexpr auto handoff_limit = std::chrono::seconds(1);
// A busy worker shows it is alive at least every alive_interval_ms (its
// waits for the client are cut into such pieces); past the voice's timeout
// and this margin without a sign it is stopped or stuck, and is ended.
constexpr auto busy_margin = std::chrono::seconds(2);

using clock = std::chrono::steady_clock;

struct Pending {
  int fd;
  clock::time_point deadline;
  std::string bytes;
};

struct Request {
  int fd;
  std::string line;
};

// starting: made, not ready yet; ready: waits for a request; handed: a
// request is on its way, and the server keeps the connection until the
// worker says it has it; busy: serving.
enum class State { starting, ready, handed, busy };

struct Worker {
  pid_t pid;
  int control;
  State state;
  clock::time_point since;   // handed: the hand-off; busy: the last sign of life
  std::optional<Request> request;  // handed: the request, to give to another
};

void reset_on_close(int fd) {
  linger l = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// A worker's heir: its pid, the server's end of its control socket, and the
// pipe that wakes it.
struct Heir {
  pid_t pid = -1;
  int control = -1;
  int wake = -1;
};

// In the worker, before it says it is ready and so while it is untouched by
// any request: forks the heir, which sleeps until the worker has taken its
// request and then returns true, a waiting worker on a control socket of
// its own.  The heir ends instead when the worker ends without a request
// (reclaimed, or the server gone).  The worker itself returns false; with
// no heir, when the fork fails, the server starts a worker itself.
bool fork_heir(int control, Heir *heir) {
  int pair[2], wake[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  if (pipe2(wake, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pair[1], control);
    close(pair[0]);
    close(pair[1]);
    close(wake[1]);
    char go = 0;
    ssize_t n;
    while ((n = read(wake[0], &go, 1)) < 0 && errno == EINTR) {
    }
    close(wake[0]);
    if (n != 1) _exit(0);
    return true;
  }
  close(pair[1]);
  close(wake[0]);
  if (pid < 0) {
    close(pair[0]);
    close(wake[1]);
    return false;
  }
  *heir = {pid, pair[0], wake[1]};
  return false;
}

// In the worker: makes its heir, becomes ready, takes one request, wakes
// the heir and serves the request.  The server warmed espeak-ng up before
// its first worker: each copy starts warm.
void worker_main(int control, int timeout) {
  std::vector<char> line(max_line + 1);
  for (;;) {
    Heir heir;
    if (fork_heir(control, &heir)) continue;
    if (send(control, &ready_signal, 1, MSG_NOSIGNAL) != 1) return;  // the server has gone
    int fd = -1;
    bool truncated = false;
    ssize_t n = standin::recv_with_fd(control, line.data(), line.size(), &fd, &truncated);
    if (n < 0 || fd < 0) return;  // the server has gone; so does the heir
    if (heir.wake >= 0) {
      if (write(heir.wake, "", 1) != 1) {
        close(heir.control);  // it ends with this worker
        heir.pid = -1;
        heir.control = -1;
      }
      close(heir.wake);
    }
    // Said before the first byte to the client: a worker ended before saying
    // it has sent nothing, so its request can safely go to another.
    char taken[1 + sizeof(pid_t)] = {taken_signal};
    std::memcpy(taken + 1, &heir.pid, sizeof heir.pid);
    iovec io = {taken, heir.control >= 0 ? sizeof taken : 1};
    ssize_t said = standin::send_with_fd(control, &io, 1, heir.control, MSG_NOSIGNAL);
    // The server has the heir's socket now, or the heir finds it closed.
    if (heir.control >= 0) close(heir.control);
    if (said < 0) return;
    if (speak_to(fd, std::string(line.data(), static_cast<size_t>(n)), timeout, control)) {
      linger l = {0, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(fd);
    return;
  }
}

class Pool {
 public:
  Pool(int listener, const PoolOptions &o) : listener_(listener), o_(o) {}

  void run() {
    for (;;) {
      keep_workers();
      if (failed_starts_ >= max_failed_starts) {
        fprintf(stderr, "%s: procesy robocze koncza prace przed gotowoscia\n", program);
        break;
      }
      dispatch();
      if (idle_over()) break;
      wait_and_handle();
      reclaim();
      reap_ended();
    }
    for (Worker &w : workers_) {
      kill(w.pid, SIGKILL);
      close(w.control);
      if (w.request) close(w.request->fd);
    }
    // Heirs not yet announced find their socket closed and end; heirs of
    // workers that end now come to this process, and are reaped too.
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

 private:
  size_t held() const { return pending_.size() + queue_.size(); }

  size_t count(State s) const {
    return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(), [s](const Worker &w) { return w.state == s; }));
  }
  size_t serving() const { return count(State::handed) + count(State::busy); }

  // As many waiting workers as syntheses may run at once: a worker that takes
  // a request is replaced at once by its heir (one handed a request brings
  // one), so the next client never waits for a start.
  void keep_workers() {
    while (count(State::starting) + count(State::ready) + count(State::handed) < static_cast<size_t>(o_.workers) &&
           failed_starts_ < max_failed_starts) {
      if (!start_worker()) {
        ++failed_starts_;
        return;
      }
    }
  }

  bool start_worker() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
      close(pair[0]);
      close(pair[1]);
      return false;
    }
    if (pid == 0) {
      // Only the control socket and the standard descriptors: the listener
      // and other clients' connections stay with the server.
      dup2(pair[1], 3);
      close_range(4, ~0u, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      worker_main(3, o_.timeout);
      _exit(0);
    }
    close(pair[1]);
    workers_.push_back({pid, pair[0], State::starting, clock::now(), std::nullopt});
    return true;
  }

  void dispatch() {
    while (!queue_.empty() && serving() < static_cast<size_t>(o_.workers)) {
      auto w = std::find_if(workers_.begin(), workers_.end(), [](const Worker &x) { return x.state == State::ready; });
      if (w == workers_.end()) return;
      Request &r = queue_.front();
      iovec io = {r.line.data(), r.line.size()};
      if (standin::send_with_fd(w->control, &io, 1, r.fd, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        // The worker died after saying it was ready; its end is noticed on
        // its control socket, and the request goes to the next one.
        w->state = State::starting;
        continue;
      }
      w->state = State::handed;
      w->since = clock::now();
      w->request = std::move(r);
      queue_.pop_front();
      keep_workers();
    }
  }

  bool idle_over() const {
    if (o_.idle <= 0 || !pending_.empty() || !queue_.empty() || serving() > 0) return false;
    return clock::now() - last_ >= std::chrono::seconds(o_.idle);
  }

  clock::time_point limit_of(const Worker &w) const {
    if (w.state == State::handed) return w.since + handoff_limit;
    return w.since + std::chrono::seconds(o_.timeout) + busy_margin;
  }

  void wait_and_handle() {
    std::vector<pollfd> fds;
    bool listening = held() < max_held;
    fds.push_back({listening ? listener_ : -1, POLLIN, 0});
    for (const Worker &w : workers_) fds.push_back({w.control, POLLIN, 0});
    for (const Pending &p : pending_) fds.push_back({p.fd, POLLIN, 0});
    auto wait = std::chrono::milliseconds(1000);
    auto now = clock::now();
    auto until = [&](clock::time_point t) {
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(t - now) + std::chrono::milliseconds(1));
    };
    for (const Pending &p : pending_) until(p.deadline);
    for (const Worker &w : workers_)
      if (w.state == State::handed || w.state == State::busy) until(limit_of(w));
    int r = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
    if (r < 0 && errno != EINTR) {
      perror("espeak-engine: poll");
      return;
    }
    // Workers and pending clients first, in the order of fds; the lists are
    // only shortened after their loops.
    size_t at = 1;
    std::vector<bool> ended(workers_.size(), false);
    for (size_t i = 0; i < workers_.size(); ++i, ++at)
      if (fds[at].revents != 0) ended[i] = !worker_spoke(workers_[i]);
    std::vector<bool> done(pending_.size(), false);
    for (size_t i = 0; i < pending_.size(); ++i, ++at)
      if (fds[at].revents != 0) done[i] = read_pending(pending_[i]);
    now = clock::now();
    for (size_t i = 0; i < pending_.size(); ++i)
      if (!done[i] && now >= pending_[i].deadline) {
        close(pending_[i].fd);
        done[i] = true;
      }
    drop_workers(ended);
    size_t k = 0;
    for (size_t i = 0; i < pending_.size(); ++i)
      if (!done[i]) {
        if (k != i) pending_[k] = std::move(pending_[i]);
        ++k;
      }
    pending_.resize(k);
    if (listening && (fds[0].revents & POLLIN) != 0) accept_clients();
  }

  // Also where the heirs announced meanwhile join the list, which must not
  // grow while it is being gone through.
  void drop_workers(const std::vector<bool> &ended) {
    size_t k = 0;
    for (size_t i = 0; i < workers_.size(); ++i)
      if (!ended[i]) {
        if (k != i) workers_[k] = std::move(workers_[i]);
        ++k;
      }
    workers_.resize(k);
    for (Worker &w : born_) workers_.push_back(std::move(w));
    born_.clear();
  }

  // A worker that is stopped or stuck is ended and replaced: one that has
  // not taken its hand-off in time gives its request to another worker,
  // one that has gone silent while serving leaves its client a reset.
  void reclaim() {
    auto now = clock::now();
    std::vector<bool> ended(workers_.size(), false);
    for (size_t i = 0; i < workers_.size(); ++i) {
      Worker &w = workers_[i];
      if ((w.state != State::handed && w.state != State::busy) || now < limit_of(w)) continue;
      fprintf(stderr, "%s: proces roboczy %d %s, zakonczony\n", program, static_cast<int>(w.pid),
              w.state == State::handed ? "nie przyjal zadania w ciagu sekundy" : "nie daje znaku zycia");
      kill(w.pid, SIGKILL);
      // Once it is dead, whatever it said is in its socket: a worker that
      // took the request may have begun the speech, and only one that did
      // not may have it given to another.  It may be a heir whose parent
      // still serves, so no child of this process: its death is the end of
      // its control socket, which no other process holds.
      wait_for_end(w.control);
      read_signals(w);
      finish(w);
      ended[i] = true;
    }
    drop_workers(ended);
  }

  static void wait_for_end(int control) {
    auto until = clock::now() + std::chrono::seconds(2);
    pollfd p = {control, POLLIN, 0};
    while (clock::now() < until) {
      p.revents = 0;
      if (poll(&p, 1, 50) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    }
  }

  // Reads what the worker has said; false when its socket has ended.
  bool read_signals(Worker &w) {
    for (;;) {
      char m[1 + sizeof(pid_t)] = {};
      int heir_control = -1;
      bool truncated = false;
      ssize_t n = standin::recv_with_fd(w.control, m, sizeof m, &heir_control, &truncated, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n < 1) return false;
      if (m[0] == taken_signal && w.state == State::handed) {
        close(w.request->fd);
        w.request.reset();
        w.state = State::busy;
        w.since = clock::now();
        if (heir_control >= 0 && n == sizeof m) {
          pid_t pid;
          std::memcpy(&pid, m + 1, sizeof pid);
          born_.push_back({pid, heir_control, State::starting, clock::now(), std::nullopt});
          heir_control = -1;
        }
      } else if (m[0] == ready_signal && w.state == State::starting) {
        w.state = State::ready;
        failed_starts_ = 0;
      } else if (m[0] == alive_signal && w.state == State::busy) {
        w.since = clock::now();
      }
      if (heir_control >= 0) close(heir_control);
    }
  }

  // After the worker has ended: a request it never took goes back to the
  // head of the queue, and its control socket is closed.
  void finish(Worker &w) {
    if (w.request) {
      queue_.push_front(std::move(*w.request));
      w.request.reset();
    }
    close(w.control);
    if (w.state == State::busy || w.state == State::handed) last_ = clock::now();
    else if (w.state == State::starting) ++failed_starts_;
  }

  // False when the worker has ended.  Its exit takes a millisecond or two
  // after its socket has closed (its memory is given back); the server does
  // not wait for that, or it would serve one request per exit at best.
  bool worker_spoke(Worker &w) {
    if (read_signals(w)) return true;
    finish(w);
    return false;
  }

  // Any child that has ended: workers, and heirs that came to this process
  // when the worker that forked them ended.
  static void reap_ended() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // True when the connection leaves the pending list (queued or closed).
  bool read_pending(Pending &p) {
    char buf[8192];
    ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (n < 0 || (n == 0 && p.bytes.empty())) {
      close(p.fd);
      return true;
    }
    size_t old = p.bytes.size();
    p.bytes.append(buf, static_cast<size_t>(n));
    size_t lf = p.bytes.find('\n', old);
    size_t text = lf != std::string::npos ? lf : p.bytes.size();
    if (text > max_line) {
      fprintf(stderr, "%s: wiersz dluzszy niz %zu bajtow, polaczenie zamkniete\n", program, max_line);
      close(p.fd);
      return true;
    }
    // An unterminated last line is still spoken.
    if (lf == std::string::npos && n > 0) return false;
    p.bytes.resize(text);
    if (!p.bytes.empty() && p.bytes.back() == '\r') p.bytes.pop_back();
    // A NUL is no end of the text: as a blank, the rest is still spoken.
    std::replace(p.bytes.begin(), p.bytes.end(), '\0', ' ');
    queue_.push_back({p.fd, std::move(p.bytes)});
    return true;
  }

  void accept_clients() {
    while (held() < max_held) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      reset_on_close(fd);
      last_ = clock::now();
      if (!standin::peer_allowed(program, fd, o_.any_user)) {
        close(fd);
        continue;
      }
      Pending p{fd, last_ + std::chrono::seconds(o_.firstline), {}};
      // The line often comes with the connect: taking it now saves a round
      // of the loop for every request.
      if (!read_pending(p)) pending_.push_back(std::move(p));
    }
  }

  int listener_;
  PoolOptions o_;
  std::vector<Worker> workers_;
  std::vector<Pending> pending_;
  std::deque<Request> queue_;
  std::vector<Worker> born_;  // heirs announced, joining workers_ after the loop
  clock::time_point last_ = clock::now();
  int failed_starts_ = 0;
};

}  // namespace

void serve(int listener, const PoolOptions &options) {
  // Accepting goes on until the queue is empty, which must not block.
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  warm_up();
  Pool(listener, options).run();
}

}  // namespace engine
