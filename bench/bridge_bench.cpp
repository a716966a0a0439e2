// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in bridge as its clients meet it: sentences in the stream
// dialect from one client and from four at once, with the worker pool
// against the same bridge with one worker (the syntheses in turn, as the
// bridge made them before it had a pool).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

const char sentence[] = "speakMe Ala ma kota, a kot ma Alę, i to jest cała historia tego domu.\n";

// The real program on a port of its own choice, ended by its pid.
class BridgeProcess {
 public:
  explicit BridgeProcess(int workers) {
    int out[2];
    if (pipe(out) != 0) return;
    std::string w = std::to_string(workers);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(BRIDGE_BINARY, BRIDGE_BINARY, "--port", "0", "--idle", "60", "--workers", w.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buf[32] = {};
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 10000) == 1 && read(out[0], buf, sizeof buf - 1) > 0) port_ = std::atoi(buf);
    close(out[0]);
  }
  ~BridgeProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// One connection in the stream dialect.
class Session {
 public:
  explicit Session(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ask("outFile pipe\n").rfind("200", 0) == 0;
  }
  ~Session() { close(fd_); }
  // The WAV's length, 0 when none came.
  size_t speak() {
    std::string head = ask(sentence);
    if (head.rfind("200:wav:", 0) != 0) return 0;
    size_t length = std::stoul(head.substr(8));
    size_t got = std::min(pending_.size(), length);
    pending_.erase(0, got);
    while (got < length) {
      ssize_t r = recv(fd_, buffer_.data(), std::min(buffer_.size(), length - got), 0);
      if (r <= 0) return 0;
      got += static_cast<size_t>(r);
    }
    return length;
  }
  bool ok() const { return ok_; }

 private:
  std::string ask(const std::string &line) {
    send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    for (;;) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string head = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return head;
      }
      ssize_t r = recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (r <= 0) return "";
      pending_.append(buffer_.data(), static_cast<size_t>(r));
    }
  }
  int fd_ = -1;
  bool ok_ = false;
  std::string pending_;
  std::vector<char> buffer_ = std::vector<char>(65536);
};

// `clients` connections at once, each speaking 8 sentences in a row.
void sentences_at_once(benchmark::State &state, int workers) {
  BridgeProcess bridge(workers);
  int clients = static_cast<int>(state.range(0));
  {
    Session warm(bridge.port());
    if (!warm.ok() || warm.speak() == 0) state.SkipWithError("the bridge did not speak");
  }
  for (auto _ : state) {
    std::vector<std::thread> t;
    for (int c = 0; c < clients; ++c)
      t.emplace_back([&] {
        Session s(bridge.port());
        for (int i = 0; i < 8; ++i) s.speak();
      });
    for (auto &x : t) x.join();
  }
  state.SetItemsProcessed(state.iterations() * clients * 8);
}

void BM_BridgeSentences_OneWorker(benchmark::State &state) { sentences_at_once(state, 1); }
void BM_BridgeSentences_FourWorkers(benchmark::State &state) { sentences_at_once(state, 4); }

}  // namespace

BENCHMARK(BM_BridgeSentences_OneWorker)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeSentences_FourWorkers)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
