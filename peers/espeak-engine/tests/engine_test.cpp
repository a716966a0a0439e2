// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-engine as its users meet it: the voice file, the command line, the
// served protocol, and the library starting it when nobody answers.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <algorithm>

#include <fcntl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "engine.h"
#include "loopback_server.h"
#include "native.h"

using testnet::ms_since;
using Clock = std::chrono::steady_clock;

namespace {

struct Freer {
  void operator()(void *p) const { free(p); }
};
using Samples = std::unique_ptr<int16_t, Freer>;

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/espeak-engine-XXXXXX";
    path_ = mkdtemp(tmpl);
    setenv("HOME", path_.c_str(), 1);
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::string write(const std::string &name, const std::string &content) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p) << content;
    return p;
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Short idle time: an engine a test forgets ends by itself within seconds.
std::string test_voice(int rate = 165, int idle = 3) {
  return "voice = pl\nvariant = f2\nrate = " + std::to_string(rate) + "\npitch = 60\nsamplerate = 22050\nidle = " +
         std::to_string(idle) + "\n";
}

// The engine run as a child of the test, ended by the test by its pid.
class Engine {
 public:
  Engine(const TempDir &dir, std::vector<std::string> args) : err_(dir.path() + "/stderr"), out_(dir.path() + "/stdout") {
    pid_ = fork();
    if (pid_ == 0) {
      int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(e, 2);
      dup2(o, 1);
      std::vector<char *> argv = {const_cast<char *>(ENGINE_PATH)};
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ENGINE_PATH, argv.data());
      _exit(127);
    }
  }
  ~Engine() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status, or -1 when still running after ms.
  int wait_exit(int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }
  // The test's connects must not race the start of the program.
  bool wait_listening(int port) {
    for (int i = 0; i < 300; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = testnet::loopback(port);
      bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(fd);
      if (up) return true;
      usleep(10000);
    }
    return false;
  }
  std::string err() const { return slurp(err_); }
  std::string out() const { return slurp(out_); }
  pid_t pid() const { return pid_; }

 private:
  std::string err_, out_;
  pid_t pid_ = 0;
};

OrvaHandle native_handle(int port) {
  OrvaHandle h{};
  h.mode = MODE_NATIVE;
  h.frequency = 22050;
  h.timeout = 1000;
  h.nativeAddr = testnet::loopback(port);
  h.nativePort = port;
  return h;
}

std::vector<int16_t> speak(OrvaHandle *h, const char *iso2_text) {
  int32_t count = 0;
  char *err = nullptr;
  Samples s(orvanta::native_wave(h, iso2_text, &count, &err));
  EXPECT_NE(s, nullptr) << (err ? err : "");
  free(err);
  if (!s) return {};
  return std::vector<int16_t>(s.get(), s.get() + count);
}

int peak(const std::vector<int16_t> &v) {
  int p = 0;
  for (int16_t x : v) p = std::max(p, std::abs(static_cast<int>(x)));
  return p;
}

// "Dzień dobry, zażółć gęślą jaźń." in ISO-8859-2, as the library sends it.
const char polish[] = "Dzie\xf1 dobry, za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1.";

}  // namespace

TEST(VoiceFile, ShippedEwaIsAFemalePolishVoice) {
  engine::Voice v;
  std::string error;
  ASSERT_TRUE(engine::read_voice_file(EWA_PATH, &v, &error)) << error;
  EXPECT_EQ(v.voice, "pl");
  EXPECT_EQ(v.variant.substr(0, 1), "f");
  EXPECT_EQ(v.samplerate, 22050);
  EXPECT_GT(v.idle, 0);
}

TEST(VoiceFile, BadFilesAreReportedWithTheirLine) {
  TempDir dir;
  struct Row { const char *content; const char *message; } rows[] = {
      {"voice = pl\nrate = 500\n", "t:2: bledna wartosc '500' klucza 'rate'"},
      {"# c\n\ncolour = red\n", "t:3: nieznany klucz 'colour'"},
      {"rate 100\n", "t:1: oczekiwano 'klucz = wartosc'"},
      {"samplerate = 16000\n", "t:1: bledna wartosc '16000' klucza 'samplerate'"},
      {"pitch = 5x\n", "t:1: bledna wartosc '5x' klucza 'pitch'"},
      {"voice = pl;rm\n", "t:1: bledna wartosc 'pl;rm' klucza 'voice'"},
  };
  for (const Row &row : rows) {
    engine::Voice v;
    std::string error;
    EXPECT_FALSE(engine::read_voice_file(dir.write("t", row.content), &v, &error)) << row.content;
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
  }
  engine::Voice v;
  std::string error;
  EXPECT_FALSE(engine::read_voice_file(dir.path() + "/missing", &v, &error));
  EXPECT_NE(error.find(strerror(ENOENT)), std::string::npos) << error;
}

