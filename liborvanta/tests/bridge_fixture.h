// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bridge-side helpers for the bridge-mode and bootstrap tests: a scripted
// line server on any loopback address and port, the espeak-bridge program
// run by pid, and WAV bytes made to measure.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bridgetest {

// One accepted connection of a FakeBridge, read line by line.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  // The next line without its line feed; false at the end or after ms of silence.
  bool read_line(std::string *line, int ms = 5000) {
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        *line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        lines.push_back(*line);
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      char chunk[4096];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  void send(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Waits until the client closes (or ms pass), reading and keeping what it sends.
  void drain(int ms = 5000) {
    std::string line;
    while (read_line(&line, ms)) {
    }
  }
  // The close that follows sends a reset, not an orderly end.
  void reset_on_close() {
    linger l = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  std::vector<std::string> lines;  // every line read so far

 private:
  int fd_;
  std::string buffer_;
};

// Serves up to `connections` connections on ip:port (0: an ephemeral port),
// each with handler(index, peer); stops by itself after 10 s without a client.
class FakeBridge {
 public:
  using Handler = std::function<void(int, Peer &)>;
  FakeBridge(Handler handler, int connections = 1, const char *ip = "127.0.0.1", int port = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_aton(ip, &a.sin_addr);
    socklen_t len = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, handler, connections] {
      for (int i = 0; i < connections && !stop_; ++i) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        Peer peer(fd);
        handler(i, peer);
        for (auto &l : peer.lines) received.push_back(l);
        close(fd);
        ++accepted;
      }
    });
  }
  ~FakeBridge() { stop(); }
  // Ends the server; afterwards accepted and received may be read.
  void stop() {
    stop_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  FakeBridge(const FakeBridge &) = delete;
  FakeBridge &operator=(const FakeBridge &) = delete;
  int port() const { return port_; }

  std::atomic<int> accepted{0};
  std::vector<std::string> received;  // lines of all connections, read after stop()

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Answers the five commands of a sentence with "200 OK" each.
inline void accept_commands(Peer &peer, int commands = 4) {
  std::string line;
  for (int i = 0; i < commands && peer.read_line(&line); ++i) peer.send("200 OK\n");
}

// A port on which nothing listens (bound once, then released).
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline void put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A WAV of the bridge's kind (16-bit mono PCM) whose "fmt " chunk holds
// fmt_size bytes.
inline std::string wav_bytes(uint32_t fmt_size, uint32_t rate, const std::vector<int16_t> &samples) {
  std::string w = "RIFF";
  put32(w, 0);
  w += "WAVEfmt ";
  put32(w, fmt_size);
  // PCM, one channel, the rate, its byte rate, 2-byte blocks, 16 bits.
  std::string fmt(std::max<uint32_t>(fmt_size, 16), '\0');
  fmt[0] = 1;
  fmt[2] = 1;
  std::memcpy(&fmt[4], &rate, 4);
  uint32_t byte_rate = rate * 2;
  std::memcpy(&fmt[8], &byte_rate, 4);
  fmt[12] = 2;
  fmt[14] = 16;
  fmt.resize(fmt_size);
  w += fmt;
  w += "data";
  put32(w, static_cast<uint32_t>(samples.size() * 2));
  w.append(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
  return w;
}

// The espeak-bridge program, ended by its pid when this goes away.
class BridgeProcess {
 public:
  // port 0: any free port, which the bridge prints.
  BridgeProcess(int port, std::vector<std::string> extra = {}) {
#ifdef ESPEAK_BRIDGE
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {ESPEAK_BRIDGE, "--port", std::to_string(port), "--idle", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    if (port == 0) {
      pollfd p{out[0], POLLIN, 0};
      char buf[32] = {};
      if (poll(&p, 1, 10000) == 1 && read(out[0], buf, sizeof buf - 1) > 0) port_ = std::atoi(buf);
    } else {
      port_ = port;
      wait_until_listening();
    }
    close(out[0]);
#else
    (void)port;
    (void)extra;
#endif
  }
  ~BridgeProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  BridgeProcess(const BridgeProcess &) = delete;
  BridgeProcess &operator=(const BridgeProcess &) = delete;
  int port() const { return port_; }
  bool running() const { return pid_ > 0 && port_ > 0; }

 private:
  void wait_until_listening() {
    for (int i = 0; i < 100; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(fd);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    port_ = 0;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

// The text of a file that a started shell command writes, once it has
// written a line; the library may be done with the command before that.
inline std::string text_once_written(const std::string &path, int ms = 5000) {
  std::string text;
  for (int waited = 0; waited <= ms; waited += 20) {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

// Ends a process whose pid a test's spawn command wrote into a file.
inline void kill_pids_in(const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    pid_t pid = static_cast<pid_t>(std::atol(text.c_str() + at));
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
}

}  // namespace bridgetest
