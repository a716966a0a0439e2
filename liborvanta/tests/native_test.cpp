// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The native exchange and the respawn of the engine client, against loopback
// servers and fake engine clients written as shell scripts.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "native.h"
#include "owned.h"

using namespace orvanta;
using testnet::ms_since;
using Clock = std::chrono::steady_clock;

namespace {

using Text = CText;
using Samples = Owned<int16_t>;

std::string strerror_of(int e) { return strerror(e); }

class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvanta-native-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    handle_.mode = MODE_NATIVE;
    handle_.frequency = 22050;
    handle_.timeout = 200;
  }
  void TearDown() override {
    if (handle_.pid > 0) {
      kill(handle_.pid, SIGKILL);
      waitpid(handle_.pid, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  void point_at(int port) {
    handle_.nativeAddr = testnet::loopback(port);
    handle_.nativePort = port;
  }
  // A fake engine client: records its argument vector, then runs body.
  std::string script(const char *name, const char *body) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << dir_ << "/args'\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string recorded_args() {
    std::ifstream in(dir_ + "/args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void respawn_with(const std::string &program) {
    program_ = program;
    voice_ = dir_ + "/voice";
    handle_.respawn = 1;
    handle_.ivonacl = program_.data();
    handle_.voice = voice_.data();
  }

  std::string dir_;
  std::string program_, voice_;
  OrvaHandle handle_{};
};

// The engine's reply goes back byte for byte; a short one in a block of its
// own size, so a caller that keeps many of them holds no more than their
// samples.
TEST_F(NativeTest, SampleCountIsHalfTheBytesReceived) {
  struct Row {
    size_t bytes;
    int32_t samples;
  } rows[] = {{10, 5}, {2, 1}, {100000, 50000}, {200000, 100000}, {3000000, 1500000}};
  for (const Row &row : rows) {
    std::string reply(row.bytes, '\0');
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i * 7);
    testnet::Server server([&](int c) {
      testnet::read_request(c);
      testnet::send_bytes(c, reply);
      return true;
    });
    point_at(server.port());
    int32_t count = -1;
    char *err = nullptr;
    Samples s(native_wave(&handle_, "dzień dobry", &count, &err));
    ASSERT_NE(s, nullptr) << (err ? err : "");
    EXPECT_EQ(count, row.samples) << row.bytes << " bytes";
    EXPECT_EQ(memcmp(s.get(), reply.data(), row.bytes), 0) << row.bytes << " bytes";
    EXPECT_GE(malloc_usable_size(s.get()), row.bytes);
    if (row.bytes <= 100000) {
      EXPECT_LT(malloc_usable_size(s.get()), row.bytes + 8192) << row.bytes << " bytes";
    }
  }
}

// Inner line breaks become blanks: the engine would stop at the first one.
TEST_F(NativeTest, RequestIsTheTextOnOneLine) {
  struct Row { const char *text; const char *sent; } rows[] = {
      {"ala ma kota", "ala ma kota\n"}, {"ala\n", "ala\n"}, {"", "\n"}, {"\xb1\xea\n\n", "\xb1\xea \n"},
      {"ala\r\nma\rkota\nteraz", "ala  ma kota teraz\n"}, {"\n", "\n"}};
  for (const Row &row : rows) {
    std::string got;
    testnet::Server server([&](int c) {
      got = testnet::read_request(c, 100);
      testnet::send_bytes(c, "ab");
      return true;
    });
    point_at(server.port());
    int32_t count = 0;
    Samples s(native_wave(&handle_, row.text, &count, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(got, row.sent) << "text \"" << row.text << "\"";
  }
}

TEST_F(NativeTest, ServerClosingWithoutDataIsAnError) {
  testnet::Server server([](int c) {
    testnet::read_request(c);
    return true;
  });
  point_at(server.port());
  int32_t count = -7;
  char *err = nullptr;
  EXPECT_EQ(native_wave(&handle_, "x", &count, &err), nullptr);
  Text e(err);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e.get(), strerror_of(ENODATA));
  EXPECT_EQ(count, -7);
}

// Only the engine's orderly close after an even number of bytes ends the
// speech: a reset after some samples (the engine's sign that it did not
// finish), or an odd byte count, is a failure that says the reply was cut,
// not cut audio handed out as whole.
TEST_F(NativeTest, CutRepliesAreFailures) {
  struct Row {
    const char *title;
    size_t bytes;
    bool reset;
    const char *message;
  } rows[] = {
      {"reset after 1000 bytes", 1000, true, "Odpowiedź serwera urwana: połączenie zerwane po 1000 bajtach"},
      {"reset after an odd byte", 1001, true, "Odpowiedź serwera urwana: połączenie zerwane po 1001 bajtach"},
      {"odd byte count", 11, false, "Odpowiedź serwera urwana: nieparzysta liczba bajtów próbek (11)"},
      {"one byte", 1, false, "Odpowiedź serwera urwana: nieparzysta liczba bajtów próbek (1)"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.title);
    testnet::Server server([&](int c) {
      testnet::read_request(c);
      testnet::send_bytes(c, std::string(row.bytes, 'x'));
      if (!row.reset) return true;
      usleep(100000);  // the client has read the data and waits for more
      testnet::reset_close(c);
      return false;
    });
    point_at(server.port());
    int32_t count = -7;
    char *err = nullptr;
    Samples s(native_wave(&handle_, "x", &count, &err));
    Text e(err);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(std::string(e ? e.get() : ""), row.message);
    EXPECT_EQ(count, -7);
  }
}

// A count beyond what an int32_t holds must fail, not wrap; the limit is a
// parameter so the test need not send 4 GiB.
TEST_F(NativeTest, ResponseBeyondTheLimitFailsWithOverflow) {
  EXPECT_EQ(native_max_bytes / 2, size_t{INT32_MAX});
  struct Row { size_t bytes; bool ok; } rows[] = {{100000, true}, {100001, false}, {400000, false}};
  for (const Row &row : rows) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::thread writer([&] {
      testnet::send_bytes(sv[1], std::string(row.bytes, 'z'));
      close(sv[1]);
    });
    int32_t count = -1;
    char *err = nullptr;
    Samples s(receive_samples(sv[0], 100000, -1, &count, &err));
    writer.join();
    Text e(err);
    EXPECT_EQ(s != nullptr, row.ok) << row.bytes;
    if (row.ok) EXPECT_EQ(count, 50000);
    else EXPECT_EQ(std::string(e ? e.get() : ""), strerror_of(EOVERFLOW));
  }
}

TEST_F(NativeTest, RefusedWithoutRespawnFailsAtOnce) {
  point_at(testnet::free_port());
  auto t0 = Clock::now();
  char *err = nullptr;
  EXPECT_EQ(native_send(&handle_, "x", &err), -1);
  Text e(err);
  EXPECT_LT(ms_since(t0), 500);  // no respawn sleep of 1 s
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e.get(), strerror_of(ECONNREFUSED));
  EXPECT_EQ(handle_.pid, 0);
}