TEST(Iso2, PolishLettersBecomeUtf8) {
  EXPECT_EQ(engine::iso2_to_utf8("za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1"), "zażółć gęślą jaźń");
  EXPECT_EQ(engine::iso2_to_utf8("\xa3\xa1\xaf\xa6\xac\xc6\xca\xd1\xd3"), "ŁĄŻŚŹĆĘŃÓ");
  EXPECT_EQ(engine::iso2_to_utf8(""), "");
}

TEST(CommandLine, BadArgumentsGetTheUsageAndStatus2) {
  TempDir dir;
  std::vector<std::vector<std::string>> rows = {
      {"--bogus"}, {"-l"}, {}, {"--port", "x", "-l", EWA_PATH}, {"--port", "70000", "-l", EWA_PATH},
      {"--vol", "300", "-l", EWA_PATH}, {"-l", EWA_PATH, "extra"}};
  for (const auto &args : rows) {
    Engine e(dir, args);
    EXPECT_EQ(e.wait_exit(3000), 2) << testing::PrintToString(args);
    EXPECT_NE(e.err().find("uzycie: espeak-engine"), std::string::npos) << e.err();
  }
  Engine help(dir, {"--help"});
  EXPECT_EQ(help.wait_exit(3000), 0);
  for (const char *word : {"-d", "--port", "-l PLIK_GLOSU", "--vol", "idle", "samplerate", "ISO-8859-2"})
    EXPECT_NE(help.out().find(word), std::string::npos) << word;
}

TEST(CommandLine, UnusableVoiceFileOrPortEndsWithAMessage) {
  TempDir dir;
  {
    Engine e(dir, {"--port", std::to_string(testnet::free_port()), "-l", dir.write("v", "rate = fast\n")});
    EXPECT_EQ(e.wait_exit(3000), 1);
    EXPECT_NE(e.err().find("bledna wartosc 'fast' klucza 'rate'"), std::string::npos) << e.err();
  }
  int port = 0;
  int taken = testnet::listen_loopback(4, &port);
  Engine e(dir, {"--port", std::to_string(port), "-l", dir.write("v", test_voice())});
  EXPECT_EQ(e.wait_exit(3000), 1);
  EXPECT_NE(e.err().find("127.0.0.1:" + std::to_string(port)), std::string::npos) << e.err();
  close(taken);
}

