// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module as the server runs it: a child process driven over pipes, and a
// deterministic native engine on loopback that records what it is asked.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frames.h"
#include "loopback_server.h"

namespace sdtest {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline long ms_since(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The engine's answer to a text of n bytes: 2205 silent samples (0.1 s), 1000 + 400 n
// samples of a 441 Hz square wave, 4410 silent samples (0.2 s).  A text
// holding "powoli" is answered after 3 s, unless the client goes away first;
// one holding "awaria" gets no samples at all.
class FakeEngine {
 public:
  static constexpr int kLead = 2205, kTrail = 4410;
  static int speech_samples(size_t text_bytes) { return 1000 + 400 * static_cast<int>(text_bytes); }

  FakeEngine() : server_([this](int fd) { return answer(fd); }, 1000) {}
  int port() const { return server_.port(); }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
  }
  // Forgets the requests so far (the module's check at INIT among them).
  void forget() {
    std::lock_guard<std::mutex> l(mu_);
    requests_.clear();
  }
  // Requests whose client went away before the answer was sent.
  int abandoned() const { return abandoned_; }

 private:
  bool answer(int c) {
    std::string line = testnet::read_request(c);
    size_t lf = line.find('\n');
    if (lf == std::string::npos) return true;
    line.resize(lf);
    {
      std::lock_guard<std::mutex> l(mu_);
      requests_.push_back(line);
    }
    if (line.find("awaria") != std::string::npos) return true;
    if (line.find("powoli") != std::string::npos) {
      pollfd p = {c, POLLIN, 0};
      // Readable means the client closed: it has abandoned the request.
      if (poll(&p, 1, 3000) > 0) {
        ++abandoned_;
        return true;
      }
    }
    std::vector<int16_t> s(kLead, 0);
    int n = speech_samples(line.size());
    for (int i = 0; i < n; ++i) s.push_back((i / 25) % 2 == 0 ? 8000 : -8000);
    s.resize(s.size() + kTrail, 0);
    testnet::send_bytes(c, std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2));
    return true;
  }

  std::atomic<int> abandoned_{0};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  testnet::Server server_;  // last: its thread stops before the rest goes
};

// What the module writes: a reply or event line, or one 705 audio message.
struct Event {
  std::string line;
  bool audio = false;
  int rate = 0;
  std::vector<int16_t> samples;
};

class ModuleProcess {
 public:
  ModuleProcess(const fs::path &dir, const std::string &conf_path) : log_(dir / "module.log") {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::string home = (dir / "home").string(), cwd = (dir / "cwd").string(), log = log_.string();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      setenv("HOME", home.c_str(), 1);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execl(SD_ORVANTA, SD_ORVANTA, conf_path.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~ModuleProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && wait_exit(3000) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  void send(const std::string &text) {
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    close(in_);
    in_ = -1;
  }

  // The next event, or nothing when none comes within the time.
  std::optional<Event> next(int timeout_ms = 10000) {
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (std::optional<Event> e = parse()) return e;
      long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[65536];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buf_.append(buf, static_cast<size_t>(n));
    }
  }

  std::string next_line(int timeout_ms = 10000) {
    std::optional<Event> e = next(timeout_ms);
    if (!e) return "<nothing>";
    return e->audio ? "<audio>" : e->line;
  }

  // Every event up to and including the line `last` (or until the time is up).
  std::vector<Event> until(const std::string &last, int timeout_ms = 10000) {
    std::vector<Event> out;
    auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
      std::optional<Event> e = next(static_cast<int>(timeout_ms - ms_since(start)));
      if (!e) break;
      out.push_back(*e);
      if (!e->audio && e->line == last) break;
    }
    return out;
  }

  void handshake() {
    send("INIT\n");
    ASSERT_EQ(read_reply("299"), "299 OK LOADED SUCCESSFULLY");
    send("AUDIO\naudio_output_method=server\n.\n");
    ASSERT_EQ(next_line(), "207 OK RECEIVING AUDIO SETTINGS");
    ASSERT_EQ(next_line(), "203 OK AUDIO INITIALIZED");
  }

  // The last line of a multi-line reply with this code.
  std::string read_reply(const std::string &code) {
    for (;;) {
      std::string l = next_line();
      if (l.rfind(code + "-", 0) != 0) return l;
    }
  }

  // Exit status, or -1 when still running after the time.
  int wait_exit(int timeout_ms) {
    auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
      int status;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

  // Bytes the module has written that the test has not yet taken as events.
  size_t unread() const {
    int n = 0;
    ioctl(out_, FIONREAD, &n);
    return buf_.size() + static_cast<size_t>(n);
  }
  size_t consumed() const { return consumed_; }

  std::string log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::optional<Event> parse() {
    if (buf_.rfind("705-", 0) == 0) return parse_audio();
    size_t lf = buf_.find('\n');
    if (lf == std::string::npos) return std::nullopt;
    Event e;
    e.line = buf_.substr(0, lf);
    buf_.erase(0, lf + 1);
    consumed_ += lf + 1;
    return e;
  }

  // 705-key=value lines, "705-AUDIO", NUL, escaped bytes, LF, "705 AUDIO".
  std::optional<Event> parse_audio() {
    size_t audio = buf_.find("705-AUDIO");
    if (audio == std::string::npos) return std::nullopt;
    size_t lf = buf_.find('\n', audio);
    if (lf == std::string::npos || buf_.size() < lf + 11) return std::nullopt;
    Event e;
    e.audio = true;
    size_t n = 0;
    std::string head = buf_.substr(0, audio);
    for (size_t p = 0; p < head.size();) {
      size_t end = head.find('\n', p);
      std::string l = head.substr(p, end - p);
      if (l.rfind("705-num_samples=", 0) == 0) n = std::stoul(l.substr(16));
      if (l.rfind("705-sample_rate=", 0) == 0) e.rate = std::stoi(l.substr(16));
      p = end + 1;
    }
    EXPECT_EQ(buf_[audio + 9], '\0') << "a NUL byte follows 705-AUDIO";
    std::string bytes = orvanta::sd::unescape_audio(std::string_view(buf_).substr(audio + 10, lf - audio - 10));
    EXPECT_EQ(bytes.size(), 2 * n) << "escaped data of " << n << " samples";
    EXPECT_EQ(buf_.substr(lf + 1, 10), "705 AUDIO\n");
    e.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < e.samples.size(); ++i)
      e.samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    buf_.erase(0, lf + 11);
    consumed_ += lf + 11;
    return e;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
  size_t consumed_ = 0;
  fs::path log_;
};

}  // namespace sdtest
