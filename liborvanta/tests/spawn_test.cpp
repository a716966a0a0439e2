// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the library's child processes get from their host and leave behind:
// no descriptor above 2, no socket of the library's across an exec, no
// zombie of the host once they exit, and an engine that comes up quickly is
// reached without a fixed pause.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "loopback_server.h"
#include "owned.h"
#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testnet::ms_since;

std::string slurp(const std::filesystem::path &p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The descriptors in an `ls -l /proc/self/fd` listing, without the one ls
// opened to read the folder.
std::set<int> listed_fds(const std::string &listing) {
  std::set<int> fds;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    if (line.find("/fd", arrow) != std::string::npos && line.find("/proc/", arrow) != std::string::npos) continue;
    size_t start = line.rfind(' ', arrow - 1);
    fds.insert(std::atoi(line.c_str() + start + 1));
  }
  return fds;
}

// A zombie of this process is one whose parent is us; a child handed to
// init (or gone) is not.  Waits up to ms for pid to end.
bool zombie_of_ours_after(pid_t pid, int ms) {
  auto t0 = Clock::now();
  for (;;) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stat.empty()) return false;
    size_t paren = stat.rfind(')');
    char state = '?';
    int ppid = 0;
    std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid);
    if (state == 'Z') return ppid == getpid();
    if (ms_since(t0) > ms) {
      kill(pid, SIGKILL);  // still running: end it, the test has failed anyway
      ADD_FAILURE() << "process " << pid << " did not end";
      return false;
    }
    usleep(50000);
  }
}

class Spawn : public ScratchDir {
 protected:
  std::string script(const std::string &name, const std::string &body) {
    std::string path = (root_ / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  HandlePtr open_native(int port, const std::string &client) {
    write_conf("[ewa]\nmode = native\nfrequency = 22050\ntimeout = 200\nport = " + std::to_string(port) +
               "\nrespawn = yes\nivonacl = " + client + "\nvoice = " + (root_ / "voice").string() + "\n");
    char *err = nullptr;
    HandlePtr h(ORVA_open("ewa", &err));
    CText owned(err);
    EXPECT_TRUE(h) << (err != nullptr ? err : "");
    return h;
  }
  std::string listing() const { return (root_ / "fds").string(); }
};

// Descriptors the host holds (a pipe low down, another far above 1024) are
// not handed to the engine client nor to the bridge's shell; the library's
// own sockets are close-on-exec.
TEST_F(Spawn, ChildrenGetOnlyTheStandardDescriptors) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_max < 1600) GTEST_SKIP() << "descriptor limit " << lim.rlim_max << " too low";
  rlimit raised = lim;
  raised.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &raised);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(dup2(p[1], 1500), 1500);

  {
    HandlePtr h = open_native(testnet::free_port(), script("client", "exec ls -l /proc/self/fd > " + listing()));
    ASSERT_TRUE(h);
    EXPECT_EQ(ORVA_getWave(h.get(), const_cast<char *>("x"), nullptr, nullptr), nullptr);
    EXPECT_EQ(listed_fds(slurp(listing())), (std::set<int>{0, 1, 2})) << slurp(listing());
  }
  std::filesystem::remove(listing());
  {
    write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = x\ntimeout = 200\nport = " +
               std::to_string(testnet::free_port()) + "\nautospawn = yes\nspawndir = " + root_.string() +
               "\nspawncmd = exec ls -l /proc/self/fd > " + listing() + "\n");
    char *err = nullptr;
    HandlePtr h(ORVA_open("ewa", &err));
    CText owned(err);
    EXPECT_FALSE(h);
    EXPECT_EQ(err != nullptr ? std::string(err) : "", std::strerror(ECHILD));
    EXPECT_EQ(listed_fds(slurp(listing())), (std::set<int>{0, 1, 2})) << slurp(listing());
  }
  {
    testnet::Server server([](int fd) {
      testnet::read_request(fd);
      return true;
    });
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(server.port()) + "\n");
    HandlePtr h(ORVA_open("ewa", nullptr));
    ASSERT_TRUE(h);
    WaveHandler w = ORVA_initWave(h.get(), const_cast<char *>("x"), nullptr);
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(w));
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ORVA_freeWaveHandler(h.get(), w);
  }
  close(1500);
  close(p[0]);
  close(p[1]);
  setrlimit(RLIMIT_NOFILE, &lim);
}

// The recorded pid is the engine client itself; when it exits later, while
// the handle is idle or closed, it is no zombie of the host.  An engine that
// listens soon after its start is reached soon, not after a fixed second.
TEST_F(Spawn, StartedEngineLeavesNoZombieAndIsReachedEarly) {
  for (bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "handle closed" : "handle open");
    int port = testnet::free_port();
    HandlePtr h = open_native(port, script("client", "exec sleep 1"));
    ASSERT_TRUE(h);
    std::thread engine = testnet::listen_later(port, 100, "0123");
    int32_t count = 0;
    char *err = nullptr;
    auto t0 = Clock::now();
    Owned<int16_t> samples(ORVA_getWave(h.get(), const_cast<char *>("x"), &count, &err));
    double ms = ms_since(t0);
    CText owned(err);
    engine.join();
    ASSERT_TRUE(samples) << (err != nullptr ? err : "");
    EXPECT_EQ(count, 2);
    EXPECT_LT(ms, 900);  // the connect is tried early and often after the start
    pid_t client = h->pid;
    ASSERT_GT(client, 0);
    std::ifstream cmdline("/proc/" + std::to_string(client) + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    EXPECT_EQ(argv0, "sleep");  // the process that serves, not a helper around it
    if (close_first) h.reset();
    EXPECT_FALSE(zombie_of_ours_after(client, 5000));
  }
}

// A bridge shell still running when the open is done is not waited for by
// anyone; when it exits it must not stay a zombie of the host.
TEST_F(Spawn, StartedBridgeShellLeavesNoZombie) {
  using bridgetest::Peer;
  bridgetest::FakeBridge bridge(
      [](int i, Peer &peer) {
        std::string line;
        if (!peer.read_line(&line)) return;
        if (i == 0) {
          peer.drain(3000);  // silent: the library starts the bridge
          return;
        }
        peer.send("297:SAPI5:3:IVONA 2 Ewa:F:415:IVONA\n200 OK\n");
      },
      2);
  std::string pidfile = (root_ / "shell.pid").string();
  write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = \"IVONA 2 Ewa\"\nport = " +
             std::to_string(bridge.port()) + "\nautospawn = yes\nspawndir = " + root_.string() +
             "\nspawncmd = echo $$ > " + pidfile + "; exec sleep 2\n");
  char *err = nullptr;
  HandlePtr h(ORVA_open("ewa", &err));
  CText owned(err);
  ASSERT_TRUE(h) << (err != nullptr ? err : "");
  pid_t shell = static_cast<pid_t>(std::atol(bridgetest::text_once_written(pidfile).c_str()));
  ASSERT_GT(shell, 0);
  EXPECT_FALSE(zombie_of_ours_after(shell, 6000));
}

}  // namespace