// Clients at once each get the whole speech; a bad client harms nobody else;
// with no client for the idle time the server ends by itself.
TEST(Serving, ConcurrentClientsBadClientsAndTheIdleEnd) {
  TempDir dir;
  int port = testnet::free_port();
  Engine e(dir, {"--port", std::to_string(port), "-l", dir.write("v", test_voice(165, 2)), "--vol", "99"});
  ASSERT_TRUE(e.wait_listening(port));
  OrvaHandle h = native_handle(port);
  std::vector<int16_t> reference = speak(&h, polish);
  ASSERT_GT(reference.size(), 11025u);

  // Texts of different lengths show any mix-up or truncation; every request
  // starts from one synthesiser state, so each must match its text alone.
  std::vector<std::string> texts;
  std::vector<std::vector<int16_t>> alone;
  for (int k = 1; k <= 4; ++k) {
    std::string t;
    for (int i = 0; i < k; ++i) t += polish + std::string(" ");
    texts.push_back(t);
    alone.push_back(speak(&h, t.c_str()));
  }
  std::vector<std::vector<int16_t>> got(texts.size());
  std::vector<std::thread> clients;
  for (size_t k = 0; k < texts.size(); ++k)
    clients.emplace_back([&, k] {
      OrvaHandle mine = native_handle(port);
      got[k] = speak(&mine, texts[k].c_str());
    });
  for (auto &c : clients) c.join();
  for (size_t k = 0; k < texts.size(); ++k) {
    EXPECT_TRUE(got[k] == alone[k]) << "client " << k << ": " << got[k].size() << " vs " << alone[k].size();
    EXPECT_GT(peak(got[k]), 3000) << "client " << k;
  }
  EXPECT_GT(alone[1].size(), alone[0].size() * 3 / 2);

  // The line limit is exact: 65536 bytes before the line feed are spoken,
  // one more is refused with a clean close, even when the line feed comes in
  // the same piece.
  for (size_t text : {size_t{65536}, size_t{65537}}) {
    std::string line = "tak" + std::string(text - 3, ' ') + "\n";
    int32_t count = 0;
    Samples s(orvanta::native_wave(&h, line.c_str(), &count, nullptr));
    if (text == 65536) EXPECT_GT(count, 2000) << text;
    else EXPECT_EQ(s, nullptr) << text;
  }
  {  // a client that leaves mid-stream
    int fd = orvanta::native_send(&h, "Bardzo d\xb3ugie zdanie, kt\xf3re m\xf3wi si\xea d\xb3ugo i jeszcze d\xb3u\xbf" "ej.", nullptr);
    ASSERT_GE(fd, 0);
    char b[100];
    EXPECT_GT(recv(fd, b, sizeof b, MSG_WAITALL), 0);
    testnet::reset_close(fd);
  }
  EXPECT_TRUE(speak(&h, polish) == reference);
  EXPECT_NE(e.err().find("dluzszy niz 65536"), std::string::npos) << e.err();

  auto t0 = Clock::now();
  EXPECT_EQ(e.wait_exit(5000), 0) << e.err();
  EXPECT_GE(ms_since(t0), 1000);
}

