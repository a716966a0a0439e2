// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The native exchange of the library against bare loopback TCP moving the
// same bytes: per sentence (connect, line, reply, close) and bulk receive.
// Compare the side-by-side pairs; the ratio is the figure that matters.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "native.h"
#include "orvanta.h"

namespace {

// Runs two clients against a loopback server on a thread of the same process and times whole
// exchanges. ReplyServer takes one connection at a time, reads a line, sends a fixed number of
// bytes and closes. run_native goes through orvanta::native_wave, run_bare through bare_exchange,
// and both check the reply length. Each benchmark has a server of its own, built before the timed
// loop and joined after it.
constexpr size_t sentence_bytes = 22050 * 3 * 2;        // a 3-second sentence
constexpr size_t ten_minutes_bytes = 22050 * 600 * 2;   // the long response

// Answers every connection with `reply` bytes after reading the line.
class ReplyServer {
 public:
  explicit ReplyServer(size_t reply) : reply_(reply, '\x11') {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 from the zeroed address lets the kernel choose a free one; getsockname then reads it
    // back for addr_.
    bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(listener_, 128);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
    addr_ = a;
    // Started last, since run() needs the listening socket.
    thread_ = std::thread([this] { run(); });
  }
  ~ReplyServer() {
    // run() sees the flag within one 100 ms poll once it is idle; joining before close keeps the
    // thread off a closed descriptor.
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  const sockaddr_in &addr() const { return addr_; }

 private:
  void run() {
    char line[4096];
    while (!stop_) {
      pollfd p = {listener_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      size_t got = 0;
      // got == 0 guards line[got - 1]. A full buffer makes the recv length 0, which returns 0 and
      // ends the loop.
      while (got == 0 || line[got - 1] != '\n') {
        ssize_t n = recv(fd, line + got, sizeof line - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      size_t done = 0;
      while (done < reply_.size()) {
        ssize_t n = send(fd, reply_.data() + done, reply_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // The close marks the end of the reply: bare_exchange reads until recv returns 0.
      close(fd);
    }
  }
  std::string reply_;
  int listener_;
  sockaddr_in addr_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// \xf1 is a single ISO-8859-2 byte; the space after it ends the hex escape.
const char text[] = "Dzie\xf1 dobry, to jest zdanie do przeczytania.";

OrvaHandle handle_for(const ReplyServer &server) {
  OrvaHandle h{};
  h.mode = MODE_NATIVE;
  h.timeout = 1000;
  h.nativeAddr = server.addr();
  // The port is in host order here, while nativeAddr keeps network order.
  h.nativePort = ntohs(server.addr().sin_port);
  return h;
}

// The plainest client: blocking connect, one send, recv into a buffer made
// once for the whole run, close.
size_t bare_exchange(const sockaddr_in &addr, std::vector<char> &buf) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
  std::string line = std::string(text) + "\n";
  send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  size_t got = 0;
  for (;;) {
    // Keeps room for a full 8192-byte recv. A 132300-byte reply grows the buffer to 196608 in the
    // first exchange, and later ones reuse it.
    if (buf.size() - got < 8192) buf.resize(buf.size() + 65536);
    ssize_t n = recv(fd, buf.data() + got, 8192, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got;
}

void run_native(benchmark::State &state, size_t bytes) {
  ReplyServer server(bytes);
  OrvaHandle h = handle_for(server);
  for (auto _ : state) {
    int32_t count = 0;
    int16_t *s = orvanta::native_wave(&h, text, &count, nullptr);
    // Samples are 16-bit, so 132300 bytes must come back as 66150.
    if (s == nullptr || static_cast<size_t>(count) != bytes / 2) state.SkipWithError("short reply");
    benchmark::DoNotOptimize(s);
    // The result is the caller's to free, and this falls inside the timed loop.
    free(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void run_bare(benchmark::State &state, size_t bytes) {
  ReplyServer server(bytes);
  std::vector<char> buf;
  for (auto _ : state) {
    if (bare_exchange(server.addr(), buf) != bytes) state.SkipWithError("short reply");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_SentenceNative(benchmark::State &state) { run_native(state, sentence_bytes); }
void BM_SentenceBareTcp(benchmark::State &state) { run_bare(state, sentence_bytes); }
void BM_TenMinutesNativeReceive(benchmark::State &state) { run_native(state, ten_minutes_bytes); }
void BM_TenMinutesBareRecv(benchmark::State &state) { run_bare(state, ten_minutes_bytes); }

}  // namespace

// Wall time, because the server's work and the waiting on the socket are not in this thread's CPU
// time.
BENCHMARK(BM_SentenceBareTcp)->UseRealTime();
BENCHMARK(BM_SentenceNative)->UseRealTime();
BENCHMARK(BM_TenMinutesBareRecv)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenMinutesNativeReceive)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
