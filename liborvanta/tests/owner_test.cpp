// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// On a machine shared by several users, a server on 127.0.0.0/8 whose
// listening socket belongs to another user is refused: it would receive this
// user's text and answer with its own speech.  The other user's server is a
// child of the test that drops to the user "nobody", so the test needs root.
#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "owned.h"
#include "scratch_dir.h"

namespace {

// A server of the user nobody on 127.0.0.1: each connection gets the reply
// after its first line.  Ended by its pid when this goes away; it also ends
// by itself after 10 s.
class ForeignServer {
 public:
  explicit ForeignServer(std::string reply) {
    int p[2];
    if (pipe(p) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(p[0]);
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      int port = 0;
      int fd = testnet::listen_loopback(8, &port);
      (void)!write(p[1], &port, sizeof port);
      close(p[1]);
      for (int i = 0; i < 8; ++i) {
        pollfd w = {fd, POLLIN, 0};
        if (poll(&w, 1, 10000) <= 0) break;
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) break;
        testnet::read_request(c);
        testnet::send_bytes(c, reply);
        close(c);
      }
      _exit(0);
    }
    close(p[1]);
    if (pid_ > 0 && read(p[0], &port_, sizeof port_) != static_cast<ssize_t>(sizeof port_)) port_ = 0;
    close(p[0]);
  }
  ~ForeignServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class Owner : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
  }
};

TEST_F(Owner, AnotherUsersEngineOrBridgeIsRefused) {
  {
    ForeignServer engine("0123");
    ASSERT_GT(engine.port(), 0);
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(engine.port()) + "\n");
    HandlePtr h(ORVA_open("ewa", nullptr));
    ASSERT_TRUE(h);
    char *err = nullptr;
    int32_t count = 0;
    Owned<int16_t> samples(ORVA_getWave(h.get(), const_cast<char *>("x"), &count, &err));
    CText owned(err);
    EXPECT_FALSE(samples);
    EXPECT_EQ(err != nullptr ? std::string(err) : "",
              "Serwer 127.0.0.1:" + std::to_string(engine.port()) + " należy do innego użytkownika");
  }
  {
    ForeignServer bridge("297:S:1:IVONA 2 Ewa:F:415:IVONA\n200 OK\n");
    ASSERT_GT(bridge.port(), 0);
    write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = \"IVONA 2 Ewa\"\nport = " +
               std::to_string(bridge.port()) + "\n");
    char *err = nullptr;
    HandlePtr h(ORVA_open("ewa", &err));
    CText owned(err);
    EXPECT_FALSE(h);
    EXPECT_EQ(err != nullptr ? std::string(err) : "",
              "Serwer 127.0.0.1:" + std::to_string(bridge.port()) + " należy do innego użytkownika");
  }
}

}  // namespace