// A client that never reads its speech, and one that trickles its line, are
// each dropped after the voice file's timeout: the server still ends when idle.
TEST(Serving, ClientsThatStallAreDroppedAndTheIdleEndStillComes) {
  TempDir dir;
  int port = testnet::free_port();
  Engine e(dir, {"--port", std::to_string(port), "-l", dir.write("v", test_voice(165, 1) + "timeout = 1\n")});
  ASSERT_TRUE(e.wait_listening(port));
  sockaddr_in a = testnet::loopback(port);
  int reader = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;  // a small window, so the speech backs up at once
  setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Ala ma kota, a kot ma Al\xea. ";
  testnet::send_bytes(reader, text + "\n");  // minutes of speech, never read
  int trickler = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(trickler, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  auto t0 = Clock::now();
  int status = -1;
  while (status < 0 && ms_since(t0) < 15000) {
    (void)send(trickler, "a", 1, MSG_NOSIGNAL);
    status = e.wait_exit(200);
  }
  EXPECT_EQ(status, 0) << e.err();
  close(reader);
  close(trickler);
}

TEST(Serving, TheVoiceFilesRateIsApplied) {
  TempDir dir;
  size_t count[2];
  int rates[2] = {100, 400};
  for (int i = 0; i < 2; ++i) {
    int port = testnet::free_port();
    Engine e(dir, {"--port", std::to_string(port), "-l", dir.write("v", test_voice(rates[i]))});
    ASSERT_TRUE(e.wait_listening(port));
    OrvaHandle h = native_handle(port);
    count[i] = speak(&h, polish).size();
  }
  EXPECT_GT(count[0], count[1] * 2) << count[0] << " vs " << count[1];
}

// A server of the test's own, ended by the test: `lines` are added to the
// test voice file.
struct Running {
  Running(const TempDir &dir, const std::string &lines, std::vector<std::string> extra = {})
      : port(testnet::free_port()), engine(dir, with_args(dir, lines, extra)) {}
  std::vector<std::string> with_args(const TempDir &dir, const std::string &lines, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--port", std::to_string(port), "-l", dir.write("v", test_voice(165, 20) + lines)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  int port;
  Engine engine;
};

// About 5000 words: over half an hour of speech, seconds of synthesis.
std::string long_text(int sentences = 834) {
  std::string t;
  for (int i = 0; i < sentences; ++i) t += "Ala ma kota, a kot ma Al\xea. ";
  return t;
}

// A client that closes or resets in the middle of a long request frees its
// worker at once: with a single worker, the next sentence does not wait for
// the seconds the rest of the long synthesis would take.
TEST(Serving, AnAbandonedRequestEndsAtOnce) {
  TempDir dir;
  Running r(dir, "workers = 1\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  const char short_text[] = "Dzie\xf1 dobry.";
  double usual = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    ASSERT_FALSE(speak(&h, short_text).empty());
    usual = std::min(usual, ms_since(t0));
  }
  for (bool reset : {false, true}) {
    int fd = orvanta::native_send(&h, long_text().c_str(), nullptr);
    ASSERT_GE(fd, 0);
    std::string some(100000, '\0');
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_EQ(recv(fd, some.data(), some.size(), MSG_WAITALL), static_cast<ssize_t>(some.size()));
    if (reset) testnet::reset_close(fd);
    else close(fd);
    auto t0 = Clock::now();
    EXPECT_FALSE(speak(&h, short_text).empty());
    EXPECT_LT(ms_since(t0), 1000) << (reset ? "reset" : "close") << "; alone it takes " << usual << " ms";
  }
}

// Four long requests at once are synthesised side by side: every client has
// its first samples before any of them has its last.
TEST(Serving, LongRequestsAtOnceOverlap) {
  TempDir dir;
  Running r(dir, "workers = 4\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  std::string text = long_text(80);
  std::vector<double> first(4), last(4);
  std::vector<size_t> bytes(4);
  auto t0 = Clock::now();
  std::vector<std::thread> clients;
  for (int k = 0; k < 4; ++k)
    clients.emplace_back([&, k] {
      OrvaHandle h = native_handle(r.port);
      int fd = orvanta::native_send(&h, text.c_str(), nullptr);
      if (fd < 0) return;
      char buf[65536];
      for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (bytes[k] == 0) first[k] = ms_since(t0);
        bytes[k] += static_cast<size_t>(n);
      }
      last[k] = ms_since(t0);
      close(fd);
    });
  for (auto &c : clients) c.join();
  for (int k = 0; k < 4; ++k) EXPECT_GT(bytes[k], 22050u * 2 * 60) << "client " << k;  // a minute of speech each
  EXPECT_LT(*std::max_element(first.begin(), first.end()), *std::min_element(last.begin(), last.end()));
}

// Connections that send nothing neither lock others out nor stay for ever;
// clients beyond the workers wait their turn and are not closed unheard.
TEST(Serving, SilentConnectionsLockNobodyOutAndExtraClientsWait) {
  TempDir dir;
  Running r(dir, "workers = 1\nfirstline = 1\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  std::vector<int16_t> reference = speak(&h, polish);
  ASSERT_FALSE(reference.empty());
  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = testnet::loopback(r.port);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    silent.push_back(fd);
  }
  EXPECT_TRUE(speak(&h, polish) == reference);

  std::vector<std::vector<int16_t>> got(3);
  std::vector<std::thread> clients;
  for (size_t k = 0; k < got.size(); ++k)
    clients.emplace_back([&, k] {
      OrvaHandle mine = native_handle(r.port);
      got[k] = speak(&mine, polish);
    });
  for (auto &c : clients) c.join();
  for (size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(got[k] == reference) << "client " << k;

  // More clients at once than the server holds: the rest wait in the accept
  // queue, and every one gets its speech.
  std::vector<int> many;
  for (int i = 0; i < 300; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = testnet::loopback(r.port);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    testnet::send_bytes(fd, "Tak.\n");
    many.push_back(fd);
  }
  size_t served = 0;
  for (int fd : many) {
    size_t bytes = 0;
    char buf[65536];
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) break;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      bytes += static_cast<size_t>(n);
    }
    served += bytes > 2000;
    close(fd);
  }
  EXPECT_EQ(served, many.size());

  for (int fd : silent) {  // each dropped after the first-line limit
    pollfd p = {fd, POLLIN, 0};
    char b;
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_LE(recv(fd, &b, 1, 0), 0);
    close(fd);
  }
}

// What the library makes of "Straße" and "©" carries engine markers; they
// shape the speech but are never read out, while a lone tilde is.
TEST(Serving, TildeMarkersAreNotReadAloud) {
  TempDir dir;
  Running r(dir, "");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  struct Row { const char *marked, *plain; } rows[] = {{"Stras~'e", "Strase"}, {" k~!opyrajt ", " kopyrajt "}};
  for (const Row &row : rows) {
    double marked = static_cast<double>(speak(&h, row.marked).size());
    double plain = static_cast<double>(speak(&h, row.plain).size());
    EXPECT_NEAR(marked, plain, plain * 0.05) << row.marked;
  }
  size_t with_tilde = speak(&h, "tak ~ nie").size();
  size_t without = speak(&h, "tak nie").size();
  EXPECT_GT(with_tilde, without + 22050 / 5) << "the word for ~ takes a fifth of a second at least";
}

// Only the user who runs the engine is served, unless --any-user is given.
TEST(Serving, OnlyItsOwnUserIsServedUnlessAnyUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the client runs as another user through setpriv --reuid";
  for (bool any : {false, true}) {
    TempDir dir;
    std::vector<std::string> extra;
    if (any) extra.push_back("--any-user");
    Running r(dir, "", extra);
    ASSERT_TRUE(r.engine.wait_listening(r.port));
    std::string cmd = "timeout 10 setpriv --reuid 65534 --regid 65534 --clear-groups bash -c "
                      "'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(r.port) +
                      " && printf \"Dzien dobry.\\n\" >&3 && cat <&3' 2>/dev/null | wc -c";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    long bytes = -1;
    EXPECT_EQ(fscanf(p, "%ld", &bytes), 1);
    pclose(p);
    if (any) {
      EXPECT_GT(bytes, 22050) << "served with --any-user";
    } else {
      EXPECT_EQ(bytes, 0) << "another user's client";
      EXPECT_NE(r.engine.err().find("uzytkownika '65534' odrzucone"), std::string::npos) << r.engine.err();
      OrvaHandle h = native_handle(r.port);
      EXPECT_FALSE(speak(&h, polish).empty()) << "its own user is still served";
    }
  }
}

// The library finds nobody on the port, starts the engine itself with its
// engine client command line, and gets Polish speech back.
TEST(Library, RespawnStartsTheEngineWhichSpeaks) {
  TempDir dir;
  std::string program = ENGINE_PATH;
  std::string voice = dir.write("ewa-test", test_voice());
  OrvaHandle h = native_handle(testnet::free_port());
  h.respawn = 1;
  h.ivonacl = program.data();
  h.voice = voice.data();

  std::vector<int16_t> s = speak(&h, polish);
  pid_t started = h.pid;
  ASSERT_GT(started, 0);
  EXPECT_GT(s.size(), 22050u / 2);  // more than half a second at the voice file's 22050 Hz
  EXPECT_GT(peak(s), 3000);
  size_t loud = 0;
  for (int16_t x : s) loud += std::abs(static_cast<int>(x)) > 500;
  EXPECT_GT(loud, s.size() / 10);

  // -d: its own session, standard input from /dev/null, and the process
  // that serves (the library hands it to init, so it is not our child).
  EXPECT_EQ(getsid(started), started);
  char link[256] = {};
  std::string fd0 = "/proc/" + std::to_string(started) + "/fd/0";
  EXPECT_GT(readlink(fd0.c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "/dev/null");
  // Once serving, it holds no pipe of the program that started it.
  char link2[256] = {};
  std::string fd2 = "/proc/" + std::to_string(started) + "/fd/2";
  EXPECT_GT(readlink(fd2.c_str(), link2, sizeof link2 - 1), 0);
  EXPECT_STREQ(link2, "/dev/null");

  // A second sentence reuses the running engine: no new start.
  EXPECT_FALSE(speak(&h, "Drugie zdanie.").empty());
  EXPECT_EQ(h.pid, started);

  kill(started, SIGKILL);
  EXPECT_EQ(waitpid(started, nullptr, 0), -1);
}

namespace {

// The processes whose parent is `parent`: the engine's workers.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = slurp("/proc/" + name + "/stat");
    size_t paren = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (paren != std::string::npos && sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == parent && state != 'Z')
      out.push_back(std::stoi(name));
  }
  return out;
}

// The engine's copies: its workers, the heirs they woke, and the heirs asleep
// under those.
std::vector<pid_t> descendants_of(pid_t root) {
  std::vector<pid_t> all = children_of(root);
  for (size_t k = 0; k < all.size(); ++k)
    for (pid_t c : children_of(all[k])) all.push_back(c);
  return all;
}

size_t zombies_of(pid_t parent) {
  size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = slurp("/proc/" + name + "/stat");
    size_t paren = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (paren != std::string::npos && sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == parent && state == 'Z')
      ++n;
  }
  return n;
}

