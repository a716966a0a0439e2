// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// orvanta-say as a user runs it: the built binary, a temporary HOME and a
// temporary working directory holding its own "orvanta.cfg"; engines inside
// the test (fake) or started by it (the stand-in), on loopback only.
#ifndef ORVANTA_SAY_FIXTURE_H
#define ORVANTA_SAY_FIXTURE_H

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
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "edges.h"
#include "loopback_server.h"
#include "scratch_dir.h"
#include "orvanta.h"

extern char **environ;

namespace saytest {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  bool signalled = false;  // ended by a signal (status 128 + its number)
  std::string out;
  std::string err;
};

inline std::string read_fd(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  return data;
}

// How a run differs from the plain one: PATH replaced, a text on standard
// input (else /dev/null), standard error on a terminal (a pseudo-terminal
// whose output is captured as the run's err).
struct RunOptions {
  const char *path_override = nullptr;
  const std::string *input = nullptr;
  bool stderr_terminal = false;
  int signal = 0;            // sent to the program this long after its start
  int signal_after_ms = 0;
};

// Runs the program with the given arguments in cwd, with HOME replaced;
// stdout and stderr are captured.
inline Result run_program(const std::string &program, const std::vector<std::string> &args, const fs::path &cwd,
                          const fs::path &home, const RunOptions &options) {
  const char *path_override = options.path_override;
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    if (kv.rfind("HOME=", 0) == 0) continue;
    if (path_override != nullptr && kv.rfind("PATH=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.push_back("HOME=" + home.string());
  if (path_override != nullptr) env.push_back(std::string("PATH=") + path_override);

  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  if (options.input != nullptr && pipe(in_pipe) != 0) return {};
  std::string terminal;
  if (options.stderr_terminal) {
    // The pseudo-terminal replaces the error pipe: its master side is read.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    terminal = ptsname(master);
    close(err_pipe[0]);
    close(err_pipe[1]);
    err_pipe[0] = master;
    err_pipe[1] = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (options.input != nullptr) {
      dup2(in_pipe[0], 0);
      close(in_pipe[1]);
    } else {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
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
  std::thread feeder;
  if (options.input != nullptr) {
    close(in_pipe[0]);
    feeder = std::thread([&] {
      signal(SIGPIPE, SIG_IGN);  // a program that stops reading early is no test failure
      size_t at = 0;
      while (at < options.input->size()) {
        ssize_t n = write(in_pipe[1], options.input->data() + at, options.input->size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(in_pipe[1]);
    });
  }
  Result r;
  std::atomic<bool> ended{false};
  std::thread killer;
  if (options.signal != 0)
    killer = std::thread([&] {
      auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.signal_after_ms);
      while (!ended && std::chrono::steady_clock::now() < at) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!ended) kill(pid, options.signal);
    });
  // stderr is small; read stdout first, then stderr.
  std::thread err_reader([&] { r.err = read_fd(err_pipe[0]); });
  r.out = read_fd(out_pipe[0]);
  int status = 0;
  if (killer.joinable()) {
    // Not reaped before the killer is done with the pid.
    siginfo_t info;
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    ended = true;
    killer.join();
  }
  waitpid(pid, &status, 0);
  // A terminal's master reads until every holder of its other side is gone
  // (then EIO); read_fd stops there.
  err_reader.join();
  if (feeder.joinable()) feeder.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.signalled = WIFSIGNALED(status);
  return r;
}

inline std::vector<int16_t> tone_with_silence(int rate) {
  // Half a second of silence, one second of tone, half a second of silence.
  std::vector<int16_t> s(static_cast<size_t>(rate) * 2, 0);
  for (int i = rate / 2; i < rate / 2 + rate; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(12000.0 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
  return s;
}

// A native engine inside the test: serves each connection on a thread of
// its own, records every line, answers with the wave its reply function
// gives for the line, after the delay its delay function gives, or fails a
// line holding fail_on (closing without data).  It stops serving by itself
// after a bounded time.
class FakeEngine {
 public:
  using Reply = std::function<std::vector<int16_t>(const std::string &line)>;
  using Delay = std::function<int(const std::string &line)>;  // milliseconds

  explicit FakeEngine(std::vector<int16_t> reply)
      : FakeEngine([reply](const std::string &) { return reply; }) {}
  explicit FakeEngine(Reply reply, Delay delay = nullptr, std::string fail_on = "")
      : reply_(std::move(reply)), delay_(std::move(delay)), fail_on_(std::move(fail_on)) {
    fd_ = testnet::listen_loopback(64, &port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeEngine() {
    stop_ = true;
    thread_.join();
    for (std::thread &t : clients_) t.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::string line() {
    std::lock_guard<std::mutex> g(m_);
    return lines_.empty() ? std::string() : lines_.back();
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
  }
  // The most connections served at the same time.
  int most_at_once() const { return most_; }
  void reset() {
    std::lock_guard<std::mutex> g(m_);
    lines_.clear();
    most_ = 0;
  }

 private:
  void serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c >= 0) clients_.emplace_back([this, c] { answer(c); });
    }
  }
  void answer(int c) {
    int now = ++active_;
    for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
    std::string line;
    char ch;
    while (read(c, &ch, 1) == 1) {
      line += ch;
      if (ch == '\n') break;
    }
    {
      std::lock_guard<std::mutex> g(m_);
      lines_.push_back(line);
    }
    if (fail_on_.empty() || line.find(fail_on_) == std::string::npos) {
      if (delay_) std::this_thread::sleep_for(std::chrono::milliseconds(delay_(line)));
      std::vector<int16_t> wave = reply_(line);
      testnet::send_bytes(c, std::string(reinterpret_cast<const char *>(wave.data()), wave.size() * 2));
    }
    --active_;
    close(c);
  }

  Reply reply_;
  Delay delay_;
  std::string fail_on_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> active_{0};
  std::atomic<int> most_{0};
  std::thread thread_;
  std::vector<std::thread> clients_;
  std::mutex m_;
  std::vector<std::string> lines_;
};

struct WavInfo {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Reads a PCM WAV by its chunks (SoX may write more than the minimal header).
inline bool read_wav(const fs::path &p, WavInfo &w) {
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

inline std::string soxi(const char *flag, const fs::path &file) {
  std::string cmd = std::string("soxi ") + flag + " '" + file.string() + "' 2>/dev/null";
  FILE *f = popen(cmd.c_str(), "r");
  if (f == nullptr) return {};
  std::string out = read_fd(fileno(f));
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A scratch folder (its HOME, and the working directory of the test and of
// the program, holding the program's orvanta.cfg).
class SayTest : public ScratchDir {
 protected:
  void native_voice(const std::string &name, int port, const char *host = "127.0.0.1") {
    write_conf("[" + name + "]\nmode = native\nfrequency = 16000\nhost = " + host +
               "\nport = " + std::to_string(port) + "\ntimeout = 300\n");
  }
  Result say(const std::vector<std::string> &args, const char *path_override = nullptr) {
    RunOptions options;
    options.path_override = path_override;
    return run_program(SAY_BINARY, args, cwd_, home_, options);
  }
  Result say_with(const std::vector<std::string> &args, const RunOptions &options) {
    return run_program(SAY_BINARY, args, cwd_, home_, options);
  }
};

// What the program writes of one sentence: the library's result for the
// text, its located speech widened to whole sounds and faded where asked.
inline std::string kept_sound(OrvaHandle *h, const char *text) {
  int32_t lead = 0, len = 0, trail = 0;
  int16_t *s = ORVA_getSentence(h, text, &lead, &len, &trail, 1.0, nullptr);
  if (s == nullptr) return {};
  std::span<int16_t> wave(s, static_cast<size_t>(lead + len + trail));
  edges::Cut cut = edges::widen(wave, static_cast<size_t>(lead), static_cast<size_t>(lead + len), h->frequency);
  edges::fade(wave, cut, h->frequency);
  std::string kept(reinterpret_cast<const char *>(s + cut.begin), (cut.end - cut.begin) * 2);
  std::free(s);
  return kept;
}

inline bool starts_with_usage(const std::string &err) {
  return err.find(std::string("Orvanta ") + ORVA_version() + "\nSposob uzycia:\n") != std::string::npos;
}

#ifdef ESPEAK_ENGINE
// The stand-in engine, started by the test on a free port and ended by it.
class RealEngine {
 public:
  RealEngine() {
    port_ = testnet::free_port();
    pid_ = fork();
    if (pid_ == 0) {
      std::string port = std::to_string(port_);
      execl(ESPEAK_ENGINE, ESPEAK_ENGINE, "--port", port.c_str(), "-l", ESPEAK_VOICE, "--vol", "99",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    // Wait until it accepts.
    sockaddr_in a = testnet::loopback(port_);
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
#endif

}  // namespace saytest

#endif