TEST_F(NativeTest, ConnectedDescriptorIsBlocking) {
  testnet::Server server([](int) { return true; });
  point_at(server.port());
  int fd = native_connect(&handle_, nullptr);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

// True once pid has ended (gone, or a zombie waiting for whoever reaps it),
// waiting up to 3 s.
bool ended(pid_t pid) {
  for (int i = 0; i < 60; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 1, 3, " Z ") == 0)) return true;
    usleep(50000);
  }
  return false;
}

// One client that never listens gets the whole patience of five seconds and
// stays recorded; the next failed connect kills it before starting the next
// client, which exits at once and is noticed at once.
TEST_F(NativeTest, RespawnStartsTheClientRetriesAndKillsAHangingOne) {
  point_at(testnet::free_port());
  respawn_with(script("hang", "exec sleep 30"));
  auto t0 = Clock::now();
  char *err = nullptr;
  EXPECT_EQ(native_connect(&handle_, &err), -1);
  double ms = ms_since(t0);
  Text e(err);
  EXPECT_GE(ms, 5000);
  EXPECT_LT(ms, 7000);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e.get(), strerror_of(ECONNREFUSED));
  EXPECT_EQ(recorded_args(), program_ + "\n-d\n--port\n" + std::to_string(handle_.nativePort) + "\n-l\n" +
                                 voice_ + "\n--vol\n99\n");
  pid_t hanging = handle_.pid;
  ASSERT_GT(hanging, 0);
  EXPECT_EQ(kill(hanging, 0), 0);  // still running

  respawn_with(script("quit", "exit 3"));
  t0 = Clock::now();
  err = nullptr;
  EXPECT_EQ(native_connect(&handle_, &err), -1);
  ms = ms_since(t0);
  e.reset(err);
  EXPECT_LT(ms, 2500);
  EXPECT_EQ(handle_.pid, 0);
  EXPECT_TRUE(ended(hanging));  // killed
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e.get(), strerror_of(ECONNREFUSED));
}

// A recorded pid that is no longer the client we started may belong to
// anyone by now.
TEST_F(NativeTest, RespawnNeverSignalsAPidThatIsNotOurChild) {
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t middle = fork();
  if (middle == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execl("/bin/sleep", "sleep", "20", static_cast<char *>(nullptr));
      _exit(1);
    }
    (void)!write(pipefd[1], &grandchild, sizeof grandchild);
    _exit(0);
  }
  pid_t stranger = 0;
  ASSERT_EQ(read(pipefd[0], &stranger, sizeof stranger), static_cast<ssize_t>(sizeof stranger));
  waitpid(middle, nullptr, 0);
  close(pipefd[0]);
  close(pipefd[1]);

  point_at(testnet::free_port());
  respawn_with(script("quit", "exit 3"));
  handle_.pid = stranger;
  EXPECT_EQ(native_connect(&handle_, nullptr), -1);
  EXPECT_EQ(kill(stranger, 0), 0) << "a process that is not ours was signalled";
  EXPECT_EQ(handle_.pid, 0);
  kill(stranger, SIGKILL);
}

// The respawned client is the server: once it listens, the exchange goes on.
TEST_F(NativeTest, RespawnedClientThatListensServesTheRequest) {
  // The fake client cannot listen itself, so the test listens for it once
  // the client has been started; the first connect is refused.
  int port = testnet::free_port();
  point_at(port);
  respawn_with(script("late", "exec sleep 30"));
  std::thread late = testnet::listen_later(port, 300, "0123");
  auto t0 = Clock::now();
  int32_t count = 0;
  Samples s(native_wave(&handle_, "x", &count, nullptr));
  late.join();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_LT(ms_since(t0), 2500);  // reached once it listens
  EXPECT_GT(handle_.pid, 0);      // recorded; TearDown ends it
}

}  // namespace
