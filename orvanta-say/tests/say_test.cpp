// orvanta-say as a user runs it: the built binary, a temporary HOME and a
// temporary working directory holding its own "orvanta.cfg".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvanta.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string read_fd(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  return data;
}

// Runs the program with the given arguments in cwd, with HOME replaced and
// optionally PATH replaced; stdout and stderr are captured.
Result run_program(const std::string &program, const std::vector<std::string> &args,
                   const fs::path &cwd, const fs::path &home, const char *path_override = nullptr) {
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    if (kv.rfind("HOME=", 0) == 0) continue;
    if (path_override != nullptr && kv.rfind("PATH=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.push_back("HOME=" + home.string());
  if (path_override != nullptr) env.push_back(std::string("PATH=") + path_override);

  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Result r;
  // stderr is small; read stdout first, then stderr.
  std::thread err_reader([&] { r.err = read_fd(err_pipe[0]); });
  r.out = read_fd(out_pipe[0]);
  err_reader.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::vector<int16_t> tone_with_silence(int rate) {
  // Half a second of silence, one second of tone, half a second of silence.
  std::vector<int16_t> s(static_cast<size_t>(rate) * 2, 0);
  for (int i = rate / 2; i < rate / 2 + rate; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(12000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
  return s;
}

// A native engine inside the test: records the line it is sent and answers
// with a fixed wave.  It serves for at most a few seconds, then stops.
class FakeEngine {
 public:
  explicit FakeEngine(std::vector<int16_t> reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeEngine() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::string line() {
    std::lock_guard<std::mutex> g(m_);
    return line_;
  }

 private:
  void serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char ch;
      while (read(c, &ch, 1) == 1) {
        got += ch;
        if (ch == '\n') break;
      }
      {
        std::lock_guard<std::mutex> g(m_);
        line_ = got;
      }
      const char *p8 = reinterpret_cast<const char *>(reply_.data());
      size_t left = reply_.size() * 2;
      while (left > 0) {
        ssize_t n = send(c, p8, left, MSG_NOSIGNAL);
        if (n <= 0) break;
        p8 += n;
        left -= static_cast<size_t>(n);
      }
      close(c);
    }
  }
  std::vector<int16_t> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::string line_;
};

struct WavInfo {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Reads a PCM WAV by its chunks (SoX may write more than the minimal header).
bool read_wav(const fs::path &p, WavInfo &w) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  auto u32 = [&](size_t o) { uint32_t v; std::memcpy(&v, b.data() + o, 4); return v; };
  auto u16 = [&](size_t o) { uint16_t v; std::memcpy(&v, b.data() + o, 2); return v; };
  size_t off = 12;
  bool have_fmt = false;
  while (off + 8 <= b.size()) {
    uint32_t size = u32(off + 4);
    size_t body = off + 8;
    if (std::memcmp(b.data() + off, "fmt ", 4) == 0 && body + 16 <= b.size()) {
      w.channels = u16(body + 2);
      w.rate = static_cast<int>(u32(body + 4));
      w.bits = u16(body + 14);
      have_fmt = true;
    } else if (std::memcmp(b.data() + off, "data", 4) == 0) {
      size_t n = std::min<size_t>(size, b.size() - body) / 2;
      w.samples.resize(n);
      std::memcpy(w.samples.data(), b.data() + body, n * 2);
      return have_fmt;
    }
    off = body + size + (size & 1);
  }
  return false;
}

std::string soxi(const char *flag, const fs::path &file) {
  std::string cmd = std::string("soxi ") + flag + " '" + file.string() + "' 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (f == nullptr) return {};
  std::string out = read_fd(fileno(f));
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class SayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvanta-say-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    work_ = root_ / "work";
    fs::create_directories(home_);
    fs::create_directories(work_);
    // The library calls made in this process must not see the real home either.
    const char *old = getenv("HOME");
    saved_home_ = old != nullptr ? old : "";
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    fs::remove_all(root_);
  }

  void write_conf(const std::string &text) {
    std::ofstream(work_ / "orvanta.cfg") << text;
  }
  void native_voice(const std::string &name, int port, const char *host = "127.0.0.1") {
    write_conf("[" + name + "]\nmode = native\nfrequency = 16000\nhost = " + host +
               "\nport = " + std::to_string(port) + "\ntimeout = 300\n");
  }
  Result say(const std::vector<std::string> &args, const char *path_override = nullptr) {
    return run_program(SAY_BINARY, args, work_, home_, path_override);
  }

  fs::path root_, home_, work_;
  std::string saved_home_;
};

bool starts_with_usage(const std::string &err) {
  return err.find(std::string("Orvanta ") + ORVA_version() + "\nSposob uzycia:\n") != std::string::npos;
}

TEST_F(SayTest, WordsReachTheEngineAsOneIsoLineAndOverridesApply) {
  FakeEngine engine(tone_with_silence(16000));
  // The configured address is wrong on purpose: -H and -P must replace it.
  native_voice("ewa", 1, "127.0.0.9");
  Result r = say({"-H", "127.0.0.1", "-P", std::to_string(engine.port()), "-o", "out.wav", "Dzień", "dobry"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(engine.line(), "Dzie\xF1 dobry\n");
  WavInfo w;
  ASSERT_TRUE(read_wav(work_ / "out.wav", w));
  EXPECT_EQ(w.rate, 16000);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  // Only the located speech is written: one second of tone, cut to blocks,
  // exactly the middle part that the library locates for the same reply.
  EXPECT_GT(w.samples.size(), 15000u);
  EXPECT_LT(w.samples.size(), 17000u);
  fs::path saved = fs::current_path();
  fs::current_path(work_);
  char *error = nullptr;
  OrvaHandle *h = ORVA_openNetwork("ewa", "127.0.0.1", engine.port(), &error);
  fs::current_path(saved);
  ASSERT_NE(h, nullptr) << (error ? error : "");
  int32_t lead = 0, len = 0, trail = 0;
  int16_t *s = ORVA_getSentence(h, "Dzień dobry", &lead, &len, &trail, 1.0, &error);
  ASSERT_NE(s, nullptr) << (error ? error : "");
  EXPECT_GT(lead, 0);
  EXPECT_GT(trail, 0);
  ASSERT_EQ(w.samples.size(), static_cast<size_t>(len));
  EXPECT_EQ(0, std::memcmp(w.samples.data(), s + lead, static_cast<size_t>(len) * 2));
  std::free(s);
  ORVA_close(h);
}

TEST_F(SayTest, NoWordsSpeakTheDefaultSentence) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  Result r = say({"-o", "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(engine.line(), "Test testowy\n");
}

TEST_F(SayTest, UsageErrorsAndLibraryErrors) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;  // expected standard error, or null for the usage text
  } cases[] = {
      {{"-v", "nieznany", "x"}, 1, "Brak sekcji [nieznany] w konfiguracji\n"},
      {{""}, 1, "Puste zdanie\n"},
      {{"-t", "0.49", "x"}, 2, nullptr},
      {{"-t", "2.01", "x"}, 2, nullptr},
      {{"-t", "abc", "x"}, 2, nullptr},
      {{"-t", "nan", "x"}, 2, nullptr},
      // Each tempo is checked as it is parsed: a later good one does not excuse it.
      {{"-t", "3", "-t", "1.5", "x"}, 2, nullptr},
      {{"-t", "0.1", "-h"}, 2, nullptr},
      {{"-x", "x"}, 2, nullptr},
      {{"-v"}, 2, nullptr},
      {{"-h"}, 0, nullptr},
  };
  for (const auto &c : cases) {
    std::string label = c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    Result r = say(c.args);
    EXPECT_EQ(r.status, c.status) << label << ": " << r.err;
    if (c.err != nullptr)
      EXPECT_EQ(r.err, c.err) << label;
    else
      EXPECT_TRUE(starts_with_usage(r.err)) << label << ": " << r.err;
  }
}

TEST_F(SayTest, TempoLimitsAreInclusive) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  for (const char *t : {"0.499", "2.001"}) {
    Result r = say({"-t", t, "-o", "t.wav", "x"});
    EXPECT_EQ(r.status, 0) << t << ": " << r.err;
    EXPECT_TRUE(fs::exists(work_ / "t.wav")) << t;
    fs::remove(work_ / "t.wav");
  }
}

TEST_F(SayTest, UsageListsTheConfiguredVoices) {
  write_conf("[ewa]\nmode = native\nfrequency = 1\n[JACEK]\nmode = native\nfrequency = 1\n");
  Result r = say({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Orvanta ") + ORVA_version() + "\nSposob uzycia:\n" + SAY_BINARY +
                       " [-H host] [-P port] [-v voice] [-p pauses] [-t tempo (0.5..2.0)] [-o file] [slowo...]\n"
                       "Dostepne glosy:\n  Ewa\n  Jacek\n");
}

TEST_F(SayTest, OutputNameIsOneShellWord) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  const std::string name = "it's a $(touch pwned) `touch pwned2`.wav";
  Result r = say({"-o", name, "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(work_ / name));
  EXPECT_FALSE(fs::exists(work_ / "pwned"));
  EXPECT_FALSE(fs::exists(work_ / "pwned2"));

  // A command far longer than a fixed buffer would hold is neither cut nor refused.
  fs::path deep = work_;
  for (int i = 0; i < 4; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string long_name = (deep / "mowa.wav").string();
  Result longer = say({"-o", long_name, "x"});
  ASSERT_EQ(longer.status, 0) << longer.err;
  EXPECT_TRUE(fs::exists(long_name));
}

TEST_F(SayTest, PlayerFailuresAreReported) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  // No SoX on this PATH: the shell cannot find the player.
  fs::create_directories(root_ / "emptybin");
  std::string path = (root_ / "emptybin").string();
  Result missing = say({"-o", "out.wav", "x"}, path.c_str());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("orvanta-say: "), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(work_ / "out.wav"));

  // SoX runs but cannot write the file.
  Result unwritable = say({"-o", "no/such/dir/out.wav", "x"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("orvanta-say: "), std::string::npos) << unwritable.err;
}

// A player on PATH in place of SoX's, which records the words it was started
// with, whether it ignores SIGPIPE, and the bytes it was fed.
class FakePlayerTest : public SayTest {
 protected:
  void SetUp() override {
    SayTest::SetUp();
    fs::create_directories(root_ / "bin");
    for (const char *name : {"play", "sox"}) {
      fs::path script = root_ / "bin" / name;
      std::ofstream(script) << "#!/bin/sh\n"
                            << "{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                            << "  grep '^SigIgn' /proc/$$/status; } > '" << (root_ / "player.args").string() << "'\n"
                            << "exec cat > '" << (root_ / "player.raw").string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    path_ = (root_ / "bin").string() + ":/usr/bin:/bin";
  }
  Result say(const std::vector<std::string> &args) { return SayTest::say(args, path_.c_str()); }
  std::string file(const char *name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string path_;
};

TEST_F(FakePlayerTest, CommandAndSamples) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  const std::string raw = "[-q]\n[-t]\n[raw]\n[-e]\n[signed]\n[-b]\n[16]\n[-c]\n[1]\n[-r]\n[16000]\n[-]\n";
  struct Case {
    std::vector<std::string> args;
    std::string words;  // as the player saw them
  } cases[] = {
      {{"x"}, "play\n" + raw},
      {{"-t", "0.5", "x"}, "play\n" + raw + "[tempo]\n[-s]\n[0.50]\n"},
      {{"-o", "a b.wav", "-t", "1.5", "x"}, "sox\n" + raw + "[a b.wav]\n[tempo]\n[-s]\n[1.50]\n"},
      {{"-t", "1.996", "-o", "o.wav", "x"}, "sox\n" + raw + "[o.wav]\n[tempo]\n[-s]\n[2.00]\n"},
  };
  // The located middle part of the same reply, as the library gives it.
  fs::path saved = fs::current_path();
  fs::current_path(work_);
  char *error = nullptr;
  OrvaHandle *h = ORVA_openNetwork("ewa", nullptr, 0, &error);
  fs::current_path(saved);
  ASSERT_NE(h, nullptr) << (error ? error : "");
  int32_t lead = 0, len = 0, trail = 0;
  int16_t *s = ORVA_getSentence(h, "x", &lead, &len, &trail, 1.0, &error);
  ASSERT_NE(s, nullptr) << (error ? error : "");
  const std::string middle(reinterpret_cast<const char *>(s + lead), static_cast<size_t>(len) * 2);
  std::free(s);
  ORVA_close(h);

  for (const auto &c : cases) {
    fs::remove(root_ / "player.args");
    fs::remove(root_ / "player.raw");
    Result r = say(c.args);
    ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    const std::string seen = file("player.args");
    const size_t ign = seen.find("SigIgn:");
    ASSERT_NE(ign, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, ign), c.words) << c.args[0];
    // The player starts with the signals a shell would give it.
    const unsigned long ignored = std::stoul(seen.substr(ign + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0ul) << seen.substr(ign);
    EXPECT_EQ(file("player.raw"), middle) << c.args[0];
  }
}

TEST_F(FakePlayerTest, RepeatedOptionsTakeTheirLastValue) {
  FakeEngine engine(tone_with_silence(16000));
  write_conf("[ewa]\nmode = native\nfrequency = 16000\nhost = 127.0.0.9\nport = 1\ntimeout = 300\n");
  Result r = say({"-v", "nieznany", "-v", "ewa", "-H", "127.0.0.8", "-H", "127.0.0.1", "-P", "2", "-P",
                  std::to_string(engine.port()), "-t", "0.7", "-t", "1.25", "-o", "a.wav", "-o", "b.wav", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string seen = file("player.args");
  EXPECT_NE(seen.find("[-]\n[b.wav]\n[tempo]\n[-s]\n[1.25]\n"), std::string::npos) << seen;
}

#ifdef ESPEAK_ENGINE
// The stand-in engine, started by the test on a free port and ended by it.
class RealEngine {
 public:
  RealEngine() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    close(probe);
    pid_ = fork();
    if (pid_ == 0) {
      std::string port = std::to_string(port_);
      execl(ESPEAK_ENGINE, ESPEAK_ENGINE, "--port", port.c_str(), "-l", ESPEAK_VOICE, "--vol", "99",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    // Wait until it accepts.
    for (int i = 0; i < 200; ++i) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
      close(s);
      if (ok) break;
      usleep(20000);
    }
  }
  ~RealEngine() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class SayEngineTest : public SayTest {
 protected:
  void SetUp() override {
    SayTest::SetUp();
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(engine_.port()) +
               "\nsilmpx = 1.0\n");
  }
  double seconds(const char *file) {
    WavInfo w;
    if (!read_wav(work_ / file, w) || w.rate == 0) return 0;
    return static_cast<double>(w.samples.size()) / w.rate;
  }
  RealEngine engine_;
};

const char *kSentence = "Dzień dobry, to jest próba mowy. Czy wszystko słychać wyraźnie?";

TEST_F(SayEngineTest, WritesTheLocatedSpeechAsWav) {
  Result r = say({"-o", "out.wav", kSentence});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(soxi("-r", work_ / "out.wav"), "22050");
  EXPECT_EQ(soxi("-c", work_ / "out.wav"), "1");
  EXPECT_EQ(soxi("-b", work_ / "out.wav"), "16");
  WavInfo w;
  ASSERT_TRUE(read_wav(work_ / "out.wav", w));
  EXPECT_GT(w.samples.size(), 22050u / 2);

}

TEST_F(SayEngineTest, TempoAndPausesChangeTheLength) {
  ASSERT_EQ(say({"-o", "plain.wav", kSentence}).status, 0);
  ASSERT_EQ(say({"-t", "1.5", "-o", "fast.wav", kSentence}).status, 0);
  ASSERT_EQ(say({"-p", "2.0", "-o", "slow.wav", kSentence}).status, 0);
  double plain = seconds("plain.wav"), fast = seconds("fast.wav"), slow = seconds("slow.wav");
  ASSERT_GT(plain, 0.5);
  EXPECT_NEAR(plain / fast, 1.5, 0.1);
  EXPECT_GT(slow, plain + 0.05);
}
#endif

}  // namespace
