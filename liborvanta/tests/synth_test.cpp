// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The synthesis calls against a native server inside the test (127.0.0.1, an
// ephemeral port, a thread that ends by itself), and against the stand-in
// engine when it was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio.h"
#include "loopback_server.h"
#include "orvanta.h"
#include "owned.h"

using namespace orvanta;

namespace {

using Wave = std::vector<int16_t>;
using Buffer = Owned<int16_t>;
using Text = CText;
using testnet::loopback;

// A native voice pointing at port on 127.0.0.1, as an open would make it.
OrvaHandle native_handle(int port, int32_t mode = MODE_NATIVE) {
  // Value-initialised, so a field that is not set below is zero.
  OrvaHandle h{};
  h.mode = mode;
  h.frequency = 22050;
  // The level of a block is multiplied by silmpx (see mean_level), so 1.0 leaves measured levels
  // as they are.
  h.silmpx = 1.0;
  h.timeout = 1000;
  h.nativeAddr = loopback(port);
  h.nativePort = port;
  return h;
}

// A native engine server: each connection's first line is recorded, then the
// server either sends its samples and closes, or (await_close) waits for the
// client to close.  It stops when the test ends it, or after 5 s idle.
class NativeServer {
 public:
  enum Mode { reply, await_close };

  // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
  // socket listens before the constructor returns, so a client may connect at once and waits in
  // the backlog until run() accepts it. The thread starts in the body, not in the initialiser
  // list, because stop_, mutex_ and the other members declared after thread_ must exist before
  // run() uses them.
  explicit NativeServer(Wave samples, Mode mode = reply) : samples_(std::move(samples)), mode_(mode) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      ADD_FAILURE() << "loopback server: " << std::strerror(errno);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // The order matters: run() still polls fd_ until it sees stop_, so the socket is closed only
  // after the join. An idle server notices stop_ within one 50 ms poll; one that is still serving
  // a silent client finishes that wait first.
  ~NativeServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  int port() const { return port_; }
  OrvaHandle handle(int32_t mode = MODE_NATIVE) const { return native_handle(port_, mode); }
  int accepted() const { return accepted_; }
  // Returns a copy, since the server's thread may add a line meanwhile. serve() records the line
  // before it sends a sample or notes a close, so a test that has its samples, or has seen
  // saw_close() succeed, finds the line here.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Waits up to 3 s for the client of an await_close connection to close.
  bool saw_close() {
    for (int i = 0; i < 300 && !closed_; ++i) usleep(10000);
    return closed_;
  }

 private:
  // Serves one connection at a time. The idle time restarts after each one, so the 5 s limit
  // counts only time without clients.
  void run() {
    auto idle_since = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() - idle_since < std::chrono::seconds(5)) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Counted before anything is read, so a client that connects and sends nothing counts too;
      // the tests that expect no connection at all rely on this.
      ++accepted_;
      serve(c);
      // The reply carries no length, so this close is what tells the client that the samples are
      // complete.
      close(c);
      idle_since = std::chrono::steady_clock::now();
    }
  }
  // Reads until a line feed, the client's close, or 3 s of silence.
  bool read_line(int c, std::string *line) {
    char ch;
    for (;;) {
      pollfd p{c, POLLIN, 0};
      // The 3 s apply to each byte, not to the whole line.
      if (poll(&p, 1, 3000) <= 0) return false;
      // Taken byte by byte, so nothing after the line feed is consumed and the wait in await_close
      // sees whatever the client does next.
      ssize_t got = recv(c, &ch, 1, 0);
      if (got <= 0) return false;
      *line += ch;
      if (ch == '\n') return true;
    }
  }
  void serve(int c) {
    std::string line;
    // The result is ignored on purpose of the record: what arrived before a close or a silence is
    // kept as the line, even when it is empty.
    read_line(c, &line);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    }
    if (mode_ == await_close) {
      char ch;
      pollfd p{c, POLLIN, 0};
      // Only an end of the connection (0) or an error sets closed_. A further byte from the
      // client, or 3 s of silence, leaves it false.
      if (poll(&p, 1, 3000) > 0 && recv(c, &ch, 1, 0) <= 0) closed_ = true;
      return;
    }
    const char *bytes = reinterpret_cast<const char *>(samples_.data());
    size_t left = samples_.size() * sizeof(int16_t);
    while (left > 0) {
      // send may take only part of the data, hence the loop. With MSG_NOSIGNAL a client that has
      // already closed gives an error here instead of a SIGPIPE that would end the whole test
      // program.
      ssize_t sent = send(c, bytes, left, MSG_NOSIGNAL);
      if (sent <= 0) break;
      bytes += sent;
      left -= static_cast<size_t>(sent);
    }
  }

  Wave samples_;
  Mode mode_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Quiet engine speech (peak 8000): speech, a pause of 2048 samples, speech,