// A worker serving a client holds a TCP connection; its other sockets (to
// the server, to its heir) are Unix ones.
bool serving_a_client(pid_t worker) {
  std::string tcp = slurp("/proc/" + std::to_string(worker) + "/net/tcp");
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(worker) + "/fd", ec)) {
    char link[256] = {};
    if (readlink(entry.path().c_str(), link, sizeof link - 1) <= 0) continue;
    std::string target = link;
    if (target.rfind("socket:[", 0) != 0) continue;
    std::string inode = " " + target.substr(8, target.size() - 9) + " ";
    if (tcp.find(inode) != std::string::npos) return true;
  }
  return false;
}

bool waits_until(const std::function<bool()> &done, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

// A request of the test's own bytes: everything the engine sent, and the
// error that ended the reading (0 for the engine's orderly close).
struct Reply {
  std::string bytes;
  int end_error = -1;
};

Reply raw_exchange(int port, const std::string &request, int read_every_ms = 0, int rcvbuf = 0) {
  Reply r;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a = testnet::loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return r;
  }
  testnet::send_bytes(fd, request);
  char buf[4096];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      r.end_error = n == 0 ? 0 : errno;
      break;
    }
    r.bytes.append(buf, static_cast<size_t>(n));
    if (read_every_ms > 0) usleep(read_every_ms * 1000);
  }
  close(fd);
  return r;
}

