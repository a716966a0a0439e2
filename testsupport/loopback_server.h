// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Small loopback servers for the transport tests: each serves a bounded number
// of connections with a handler of the test's choosing and stops by itself.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testnet {

inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A listening socket on 127.0.0.1 with an ephemeral port.
inline int listen_loopback(int backlog, int *port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, backlog) != 0)
    return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// A port on which nothing listens (bound once, then released).
inline int free_port() {
  int port = 0;
  int fd = listen_loopback(1, &port);
  close(fd);
  return port;
}

// Bytes up to and including the first line feed, then whatever else arrives
// within linger_ms (so a test can see a second line feed that should not be there).
inline std::string read_request(int fd, int linger_ms = 0) {
  std::string got;
  char c[4096];
  int wait = 3000;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0) break;
    ssize_t n = recv(fd, c, sizeof c, 0);
    if (n <= 0) break;
    got.append(c, static_cast<size_t>(n));
    if (got.find('\n') != std::string::npos) {
      if (linger_ms == 0) break;
      wait = linger_ms;
    }
  }
  return got;
}

inline void send_bytes(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Closing with a zero linger sends a reset instead of an orderly end.
inline void reset_close(int fd) {
  linger l = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

class Server {
 public:
  // handler(fd) serves one accepted connection; the server closes fd after
  // it unless the handler returns false (it closed it itself).
  Server(std::function<bool(int)> handler, int connections = 1) {
    listener_ = listen_loopback(16, &port_);
    thread_ = std::thread([this, handler, connections] {
      for (int i = 0; i < connections && !stop_; ++i) {
        pollfd p = {listener_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;  // nobody came: stop by ourselves
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) break;
        if (handler(fd)) close(fd);
      }
    });
  }
  ~Server() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  int port() const { return port_; }
  sockaddr_in addr() const { return loopback(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Listens on port once, from after_ms on (as a server that a test has
// started would), and answers one request with reply; gives up after 8 s.
inline std::thread listen_later(int port, int after_ms, std::string reply) {
  return std::thread([port, after_ms, reply] {
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd, 4) == 0) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 8000) == 1) {
        int c = accept(fd, nullptr, nullptr);
        read_request(c);
        send_bytes(c, reply);
        close(c);
      }
    }
    close(fd);
  });
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace testnet