// with silence around it.
Wave engine_wave() {
  // 10072 samples in all: 1024 of silence, 3000 of speech, 2048 of pause, 3000 of speech, 1000 of
  // silence. The speech alternates in sign (4000, -4001, 4002 ...), and the pause holds the value
  // 3 instead of 0, so it is quiet without being pure zeros.
  Wave w(1024, 0);
  for (int part = 0; part < 2; ++part) {
    for (int i = 0; i < 3000; ++i) w.push_back(static_cast<int16_t>((i & 1 ? -1 : 1) * (4000 + i % 4000)));
    if (part == 0) w.insert(w.end(), 2048, 3);
  }
  w.insert(w.end(), 1000, 0);
  return w;
}

// Works on its own copy. The expected samples come from the library's own normaliser, so the tests
// that compare with them check that a call applies it, not that its arithmetic is right.
Wave normalised(Wave w) {
  normalise_amplitude(w.data(), static_cast<int32_t>(w.size()));
  return w;
}

// The counts start at -7, which no successful call gives, so a test can tell that a refused call
// left them untouched.
struct Sentence {
  Wave samples;
  bool none = true;
  int32_t leading = -7, length = -7, trailing = -7;
  std::string error;
};

// Copies the samples and the error text out and frees the library's buffers, so the result
// outlives the call. ORVA_getSentence gives no total: the buffer's size is the sum of its three
// counts.
Sentence get_sentence(OrvaHandle *h, const char *text, double factor) {
  Sentence s;
  char *error = nullptr;
  Buffer out(ORVA_getSentence(h, text, &s.leading, &s.length, &s.trailing, factor, &error));
  if (error != nullptr) s.error = error;
  std::free(error);
  if (out) {
    s.none = false;
    s.samples.assign(out.get(), out.get() + s.leading + s.length + s.trailing);
  }
  return s;
}