// A long request the client has begun to read: its worker is mid-reply.
int long_request_under_way(OrvaHandle *h) {
  int fd = orvanta::native_send(h, long_text().c_str(), nullptr);
  if (fd < 0) return -1;
  std::string some(100000, '\0');
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1 || recv(fd, some.data(), some.size(), MSG_WAITALL) != static_cast<ssize_t>(some.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// The rest of a reply through the library: its message, "" when it took the
// reply as whole speech.
constexpr const char kResetMessagePrefix[] = "Odpowiedź serwera urwana: połączenie zerwane po ";

std::string library_outcome(OrvaHandle *h, int fd) {
  int32_t count = 0;
  char *err = nullptr;
  Samples s(orvanta::native_receive(h, fd, &count, &err));
  std::string message = s ? "" : (err ? err : "(no message)");
  free(err);
  // The byte count at the end of a reset's message differs from run to run.
  size_t count_at = message.rfind(" po ");
  if (message.rfind(kResetMessagePrefix, 0) == 0 && count_at != std::string::npos) message.resize(count_at);
  return message;
}

// What the library says of a reply that a reset ended, whatever the count.
const std::string kResetMessage = "Odpowiedź serwera urwana: połączenie zerwane";

}  // namespace

// Speech that is cut, by whatever means, never ends like whole speech: the
// client sees a reset, and the library reports it.
TEST(HonestEnds, AKilledWorkerOrServerOrARunOutBudgetResetsTheClient) {
  enum class Cut { worker_killed, server_killed, budget_run_out };
  for (Cut cut : {Cut::worker_killed, Cut::server_killed, Cut::budget_run_out}) {
    SCOPED_TRACE(static_cast<int>(cut));
    TempDir dir;
    Running r(dir, "workers = 2\ntimeout = 1\n");
    ASSERT_TRUE(r.engine.wait_listening(r.port));
    OrvaHandle h = native_handle(r.port);
    int fd = long_request_under_way(&h);
    ASSERT_GE(fd, 0);
    if (cut == Cut::worker_killed) {
      for (pid_t w : children_of(r.engine.pid())) kill(w, SIGKILL);
    } else if (cut == Cut::server_killed) {
      kill(r.engine.pid(), SIGKILL);
    } else {
      usleep(2500 * 1000);  // never reading: the worker's second of waiting runs out
    }
    EXPECT_EQ(library_outcome(&h, fd), kResetMessage);
    if (cut == Cut::server_killed) continue;
    EXPECT_FALSE(speak(&h, polish).empty()) << "fresh workers serve the next client";
  }
}

// With one worker, every request after the first is served by the heir of
// the worker before: a copy forked by a worker, not by the server.  Each
// says the same sentence sample for sample as the first did (none inherits
// a synthesis), and a heir mid-reply ends with the server: its client gets
// a reset, as from a worker with a parent-death signal, and no copy is left.
TEST(Robust, HeirsSpeakAsTheFirstWorkerAndEndWithTheServer) {
  TempDir dir;
  Running r(dir, "workers = 1\ntimeout = 5\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  std::vector<int16_t> first = speak(&h, polish);
  ASSERT_FALSE(first.empty());
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(speak(&h, polish) == first) << "heir " << k;
  int fd = long_request_under_way(&h);
  ASSERT_GE(fd, 0);
  std::vector<pid_t> busy;
  for (pid_t w : children_of(r.engine.pid()))
    if (serving_a_client(w)) busy.push_back(w);
  ASSERT_EQ(busy.size(), 1u);
  std::vector<pid_t> copies = descendants_of(r.engine.pid());
  EXPECT_GE(copies.size(), 3u) << "the busy heir, the heir it woke, and that one's own";
  kill(r.engine.pid(), SIGKILL);
  // Longer than the heir's 250 ms between signs of life, far shorter than
  // its 5 s for a client that does not read: only the server's end can cut it.
  usleep(600 * 1000);
  EXPECT_EQ(library_outcome(&h, fd), kResetMessage);
  auto ended = [](pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    return stat.empty() || stat.find(") Z") != std::string::npos;
  };
  for (pid_t c : copies) EXPECT_TRUE(waits_until([&] { return ended(c); }, 2000)) << c << " outlived the server";
}

// A reader too slow for the voice's timeout is dropped with a reset; whole
// speech ends with the orderly close even when read in small pieces.
TEST(HonestEnds, ASlowReaderIsResetWholeSpeechIsClosed) {
  TempDir dir;
  Running r(dir, "timeout = 1\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Ala ma kota, a kot ma Al\xea. ";
  Reply slow = raw_exchange(r.port, text + "\n", 20, 4096);
  EXPECT_EQ(slow.end_error, ECONNRESET) << slow.bytes.size() << " bytes";
  EXPECT_GT(slow.bytes.size(), 0u);
  Reply whole = raw_exchange(r.port, "Tak, to prawda.\n", 1, 4096);
  EXPECT_EQ(whole.end_error, 0);
  EXPECT_GT(whole.bytes.size(), 11025u);
}

// A NUL inside a line is a blank: the text after it is spoken too.
TEST(Serving, ANulInTheLineIsABlank) {
  TempDir dir;
  Running r(dir, "");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  Reply with_nul = raw_exchange(r.port, std::string("Tak.\0 Nie, to jeszcze nie koniec.\n", 35));
  Reply blank = raw_exchange(r.port, "Tak.  Nie, to jeszcze nie koniec.\n");
  Reply cut = raw_exchange(r.port, "Tak.\n");
  EXPECT_EQ(with_nul.end_error, 0);
  EXPECT_GT(with_nul.bytes.size(), cut.bytes.size() * 2);
  EXPECT_TRUE(with_nul.bytes == blank.bytes) << with_nul.bytes.size() << " vs " << blank.bytes.size();
}

// Workers stopped (SIGSTOP) while waiting are passed over after a second:
// with all of them stopped, a request is still served by fresh workers, and
// the stopped ones are ended.
TEST(Robust, StoppedWaitingWorkersAreReplaced) {
  TempDir dir;
  Running r(dir, "workers = 2\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  std::vector<int16_t> reference = speak(&h, polish);
  ASSERT_FALSE(reference.empty());
  std::vector<pid_t> stopped;
  ASSERT_TRUE(waits_until([&] { return children_of(r.engine.pid()).size() == 2; }, 5000));
  usleep(200 * 1000);  // both warmed up and waiting
  stopped = children_of(r.engine.pid());
  for (pid_t w : stopped) kill(w, SIGSTOP);
  auto t0 = Clock::now();
  EXPECT_TRUE(speak(&h, polish) == reference);
  double took = ms_since(t0);
  EXPECT_GE(took, 900) << "served before the hand-off limit: the stop did not hold a worker";
  std::vector<pid_t> now = children_of(r.engine.pid());
  size_t left = std::count_if(stopped.begin(), stopped.end(),
                              [&](pid_t p) { return std::find(now.begin(), now.end(), p) != now.end(); });
  EXPECT_LT(left, stopped.size()) << "a stopped worker that held a request was not ended";
  EXPECT_NE(r.engine.err().find("nie przyjal zadania"), std::string::npos) << r.engine.err();
}

// A worker stopped in the middle of a reply is ended once the voice's
// timeout and a margin have passed without a sign of it: its client gets a
// reset, and with the only worker stuck the next client is still served.
// The timeout is also how long the worker itself waits for a client that
// has stopped reading, as this one has: 3 s, so that a loaded machine still
// reaches the stop before the worker gives up by itself.
TEST(Robust, AWorkerStuckMidReplyIsEndedAndItsClientReset) {
  TempDir dir;
  Running r(dir, "workers = 1\ntimeout = 3\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  int fd = long_request_under_way(&h);
  ASSERT_GE(fd, 0);
  std::vector<pid_t> busy;
  for (pid_t w : children_of(r.engine.pid()))
    if (serving_a_client(w)) busy.push_back(w);
  ASSERT_EQ(busy.size(), 1u);
  kill(busy[0], SIGSTOP);
  auto t0 = Clock::now();
  EXPECT_FALSE(speak(&h, polish).empty());
  EXPECT_GE(ms_since(t0), 1000) << "served while the only worker was stuck: it was not stopped";
  EXPECT_EQ(library_outcome(&h, fd), kResetMessage);
  EXPECT_NE(r.engine.err().find("nie daje znaku zycia"), std::string::npos) << r.engine.err();
}

// The server does not wait for each ended worker's exit, but it does reap
// every one: after a run of requests no worker is left a zombie, and no
// copy is left beyond the waiting workers and their heirs.
TEST(Robust, EndedWorkersAreReaped) {
  TempDir dir;
  Running r(dir, "workers = 4\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  std::vector<std::thread> clients;
  for (int k = 0; k < 4; ++k)
    clients.emplace_back([&] {
      OrvaHandle h = native_handle(r.port);
      for (int i = 0; i < 10; ++i) EXPECT_FALSE(speak(&h, "Tak.").empty());
    });
  for (auto &c : clients) c.join();
  EXPECT_TRUE(waits_until([&] { return zombies_of(r.engine.pid()) == 0; }, 3000)) << zombies_of(r.engine.pid());
  // Nothing piles up either: each waiting worker and its sleeping heir.
  EXPECT_TRUE(waits_until([&] { return descendants_of(r.engine.pid()).size() == 8; }, 3000))
      << descendants_of(r.engine.pid()).size();
}

// "Tak." opens with the closure of its t: the reply's first tens of ms are
// silence, and must stay so (below -50 dBFS), with nothing of the worker's
// warm-up ringing in them.  Several requests, so several fresh workers.
TEST(Serving, AReplyBeginsInSilenceWithoutTheWarmUpsEcho) {
  TempDir dir;
  Running r(dir, "");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  const int quiet = 104;  // -50 dBFS of 32768
  for (int k = 0; k < 3; ++k) {
    std::vector<int16_t> s = speak(&h, "Tak.");
    auto speech = std::find_if(s.begin(), s.end(), [](int16_t x) { return std::abs(static_cast<int>(x)) > 3277; });
    ASSERT_NE(speech, s.end());
    size_t begins = static_cast<size_t>(speech - s.begin());
    ASSERT_GT(begins, 1000u) << "the t's closure is silence of some 50 ms";
    std::vector<int16_t> before(s.begin(), s.begin() + 1000);
    EXPECT_LT(peak(before), quiet) << "request " << k;
  }
}

// espeak-ng's audio output would bring a sound system's libraries into the
// server and every copy it forks for a request, and with them the mappings
// that make each fork and exit slow: the program's own silent output must
// be the one loaded, in the server and in a worker that speaks.
TEST(Serving, NoSoundSystemIsLoaded) {
  TempDir dir;
  Running r(dir, "workers = 1\n");
  ASSERT_TRUE(r.engine.wait_listening(r.port));
  OrvaHandle h = native_handle(r.port);
  EXPECT_FALSE(speak(&h, polish).empty());
  std::vector<pid_t> copies = descendants_of(r.engine.pid());
  ASSERT_FALSE(copies.empty());
  for (pid_t pid : {r.engine.pid(), copies.front()}) {
    std::string maps = slurp("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_FALSE(maps.empty()) << pid;
    EXPECT_NE(maps.find("/orvanta/libpcaudio.so.0"), std::string::npos) << pid;
    for (const char *lib : {"libpulse", "libasound", "libX11", "libsndfile"})
      EXPECT_EQ(maps.find(lib), std::string::npos) << pid << " has " << lib;
  }
}
