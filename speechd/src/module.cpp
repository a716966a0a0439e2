// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frames.h"
#include "prosody.h"

namespace orvanta::sd {
namespace {

// Audio leaves in chunks of 50 ms: the server plays them as they come, so a
// stop ends the sound within one chunk.
constexpr int kChunksPerSecond = 20;
// Synthesised audio waiting to be sent; beyond it the worker waits.
constexpr size_t kMaxQueuedSeconds = 30;
constexpr int kTickMs = 1000;

std::string lowered(std::string_view v) {
  std::string out(v);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A text that goes into one protocol line.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

Module::Module(int in, int out, std::string conf_path) : in_(in), out_(out), conf_path_(std::move(conf_path)) {}

Module::~Module() {
  end_worker(warmup_);
  if (message_) end_worker(message_->pid);
  if (message_ && message_->fd >= 0) close(message_->fd);
  for (auto &[name, handle] : handles_) ORVA_close(handle);
}

int Module::run() {
  set_nonblocking(in_);
  set_nonblocking(out_);
  while (!quit_ && !output_broken_) {
    pump();
    pollfd fds[3];
    int n = 0, in_at = -1, out_at = -1, worker_at = -1;
    if (!input_closed_) {
      in_at = n;
      fds[n++] = {in_, POLLIN, 0};
    }
    if (!output_.empty()) {
      out_at = n;
      fds[n++] = {out_, POLLOUT, 0};
    }
    if (message_ && message_->fd >= 0 &&
        message_->queued_samples < kMaxQueuedSeconds * static_cast<size_t>(std::max(message_->rate, 8000))) {
      worker_at = n;
      fds[n++] = {message_->fd, POLLIN, 0};
    }
    int r = poll(fds, static_cast<nfds_t>(n), kTickMs);
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      if (out_at >= 0 && fds[out_at].revents != 0) write_output();
      if (worker_at >= 0 && fds[worker_at].revents != 0) read_worker();
      if (in_at >= 0 && fds[in_at].revents != 0) read_input();
    }
    check_worker();
    warming_up();  // reaps it once done
  }
  if (message_) {
    end_worker(message_->pid);
    if (message_->fd >= 0) close(message_->fd);
    message_.reset();
  }
  flush_output(1000);
  return 0;
}

// ---- input -------------------------------------------------------------

void Module::read_input() {
  char buf[65536];
  for (;;) {
    ssize_t n = read(in_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // The server has gone: nobody is left to listen.
      input_closed_ = true;
      quit_ = true;
      break;
    }
    input_.append(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  size_t start = 0;
  for (size_t lf; !quit_ && (lf = input_.find('\n', start)) != std::string::npos; start = lf + 1)
    line(input_.substr(start, lf - start));
  input_.erase(0, start);
}

void Module::line(std::string text) {
  switch (mode_) {
    case Mode::Command: command(std::string(trimmed(text))); return;
    case Mode::Block: {
      std::string_view t = trimmed(text);
      if (t == ".") {
        end_block();
        return;
      }
      size_t eq = t.find('=');
      if (eq == std::string_view::npos) return;
      std::string_view key = trimmed(t.substr(0, eq)), value = trimmed(t.substr(eq + 1));
      if (block_ == "SET") {
        if (!apply_setting(settings_, key, value)) log(4, "nieznane ustawienie " + std::string(t));
      } else if (block_ == "LOGLEVEL" && key == "log_level") {
        log_level_ = std::atoi(std::string(value).c_str());
      } else if (block_ == "AUDIO" && key == "audio_output_method" && value != "server") {
        log(1, "dźwięk idzie zawsze przez serwer, nie przez '" + std::string(value) + "'");
      }
      return;
    }
    case Mode::Data: {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text == ".") {
        mode_ = Mode::Command;
        MessageKind kind = block_ == "CHAR"         ? MessageKind::Char
                           : block_ == "KEY"        ? MessageKind::Key
                           : block_ == "SOUND_ICON" ? MessageKind::SoundIcon
                                                    : MessageKind::Speak;
        speak(kind, data_);
        return;
      }
      // A data line that begins with a dot comes with one more in front.
      if (!text.empty() && text[0] == '.') text.erase(0, 1);
      if (data_started_) data_ += '\n';
      data_ += text;
      data_started_ = true;
      return;
    }
  }
}

void Module::command(const std::string &cmd) {
  if (cmd.empty()) return;
  if (cmd == "INIT") {
    init();
  } else if (cmd == "AUDIO" || cmd == "LOGLEVEL") {
    reply(cmd == "AUDIO" ? "207 OK RECEIVING AUDIO SETTINGS" : "207 OK RECEIVING LOGLEVEL SETTINGS");
    mode_ = Mode::Block;
    block_ = cmd;
  } else if (cmd == "SET") {
    reply("203 OK RECEIVING SETTINGS");
    mode_ = Mode::Block;
    block_ = cmd;
  } else if (cmd == "SPEAK" || cmd == "CHAR" || cmd == "KEY" || cmd == "SOUND_ICON") {
    reply("202 OK RECEIVING MESSAGE");
    mode_ = Mode::Data;
    block_ = cmd;
    data_.clear();
    data_started_ = false;
  } else if (cmd == "STOP") {
    stop();
  } else if (cmd == "PAUSE") {
    pause();
  } else if (cmd == "LIST VOICES") {
    list_voices();
  } else if (cmd == "QUIT") {
    reply("210 OK QUIT");
    quit_ = true;
  } else {
    reply("300 ERR UNKNOWN COMMAND");
  }
}

void Module::end_block() {
  mode_ = Mode::Command;
  if (block_ == "AUDIO") reply("203 OK AUDIO INITIALIZED");
  else if (block_ == "LOGLEVEL") reply("203 OK LOGLEVEL SET");
  else reply("203 OK SETTINGS RECEIVED");
}

// ---- commands ----------------------------------------------------------

void Module::init() {
  if (initialised_) {
    reply("299-Orvanta: już uruchomiony");
    reply("299 OK LOADED SUCCESSFULLY");
    return;
  }
  std::string warning;
  conf_ = read_module_conf(conf_path_, &warning);
  if (!warning.empty()) log(1, one_line(warning));
  char **names = ORVA_voices();
  default_voice_ = conf_.default_voice;
  if (default_voice_.empty() && names != nullptr && names[0] != nullptr) default_voice_ = names[0];
  char *error = nullptr;
  OrvaHandle *handle = ORVA_open(default_voice_.c_str(), &error);
  if (handle == nullptr) {
    std::string message = error != nullptr ? error : "nie można otworzyć głosu";
    std::free(error);
    std::free(names);
    log(1, "INIT: " + message);
    reply("399-" + one_line(message));
    reply("399 ERR CANT INIT MODULE");
    return;
  }
  voices_ = voice_catalog(*handle->conf, names);
  std::free(names);
  handles_[lowered(default_voice_)] = handle;
  initialised_ = true;
  start_warmup(handle);
  reply("299-Orvanta " + std::string(ORVA_version()) + ": " + std::to_string(voices_.size()) +
        " głos(y), domyślny " + default_voice_);
  reply("299 OK LOADED SUCCESSFULLY");
}

void Module::list_voices() {
  if (!initialised_ || voices_.empty()) {
    reply("304 CANT LIST VOICES");
    return;
  }
  for (const Voice &v : voices_) reply("200-" + one_line(v.name) + "\tpl\t" + v.variant);
  reply("200 OK VOICE LIST SENT");
}

OrvaHandle *Module::handle_for(const std::string &name) {
  std::string key = lowered(name);
  auto it = handles_.find(key);
  if (it != handles_.end()) return it->second;
  char *error = nullptr;
  OrvaHandle *handle = ORVA_open(name.c_str(), &error);
  if (handle == nullptr) {
    log(1, "głos " + name + ": " + (error != nullptr ? one_line(error) : std::string("nie można go otworzyć")));
    std::free(error);
    return nullptr;
  }
  handles_[key] = handle;
  return handle;
}

void Module::speak(MessageKind kind, const std::string &data) {
  if (!initialised_) {
    reply("301 ERROR CANT SPEAK");
    return;
  }
  if (message_) stop();
  OrvaHandle *handle = handle_for(choose_voice(voices_, settings_, default_voice_));
  if (handle == nullptr) handle = handle_for(default_voice_);
  int fd = -1;
  pid_t pid = -1;
  if (handle != nullptr) {
    std::vector<Step> steps = build_plan(kind, data, settings_);
    bool starting = handle == warmup_handle_ && warming_up();
    pid = start_worker(handle, steps, prosody_from(settings_.rate, settings_.pitch, settings_.volume), &fd, starting);
    if (pid < 0) log(1, std::string("nie można uruchomić syntezy: ") + std::strerror(errno));
  }
  if (pid < 0) {
    reply("301 ERROR CANT SPEAK");
    return;
  }
  message_.emplace();
  message_->pid = pid;
  message_->fd = fd;
  message_->rate = handle->frequency;
  message_->since = Clock::now();
  message_->waiting = true;
  reply("200 OK SPEAKING");
  reply("701 BEGIN");
}

void Module::stop() {
  if (!message_) return;
  // Audio not yet begun is dropped; a frame half written must be completed,
  // or the server would read the rest of it as commands.
  for (auto it = output_.begin(); it != output_.end();) {
    bool started = it == output_.begin() && output_offset_ > 0;
    it = it->audio && !started ? output_.erase(it) : std::next(it);
  }
  finish_message("703 STOP");
}

void Module::pause() {
  if (message_) message_->pause_pending = true;
}

// ---- speaking ----------------------------------------------------------

void Module::start_warmup(OrvaHandle *handle) {
  // Only an engine the library may start needs it; others are up or not.
  if (handle->mode != MODE_NATIVE || handle->respawn == 0) return;
  int fd = -1;
  warmup_ = start_worker(handle, {Step{Step::Sentence, "a", 0}}, Prosody{}, &fd);
  if (warmup_ < 0) return;
  // Its samples are of no use: the engine running is what counts.
  close(fd);
  warmup_handle_ = handle;
  log(4, "silnik domyślnego głosu uruchamiany zawczasu");
}

bool Module::warming_up() {
  if (warmup_ <= 0) return false;
  int status;
  if (waitpid(warmup_, &status, WNOHANG) == 0) return true;
  warmup_ = -1;
  return false;
}

void Module::read_worker() {
  Message &m = *message_;
  char buf[65536];
  for (;;) {
    ssize_t n = read(m.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      close(m.fd);
      m.fd = -1;
      m.worker_done = true;
      break;
    }
    m.reader.feed(buf, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  Record r;
  while (m.reader.next(&r)) {
    if (r.type == Record::Audio) {
      m.queued_samples += r.samples.size();
      if (r.rate > 0) m.rate = r.rate;
    }
    m.records.push_back(std::move(r));
    m.waiting = false;
  }
}

void Module::pump() {
  while (message_) {
    Message &m = *message_;
    if (m.records.empty()) {
      if (m.worker_done) {
        log(1, "synteza przerwana bez wyniku");
        finish_message("702 END");
      } else if (!m.waiting) {
        m.waiting = true;
        m.since = Clock::now();
      }
      return;
    }
    Record &r = m.records.front();
    switch (r.type) {
      case Record::Audio: {
        // One frame waits at most: what has not left can still be dropped.
        if (!output_.empty()) return;
        size_t chunk = std::min(static_cast<size_t>(std::max(r.rate / kChunksPerSecond, 1)), r.samples.size() - m.sent);
        if (chunk > 0) {
          output_.push_back({audio_frame(std::span<const int16_t>(r.samples.data() + m.sent, chunk), r.rate), true});
          m.sent += chunk;
          m.queued_samples -= chunk;
          write_output();
        }
        if (m.sent >= r.samples.size()) {
          m.sent = 0;
          m.records.pop_front();
        }
        break;
      }
      case Record::Mark:
        reply("700-" + one_line(r.text));
        reply("700 INDEX MARK");
        m.records.pop_front();
        if (m.pause_pending) finish_message("704 PAUSE");
        break;
      case Record::SentenceEnd:
        m.records.pop_front();
        if (m.pause_pending) finish_message("704 PAUSE");
        break;
      case Record::Error:
        log(1, "silnik: " + one_line(r.text));
        finish_message("702 END");
        break;
      case Record::Done:
        finish_message("702 END");
        break;
    }
  }
}

void Module::finish_message(const char *event) {
  if (!message_) return;
  // The worker writes only to its own pipe: the event need not wait until
  // it has been reaped.
  pid_t pid = message_->pid;
  kill(pid, SIGKILL);
  if (message_->fd >= 0) close(message_->fd);
  message_.reset();
  reply(event);
  end_worker(pid);
}

void Module::check_worker() {
  if (!message_ || !message_->waiting || message_->worker_done) return;
  auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - message_->since).count();
  if (silent < conf_.engine_timeout_ms) return;
  log(1, "silnik nie odpowiada od " + std::to_string(silent) + " ms, wiadomość przerwana");
  finish_message("702 END");
}

// ---- output ------------------------------------------------------------

void Module::reply(const std::string &text) {
  output_.push_back({text + "\n", false});
  write_output();
}

void Module::write_output() {
  while (!output_.empty()) {
    Piece &p = output_.front();
    ssize_t n = write(out_, p.bytes.data() + output_offset_, p.bytes.size() - output_offset_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      output_broken_ = true;
      quit_ = true;
      output_.clear();
      output_offset_ = 0;
      return;
    }
    output_offset_ += static_cast<size_t>(n);
    if (output_offset_ == p.bytes.size()) {
      output_.pop_front();
      output_offset_ = 0;
    }
  }
}

void Module::flush_output(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!output_.empty() && !output_broken_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p = {out_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) write_output();
  }
}

void Module::log(int level, const std::string &text) const {
  if (level <= log_level_) std::fprintf(stderr, "sd_orvanta: %s\n", text.c_str());
}

}  // namespace orvanta::sd