// The line the server should record for a text: the library's own ISO-8859-2 conversion, with a
// line feed added only when it lacks one. The empty() test comes first because back() must not be
// called on an empty string.
std::string iso_line(const char *utf8) {
  Text iso(ORVA_toiso2(utf8));
  std::string line = iso ? iso.get() : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

TEST(GetSentence, FactorOneGivesTheNormalisedEngineSamples) {
  NativeServer server(engine_wave());
  OrvaHandle h = server.handle();
  Sentence s = get_sentence(&h, "Żółw ma 2 koty.", 1.0);
  ASSERT_FALSE(s.none) << s.error;
  const Wave expected = normalised(engine_wave());
  EXPECT_TRUE(s.samples == expected);
  int32_t lead = -1, trail = -1;
  // With factor 1.0 no pause is reshaped, so trimming the expected samples directly must give the
  // same edges as the call.
  ASSERT_EQ(ORVA_trimWave(&h, expected.data(), static_cast<int32_t>(expected.size()), &lead, &trail), 0);
  EXPECT_EQ(s.leading, lead);
  EXPECT_EQ(s.trailing, trail);
  EXPECT_EQ(s.leading + s.length + s.trailing, static_cast<int32_t>(expected.size()));
  // The engine gets the text as the normaliser made it, in ISO-8859-2.
  ASSERT_EQ(server.lines().size(), 1u);
  EXPECT_EQ(server.lines()[0], iso_line("Żółw ma 2 koty."));
  // iso_line uses the library's converter and would share a mistake in it, so the bytes of "Żółw"
  // are also checked literally.
  EXPECT_NE(server.lines()[0].find("\xAF\xF3\xB3w"), std::string::npos);
}

TEST(GetSentence, FactorReshapesThePauseAsTheRepauserDoes) {
  for (double factor : {0.0, 0.5, 2.0}) {
    NativeServer server(engine_wave());
    OrvaHandle h = server.handle();
    Sentence s = get_sentence(&h, "Ala ma kota.", factor);
    ASSERT_FALSE(s.none) << s.error;
    Wave expected = normalised(engine_wave());
    int32_t count = static_cast<int32_t>(expected.size()), lead = -1, trail = -1;
    // count goes in as the number of input samples and comes back as the number in the reshaped
    // buffer.
    Buffer reshaped(ORVA_Repauser(&h, expected.data(), &count, factor, &lead, &trail));
    ASSERT_TRUE(reshaped);
    // Makes sure that the factor really changed the length; otherwise the comparison below would
    // also pass for samples with their pauses untouched.
    EXPECT_NE(count, static_cast<int32_t>(expected.size())) << factor;
    EXPECT_TRUE(s.samples == Wave(reshaped.get(), reshaped.get() + count)) << factor;
    EXPECT_EQ(s.leading, lead);
    EXPECT_EQ(s.trailing, trail);
  }
}

// With no speech there is nothing to trim towards: all 5000 samples count as length, both edges
// are 0, and even factor 2.0 does not stretch them.
TEST(GetSentence, PureSilenceIsReturnedUntrimmed) {
  for (double factor : {1.0, 2.0}) {
    NativeServer server(Wave(5000, 0));
    OrvaHandle h = server.handle();
    Sentence s = get_sentence(&h, "cisza", factor);
    ASSERT_FALSE(s.none) << s.error;
    EXPECT_EQ(s.leading, 0) << factor;
    EXPECT_EQ(s.trailing, 0) << factor;
    EXPECT_EQ(s.length, 5000) << factor;
    EXPECT_TRUE(s.samples == Wave(5000, 0)) << factor;
  }
}

TEST(GetSentence, RefusedWithoutConnecting) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *text;
    double factor;
    const char *error;
  } cases[] = {
      {"", 1.0, "Puste zdanie"},
      {"   ", 1.0, "Puste zdanie"},
      {"\n \n", 1.0, "Puste zdanie"},
      {"Ala", std::nan(""), "Błędny współczynnik pauz: nan"},
      {"Ala", inf, "Błędny współczynnik pauz: inf"},
  };
  for (const Case &c : cases) {
    NativeServer server(engine_wave());
    OrvaHandle h = server.handle();
    Sentence s = get_sentence(&h, c.text, c.factor);
    EXPECT_TRUE(s.none);
    EXPECT_EQ(s.error, c.error);
    // Still the initial marker: a refusal does not write the counts.
    EXPECT_EQ(s.leading, -7);
    usleep(50000);  // a connect would have been accepted by now
    EXPECT_EQ(server.accepted(), 0) << c.error;
  }
}

// A finite factor whose result could not be counted in 32 bits is refused
// once the samples are known.
TEST(GetSentence, FactorBeyondCountsIsRefused) {
  NativeServer server(engine_wave());
  OrvaHandle h = server.handle();
  // 1e9 is finite, so it passes where nan and inf are refused. The pause of 2048 samples times 1e9
  // is about 2e12, far above the 2147483647 that an int32_t can hold.
  Sentence s = get_sentence(&h, "Ala", 1e9);
  EXPECT_TRUE(s.none);
  EXPECT_EQ(s.error, "Błędny współczynnik pauz: 1e+09");
}

TEST(GetWave, SendsItsTextUnchangedAndNormalises) {
  NativeServer server(engine_wave());
  OrvaHandle h = server.handle();
  char text[] = "zażółć";
  int32_t count = -1;
  char *error = nullptr;
  Buffer out(ORVA_getWave(&h, text, &count, &error));
  ASSERT_TRUE(out) << error;
  EXPECT_TRUE(Wave(out.get(), out.get() + count) == normalised(engine_wave()));
  ASSERT_EQ(server.lines().size(), 1u);
  // Unlike ORVA_getSentence, this call does not convert the text: the UTF-8 bytes arrive as given,
  // with a line feed added.
  EXPECT_EQ(server.lines()[0], "zażółć\n");
}

