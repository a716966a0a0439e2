// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in bridge as its clients see it: the built program on a loopback
// port, spoken to line by line.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orvanta.h"

namespace {

namespace fs = std::filesystem;

// The bridge on a free port, ended by its pid when the test ends.
class Bridge {
 public:
  // Its standard error goes to `err_path` when one is given.
  explicit Bridge(std::vector<std::string> extra, const std::string &err_path = "") {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args = {ESPEAK_BRIDGE, "--port", "0", "--idle", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      if (!err_path.empty()) {
        int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(e, 2);
      }
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    pollfd p{out[0], POLLIN, 0};
    char buf[32] = {};
    if (poll(&p, 1, 10000) == 1 && read(out[0], buf, sizeof buf - 1) > 0) port_ = std::atoi(buf);
    close(out[0]);
  }
  ~Bridge() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Reaps the bridge if it has ended within ms; its exit status, or -1.
  int ended_within(int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void send_text(const std::string &s) { ASSERT_EQ(send(fd_, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }
  // One line without its line feed; "" after wait_ms without a byte or at the end.
  std::string line(int wait_ms = 10000) {
    std::string out;
    char c;
    while (read_bytes(&c, 1, wait_ms))
      if (c == '\n') return out;
      else out += c;
    return out;
  }
  std::string bytes(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (got == n || poll(&p, 1, 10000) != 1) break;
      ssize_t r = recv(fd_, &out[got], n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  std::string ask(const std::string &command) {
    send_text(command + "\n");
    return line();
  }
  void close_now() {
    close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  // Data (or the end) waiting to be read right now.
  bool readable() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  // The bridge has closed the connection (anything unread is discarded).
  bool closed() {
    char c[256];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) != 1) return false;
      ssize_t n = recv(fd_, c, sizeof c, MSG_DONTWAIT);
      if (n <= 0) return true;
    }
  }

 private:
  bool read_bytes(char *c, size_t n, int wait_ms = 10000) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, wait_ms) == 1 && recv(fd_, c, n, 0) == (ssize_t)n;
  }
  int fd_ = -1;
};

uint32_t le32(const std::string &s, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void expect_speech_wav(const std::string &wav) {
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le32(wav, 24), 22050u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
  // Speech, not silence: some sample well away from zero.
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    int v = static_cast<int16_t>(static_cast<unsigned char>(wav[i]) | static_cast<unsigned char>(wav[i + 1]) << 8);
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 1000);
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/espeak-bridge-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(EspeakBridge, AnswersEveryCommandWithACodedLine) {
  TempDir dir;
  Bridge bridge({"--dir", dir.path.string()});
  ASSERT_GT(bridge.port(), 0);
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  struct {
    std::string command, reply;
  } rows[] = {
      {"setEngine 2", "200 OK"},        {"setEngine 99", "501 Nieznany silnik"},
      {"setEngine x", "501 Nieznany silnik"},
      {"setVol 100", "200 OK"},         {"setVol 101", "501 Bledna glosnosc"},
      {"setVol", "501 Bledna glosnosc"}, {"setRate -10", "200 OK"},
      {"setRate 11", "501 Bledne tempo"}, {"outFile ../x.wav", "501 Bledna nazwa pliku"},
      {"outFile a/b.wav", "501 Bledna nazwa pliku"}, {"outFile .hidden", "501 Bledna nazwa pliku"},
      {"speakMe Ala ma kota", "502 Brak polecenia outFile"},
      {"outFile pipe", "200 OK"},       {"speakMe   ", "501 Pusty tekst"},
      {"hello", "500 Nieznane polecenie"}, {"", "500 Nieznane polecenie"},
      {std::string("setVol\0 50", 10), "200 OK"},  // a NUL is a blank
  };
  for (const auto &row : rows) EXPECT_EQ(c.ask(row.command), row.reply) << row.command;
}

TEST(EspeakBridge, ListsPolishEnginesThenAnotherCode) {
  Bridge bridge({});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  c.send_text("getEngine\n");
  int engines = 0;
  std::string line;
  while ((line = c.line()).rfind("297:", 0) == 0) {
    ++engines;
    // 297:<unused>:<number>:<name>:<gender>:<language>:<vendor>
    EXPECT_NE(line.find(":415:IVONA"), std::string::npos) << line;
  }
  EXPECT_EQ(engines, 4);
  EXPECT_EQ(line, "200 OK");
}

TEST(EspeakBridge, StreamsAWavOfSpeech) {
  Bridge bridge({});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.ask("outFile pipe"), "200 OK");
  std::string head = c.ask("speakMe Dzień dobry, zażółć gęślą jaźń.");
  ASSERT_EQ(head.rfind("200:wav:", 0), 0u) << head;
  size_t length = std::stoul(head.substr(8));
  std::string wav = c.bytes(length);
  ASSERT_EQ(wav.size(), length);
  expect_speech_wav(wav);
}

TEST(EspeakBridge, WritesTheNamedFileIntoItsDirectory) {
  TempDir dir;
  Bridge bridge({"--dir", dir.path.string()});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.ask("setEngine 3"), "200 OK");
  EXPECT_EQ(c.ask("outFile osapi.wav"), "200 OK");
  EXPECT_EQ(c.ask("speakMe Jeden, dwa, trzy."), "201 osapi.wav");
  std::ifstream in(dir.path / "osapi.wav", std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  expect_speech_wav(wav);
  // Nothing else is left behind (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(EspeakBridge, SurvivesClientsThatVanishOrFloodIt) {
  Bridge bridge({});
  {
    Client gone(bridge.port());
    ASSERT_TRUE(gone.ok());
    gone.send_text("outFile pipe\nspeakMe " + std::string(2000, 'a') + " koniec.\n");
    gone.close_now();
  }
  {
    Client flood(bridge.port());
    ASSERT_TRUE(flood.ok());
    flood.send_text(std::string(200000, 'x') + "\n");
    EXPECT_EQ(flood.line(), "501 Zbyt dluga linia");
    EXPECT_EQ(flood.ask("setVol 50"), "200 OK");
  }
  Client next(bridge.port());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.ask("setRate 0"), "200 OK");
}

// A client that asks and never reads its answers fills the socket: the bridge
// gives up on it after the client time-out instead of blocking on the send,
// so the next client is served and the idle end still comes.
TEST(EspeakBridge, AClientThatNeverReadsIsDroppedAfterItsTimeOut) {
  Bridge bridge({"--client-timeout", "1"});
  ASSERT_GT(bridge.port(), 0);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;  // a small window, so the answers back up at once
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(bridge.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  std::string asks;
  for (int i = 0; i < 20000; ++i) asks += "getEngine\n";
  // Non-blocking: the bridge stops reading once its answers back up.
  size_t sent = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (sent < asks.size() && std::chrono::steady_clock::now() < until) {
    ssize_t n = send(fd, asks.data() + sent, asks.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Client next(bridge.port());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.ask("setRate 0"), "200 OK");
  close(fd);
}

TEST(EspeakBridge, StopsByItselfWhenIdle) {
  Bridge bridge({"--idle", "1"});
  ASSERT_GT(bridge.port(), 0);
  EXPECT_EQ(bridge.ended_within(5000), 0);
}

// The command line limit is exact, even when the line feed comes in the same
// piece as the excess byte.
TEST(EspeakBridge, ALineOf65536BytesIsTakenOneMoreIsRefused) {
  Bridge bridge({});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.ask("setVol 50" + std::string(65536 - 9, ' ')), "200 OK");
  EXPECT_EQ(c.ask("setVol 50" + std::string(65537 - 9, ' ')), "501 Zbyt dluga linia");
  EXPECT_EQ(c.ask("setVol 50"), "200 OK");
}

// getEngine is answered while another client's long text is synthesised.
TEST(EspeakBridge, ServesOthersWhileItSpeaks) {
  Bridge bridge({});
  Client speaker(bridge.port());
  ASSERT_TRUE(speaker.ok());
  EXPECT_EQ(speaker.ask("outFile pipe"), "200 OK");
  std::string text;
  for (int i = 0; i < 100; ++i) text += "Ala ma kota, a kot ma Alę. ";
  speaker.send_text("speakMe " + text + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the synthesis is under way

  Client asker(bridge.port());
  ASSERT_TRUE(asker.ok());
  asker.send_text("getEngine\n");
  int engines = 0;
  std::string line;
  while ((line = asker.line()).rfind("297:", 0) == 0) ++engines;
  EXPECT_EQ(engines, 4);
  EXPECT_EQ(line, "200 OK");
  EXPECT_FALSE(speaker.readable()) << "the long text was done before getEngine was answered: no overlap shown";
  std::string head = speaker.line(60000);  // slow under the sanitizers
  EXPECT_EQ(head.rfind("200:wav:", 0), 0u) << head;
}

// A client that trickles its bytes is dropped when its command's time is
// up, whatever it keeps sending; meanwhile the library opens a bridge voice.
TEST(EspeakBridge, ATricklingClientHoldsNobodyAndIsDropped) {
  Bridge bridge({"--client-timeout", "1"});
  ASSERT_GT(bridge.port(), 0);
  Client trickler(bridge.port());
  ASSERT_TRUE(trickler.ok());
  trickler.send_text("g");

  TempDir home;
  std::ofstream(home.path / "orvanta.cfg") << "[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = \"IVONA 2 Ewa\"\nport = "
                                           << bridge.port() << "\n";
  fs::path was = fs::current_path();
  fs::current_path(home.path);  // its orvanta.cfg comes first
  setenv("HOME", home.path.c_str(), 1);
  char *error = nullptr;
  OrvaHandle *h = ORVA_open("ewa", &error);
  fs::current_path(was);
  EXPECT_NE(h, nullptr) << (error ? error : "");
  free(error);
  ORVA_close(h);

  auto t0 = std::chrono::steady_clock::now();
  bool dropped = false;
  while (!dropped && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dropped = send(trickler.fd(), "e", 1, MSG_NOSIGNAL) < 0 || trickler.closed();
  }
  EXPECT_TRUE(dropped) << "still served after 5 s of trickling with a 1 s command time";
}

// Only the user who runs the bridge is served, unless --any-user is given.
TEST(EspeakBridge, OnlyItsOwnUserIsServedUnlessAnyUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the client runs as another user through setpriv --reuid";
  for (bool any : {false, true}) {
    std::vector<std::string> extra;
    if (any) extra.push_back("--any-user");
    Bridge bridge(extra);
    ASSERT_GT(bridge.port(), 0);
    std::string cmd = "timeout 10 setpriv --reuid 65534 --regid 65534 --clear-groups bash -c "
                      "'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(bridge.port()) +
                      " && printf \"setRate 0\\n\" >&3 && head -n 1 <&3' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char reply[64] = {};
    bool got = fgets(reply, sizeof reply, p) != nullptr;
    pclose(p);
    if (any) EXPECT_STREQ(reply, "200 OK\n");
    else EXPECT_FALSE(got) << reply;
    Client own(bridge.port());
    EXPECT_EQ(own.ask("setRate 0"), "200 OK") << "its own user is always served";
  }
}

TEST(EspeakBridge, RejectsBadArgumentsAndEngineFiles) {
  TempDir dir;
  std::ofstream(dir.path / "bad.conf") << "1:pl:no gender field\n";
  std::string bad_engines = "--engines " + (dir.path / "bad.conf").string();
  struct {
    std::string args;
    int status;
  } rows[] = {{"--port 70000", 3}, {"--idle", 3}, {"--bogus", 3}, {"--workers 0", 3}, {"--workers 65", 3},
               {bad_engines, 2}, {"--help", 0}};
  for (const auto &row : rows) {
    std::string cmd = std::string(ESPEAK_BRIDGE) + " " + row.args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), row.status) << row.args;
  }
  // Each message names what it refused.
  struct { const char *args, *message; } said[] = {
      {"--port 70000", "bledna wartosc '70000' opcji --port"},
      {"--workers x", "bledna wartosc 'x' opcji --workers"},
      {"--bogus", "nieznana opcja '--bogus'"},
      {"--idle", "brak wartosci opcji '--idle'"},
  };
  for (const auto &row : said) {
    std::string cmd = std::string(ESPEAK_BRIDGE) + " " + row.args + " 2>&1 >/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    char first[200] = {};
    if (p != nullptr && fgets(first, sizeof first, p) == nullptr) first[0] = '\0';
    if (p != nullptr) pclose(p);
    EXPECT_NE(std::string(first).find(row.message), std::string::npos) << first;
  }
}

TEST(EspeakBridge, OffersTheEnginesOfItsFile) {
  TempDir dir;
  std::ofstream(dir.path / "e.conf") << "# my voices\n\n7:pl+m2:Głos Testowy:Male:415:IVONA test\n"
                                        "8:en:English Voice:Female:409:Other Vendor: Inc\n";
  Bridge bridge({"--engines", (dir.path / "e.conf").string()});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  c.send_text("getEngine\n");
  EXPECT_EQ(c.line(), "297:SAPI5:7:Głos Testowy:Male:415:IVONA test");
  EXPECT_EQ(c.line(), "297:SAPI5:8:English Voice:Female:409:Other Vendor: Inc");
  EXPECT_EQ(c.line(), "200 OK");
  EXPECT_EQ(c.ask("setEngine 1"), "501 Nieznany silnik");
  EXPECT_EQ(c.ask("setEngine 7"), "200 OK");
}


// The WAV of one speakMe in the stream dialect, "" when none came.
std::string spoken(Client &c, const std::string &text, int wait_ms = 60000) {
  c.send_text("speakMe " + text + "\n");
  std::string head = c.line(wait_ms);
  if (head.rfind("200:wav:", 0) != 0) return "";
  return c.bytes(std::stoul(head.substr(8)));
}

std::string long_polish(int sentences) {
  std::string text;
  for (int i = 0; i < sentences; ++i) text += "Ala ma kota, a kot ma Alę. ";
  return text;
}

// The bridge's standard error in a file of the test's own.
struct Log {
  TempDir dir;
  std::string path = (dir.path / "stderr").string();
  bool says(const std::string &what) const {
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(what) != std::string::npos;
  }
  // Milliseconds until it says `what`, 5000 when it does not within that.
  double ms_until(const std::string &what) const {
    auto t0 = std::chrono::steady_clock::now();
    double waited = 0;
    while (!says(what) && waited < 5000) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    return waited;
  }
};

const char kStopped[] = "synteza przerwana";

// Two clients' syntheses overlap: a short text asked for while a long one is
// being made comes back whole, and only then does the long one's client
// leave, which stops a synthesis still under way.
TEST(EspeakBridge, SynthesisesForTwoClientsAtOnce) {
  Log log;
  Bridge bridge({"--workers", "2"}, log.path);
  ASSERT_GT(bridge.port(), 0);
  Client quick(bridge.port());
  ASSERT_TRUE(quick.ok());
  EXPECT_EQ(quick.ask("outFile pipe"), "200 OK");
  auto t0 = std::chrono::steady_clock::now();
  auto ms = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  {
    Client slow(bridge.port());
    ASSERT_TRUE(slow.ok());
    EXPECT_EQ(slow.ask("outFile pipe"), "200 OK");
    slow.send_text("speakMe " + long_polish(2000) + "\n");  // seconds of synthesis
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // under way
    double asked = ms();
    expect_speech_wav(spoken(quick, "Tak, to prawda."));
    double answered = ms();
    RecordProperty("short_asked_ms", std::to_string(asked));
    RecordProperty("short_answered_ms", std::to_string(answered));
    EXPECT_FALSE(slow.readable());
    EXPECT_FALSE(log.says(kStopped));
  }
  EXPECT_LT(log.ms_until(kStopped), 5000) << "the long synthesis had ended before the short one was answered";
}

// A client that closes in the middle of a long synthesis stops it: the
// bridge says so within a bounded time, and its only worker is free again.
TEST(EspeakBridge, StopsTheSynthesisOfAClientThatHasGone) {
  Log log;
  Bridge bridge({"--workers", "1"}, log.path);
  ASSERT_GT(bridge.port(), 0);
  {
    Client gone(bridge.port());
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.ask("outFile pipe"), "200 OK");
    gone.send_text("speakMe " + long_polish(2000) + "\n");  // over an hour of speech
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(gone.readable());
    ASSERT_FALSE(log.says(kStopped));
  }
  double stopped = log.ms_until(kStopped);
  EXPECT_LT(stopped, 500) << "the synthesis went on after its client had gone";
  RecordProperty("stop_ms", std::to_string(stopped));
  std::printf("stopped %.1f ms after the close\n", stopped);
  Client next(bridge.port());
  EXPECT_EQ(next.ask("outFile pipe"), "200 OK");
  expect_speech_wav(spoken(next, "Dzień dobry."));
}

// A NUL in the text is a blank: the words after it are spoken too.
TEST(EspeakBridge, ANulInTheTextIsABlank) {
  Bridge bridge({"--workers", "1"});
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.ask("outFile pipe"), "200 OK");
  std::string with_nul = spoken(c, std::string("Tak.\0 Nie, to jeszcze nie koniec.", 34));
  std::string blank = spoken(c, "Tak.  Nie, to jeszcze nie koniec.");
  std::string cut = spoken(c, "Tak.");
  EXPECT_GT(with_nul.size(), cut.size() * 2);
  EXPECT_EQ(with_nul.size(), blank.size());
}

// Workers that die are replaced: with every one of them killed while it
// waited, the next sentences are still spoken.
TEST(EspeakBridge, KilledWorkersAreReplaced) {
  Bridge bridge({"--workers", "2"});
  ASSERT_GT(bridge.port(), 0);
  Client c(bridge.port());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.ask("outFile pipe"), "200 OK");
  expect_speech_wav(spoken(c, "Jeden."));
  int killed = 0;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the reading: its stat then
    // reads as empty instead of throwing.
    std::ifstream in(entry.path() / "stat");
    std::ostringstream text;
    text << in.rdbuf();
    std::string stat = text.str();
    size_t paren = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (paren != std::string::npos && std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == bridge.pid() && kill(std::stoi(name), SIGKILL) == 0)
      ++killed;
  }
  EXPECT_EQ(killed, 2);
  for (const char *text : {"Dwa.", "Trzy.", "Cztery."}) expect_speech_wav(spoken(c, text));
}

}  // namespace
