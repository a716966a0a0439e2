// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// connect_timeout, orva_ConnectFile and the socket stream against loopback servers.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "net.h"
#include "orvanta.h"

using namespace orvanta;
using testnet::ms_since;
using Clock = std::chrono::steady_clock;

namespace {

// A listener whose accept queue is full: further SYNs are dropped, so a
// connect to it neither succeeds nor fails until the client gives up.
class FullListener {
 public:
  FullListener() {
    listener_ = testnet::listen_loopback(0, &port_);
    for (int i = 0; i < 8; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a = addr();
      connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
      fillers_.push_back(fd);
      pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 100) == 0) return;  // this one hangs: the queue is full
    }
  }
  ~FullListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  sockaddr_in addr() const { return testnet::loopback(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

int connect_to(const sockaddr_in &a, int budget, int extra_flags = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (extra_flags) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | extra_flags);
  int r = connect_timeout(fd, &a, budget);
  int saved = errno;
  close(fd);
  errno = saved;
  return r;
}

}  // namespace

TEST(ConnectTimeout, RestoresTheDescriptorsPreviousMode) {
  testnet::Server server([](int) { return true; }, 2);
  for (int initial : {0, O_NONBLOCK}) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | initial);
    sockaddr_in a = server.addr();
    ASSERT_EQ(connect_timeout(fd, &a, 1000), 0) << strerror(errno);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, initial);
    close(fd);
  }
}

TEST(ConnectTimeout, RefusedFailsAtOnceWithTheConnectionsError) {
  auto t0 = Clock::now();
  EXPECT_EQ(connect_to(testnet::loopback(testnet::free_port()), 5000), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_LT(ms_since(t0), 500);  // far below the first respawn sleep or any budget
}

// The waits double from 1 ms while the budget is not below zero.
TEST(ConnectTimeout, ListenerThatNeverAcceptsRunsTheBudgetOut) {
  FullListener full;
  struct Row { int budget; double waited; } rows[] = {{200, 255}, {1000, 1023}};
  for (const Row &row : rows) {
    auto t0 = Clock::now();
    EXPECT_EQ(connect_to(full.addr(), row.budget), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    double ms = ms_since(t0);
    EXPECT_GE(ms, row.waited) << "budget " << row.budget;
    EXPECT_LT(ms, row.waited + 400) << "budget " << row.budget;
  }
}

// select's descriptor sets end at 1024; the waits must not care.
TEST(ConnectTimeout, WorksWithMoreThan1024DescriptorsOpen) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_max < 1200) GTEST_SKIP() << "descriptor limit " << lim.rlim_max << " too low";
  rlimit raised = lim;
  raised.rlim_cur = std::max<rlim_t>(lim.rlim_cur, 1200);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  std::vector<int> held;
  while (held.empty() || held.back() < 1100) held.push_back(dup(0));

  FullListener full;
  auto t0 = Clock::now();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GT(fd, 1024);
  sockaddr_in a = full.addr();
  EXPECT_EQ(connect_timeout(fd, &a, 200), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(ms_since(t0), 255);
  close(fd);

  testnet::Server server([](int c) {
    testnet::send_bytes(c, testnet::read_request(c));
    return true;
  });
  a = server.addr();
  FILE *f = orva_ConnectFile(&a, 1000);
  ASSERT_NE(f, nullptr);  // its socket is above 1024 too: every lower one is held
  fputs("echo\n", f);
  fflush(f);
  char line[16] = {};
  EXPECT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "echo\n");
  fclose(f);

  for (int h : held) close(h);
  setrlimit(RLIMIT_NOFILE, &lim);
}

TEST(ConnectFile, IsAReadWriteStreamWhoseCloseEndsTheConnection) {
  std::atomic<bool> saw_end{false};
  testnet::Server server([&](int c) {
    std::string got = testnet::read_request(c);
    testnet::send_bytes(c, "OK " + got);
    char b;
    pollfd p = {c, POLLIN, 0};
    saw_end = poll(&p, 1, 3000) == 1 && recv(c, &b, 1, 0) == 0;
    return true;
  });
  sockaddr_in a = server.addr();
  FILE *f = orva_ConnectFile(&a, 1000);
  ASSERT_NE(f, nullptr);
  fprintf(f, "GET %d\n", 7);
  fflush(f);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "OK GET 7\n");
  fclose(f);
  for (int i = 0; i < 300 && !saw_end; ++i) usleep(10000);
  EXPECT_TRUE(saw_end);
}

TEST(ConnectFile, RefusedGivesNoStreamAndTheError) {
  sockaddr_in a = testnet::loopback(testnet::free_port());
  errno = 0;
  EXPECT_EQ(orva_ConnectFile(&a, 1000), nullptr);
  EXPECT_EQ(errno, ECONNREFUSED);
}

// Writing to a peer that reset the connection must not raise SIGPIPE in the
// host: with the default action the test process would simply die here.
TEST(SocketStream, WritesToAVanishedPeerDoNotRaiseSigpipe) {
  auto old = signal(SIGPIPE, SIG_DFL);
  // The reset waits a little, so that it cannot overtake the connect itself.
  testnet::Server server([](int c) {
    usleep(50000);
    testnet::reset_close(c);
    return false;
  });
  sockaddr_in a = server.addr();
  FILE *f = orva_ConnectFile(&a, 1000);
  ASSERT_NE(f, nullptr);
  usleep(150000);
  int failed = 0;
  for (int i = 0; i < 3; ++i) {
    fputs("still there?\n", f);
    if (fflush(f) == EOF) ++failed;
    usleep(20000);
  }
  EXPECT_GT(failed, 0);
  fclose(f);
  signal(SIGPIPE, old);
}