TEST(FetchWave, GivesTheEngineLoudness) {
  NativeServer server(engine_wave());
  OrvaHandle h = server.handle();
  char text[] = "Ala ma kota.\n";
  char *error = nullptr;
  WaveHandler request = ORVA_initWave(&h, text, &error);
  ASSERT_NE(request, reinterpret_cast<WaveHandler>(intptr_t{-1})) << error;
  int32_t count = -1;
  Buffer out(ORVA_fetchWave(&h, request, &count, &error));
  ASSERT_TRUE(out) << error;
  // Compared with the raw engine samples, not with normalised(): fetching leaves the loudness
  // alone.
  EXPECT_TRUE(Wave(out.get(), out.get() + count) == engine_wave());
  EXPECT_EQ(server.lines(), std::vector<std::string>{"Ala ma kota.\n"});
}

TEST(FreeWaveHandler, ClosesWithoutReading) {
  // In await_close the server sends nothing and keeps its side open, so the close it sees can only
  // come from the client.
  NativeServer server(engine_wave(), NativeServer::await_close);
  OrvaHandle h = server.handle();
  char text[] = "Ala";
  // The error pointer may be null when the caller does not want the text.
  WaveHandler request = ORVA_initWave(&h, text, nullptr);
  ASSERT_NE(request, reinterpret_cast<WaveHandler>(intptr_t{-1}));
  ORVA_freeWaveHandler(&h, request);
  EXPECT_TRUE(server.saw_close());
  EXPECT_EQ(server.lines(), std::vector<std::string>{"Ala\n"});
}

TEST(InitWave, ServerDownGivesMinusOneWithTheSystemText) {
  int port;
  {
    // The server lives only for this block. Its destructor closes the listening socket, which
    // leaves a port number where a connect is refused.
    NativeServer gone(Wave{});
    port = gone.port();
  }
  OrvaHandle h{};
  h.mode = MODE_NATIVE;
  h.timeout = 1000;
  h.nativeAddr = loopback(port);
  char text[] = "Ala";
  char *error = nullptr;
  EXPECT_EQ(ORVA_initWave(&h, text, &error), reinterpret_cast<WaveHandler>(intptr_t{-1}));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, std::strerror(ECONNREFUSED));
  std::free(error);
}

TEST(BadMode, EveryCallSaysSoWithoutConnecting) {
  NativeServer server(engine_wave());
  for (int32_t mode : {0, 3, -1}) {
    OrvaHandle h = server.handle(mode);
    char text[] = "Ala";
    int32_t count = -1;
    std::vector<std::string> errors;
    // Each error is freed once copied, so e is set to null before the next call; otherwise a call
    // that left it alone would have the old text read and freed again.
    auto take = [&errors](char *e) {
      errors.push_back(e ? e : "(none)");
      std::free(e);
    };
    char *e = nullptr;
    Sentence s = get_sentence(&h, "Ala", 1.0);
    EXPECT_TRUE(s.none);
    errors.push_back(s.error);
    EXPECT_EQ(ORVA_getWave(&h, text, &count, &e), nullptr);
    take(e);
    e = nullptr;
    // A bad mode gives a null request, whereas a failed connect gives -1, so callers have two
    // failure values to tell apart.
    EXPECT_EQ(ORVA_initWave(&h, text, &e), nullptr);
    take(e);
    e = nullptr;
    // No ORVA_initWave returned the request 5, so the mode has to be refused before the request is
    // used.
    EXPECT_EQ(ORVA_fetchWave(&h, reinterpret_cast<WaveHandler>(intptr_t{5}), &count, &e), nullptr);
    take(e);
    ORVA_freeWaveHandler(&h, reinterpret_cast<WaveHandler>(intptr_t{5}));
    for (const std::string &error : errors) EXPECT_EQ(error, "Błędny MODE") << "mode " << mode;
    EXPECT_EQ(count, -1);
  }
  usleep(50000);
  EXPECT_EQ(server.accepted(), 0);
}

// ---- with the stand-in engine ------------------------------------------------

#ifdef ENGINE_PATH
namespace {

// The engine as a child of the test with a private voice file (short idle
// time, so a forgotten engine ends by itself), ended by its pid.
class Engine {
 public:
  // Writes the voice file, finds a port, then forks and runs the engine. The constructor returns
  // before the engine accepts connections, so a test calls listening() before it speaks.
  Engine() {
    char dir[] = "/tmp/orvanta-synth-XXXXXX";
    if (mkdtemp(dir) == nullptr) ADD_FAILURE() << std::strerror(errno);
    dir_ = dir;
    std::string voice = dir_ + "/ewa";
    FILE *f = std::fopen(voice.c_str(), "w");
    std::fputs("voice = pl\nvariant = f2\nrate = 165\npitch = 60\nsamplerate = 22050\nidle = 5\n", f);
    std::fclose(f);
    {
      // The probe must be gone before the engine starts, since the engine binds the same port.
      NativeServer probe(Wave{});  // an ephemeral port that was free a moment ago
      port_ = probe.port();
    }
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::string port = std::to_string(port_);
      execl(ENGINE_PATH, ENGINE_PATH, "--port", port.c_str(), "-l", voice.c_str(), "--vol", "99",
            static_cast<char *>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and stdio buffers that the
      // child copied from the test program.
      _exit(127);
    }
  }
  ~Engine() {
    // A failed fork leaves -1 in pid_, and kill(-1, SIGKILL) would hit every process the user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // rmdir removes only an empty folder, so the voice file goes first.
    std::remove((dir_ + "/ewa").c_str());
    rmdir(dir_.c_str());
  }
  // Tries for about 3 s (300 times 10 ms), with a new socket each time. The connection that
  // succeeds is closed without a line, so the engine sees one empty client before the first
  // request.
  bool listening() const {
    for (int i = 0; i < 300; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = loopback(port_);
      bool up = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(fd);
      if (up) return true;
      usleep(10000);
    }
    return false;
  }
  OrvaHandle handle() const { return native_handle(port_); }

 private:
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// Averages whole blocks of 256 samples between from and to and drops the rest: 0 to 1000 gives
// three blocks, 768 samples. A range shorter than one block gives 0.0, which passes a "quieter
// than" check.
double mean_level(const OrvaHandle &h, const Wave &w, int32_t from, int32_t to) {
  double sum = 0;
  int blocks = 0;
  for (int32_t i = from; i + 256 <= to; i += 256, ++blocks) sum += block_level(w.data() + i) * h.silmpx;
  return blocks ? sum / blocks : 0.0;
}

}  // namespace

TEST(StandInEngine, SentenceHasQuietEdgesAndScaledPauses) {
  Engine engine;
  ASSERT_TRUE(engine.listening());
  OrvaHandle h = engine.handle();
  const char *text = "Dzień dobry, to jest zdanie próbne. Po przecinku, i po kropce, jest pauza.";
  Sentence one = get_sentence(&h, text, 1.0);
  ASSERT_FALSE(one.none) << one.error;
  // 11025 samples, half a second at 22050 Hz, so that the levels below are measured on real
  // speech.
  ASSERT_GT(one.length, 22050 / 2);
  EXPECT_GE(mean_level(h, one.samples, one.leading, one.leading + one.length), 0.03);
  EXPECT_LT(mean_level(h, one.samples, 0, one.leading), 0.03);
  const int32_t end = one.leading + one.length;
  EXPECT_LT(mean_level(h, one.samples, end, end + one.trailing), 0.05);
  int16_t peak = 0;
  for (int16_t s : one.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  EXPECT_GE(peak, 32700);  // normalised to full scale

  Sentence longer = get_sentence(&h, text, 2.0);
  Sentence shorter = get_sentence(&h, text, 0.5);
  ASSERT_FALSE(longer.none) << longer.error;
  ASSERT_FALSE(shorter.none) << shorter.error;
  // At least one pause of 1024 samples or more is in the sentence, so both
  // change the length of the speech proper by more than one block.
  EXPECT_GT(longer.length, one.length + 1024);
  // Halving a pause of 1024 samples would take away 512, so a limit of 256 leaves one block of
  // slack.
  EXPECT_LT(shorter.length, one.length - 256);
}
#else
TEST(StandInEngine, SentenceHasQuietEdgesAndScaledPauses) { GTEST_SKIP() << "espeak-engine was not built"; }
#endif
