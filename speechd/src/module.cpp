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
#include "icons.h"
#include "prosody.h"

namespace orvanta::sd {
namespace {

// Audio leaves in chunks of 50 ms: the server plays them as they come, so a
// stop ends the sound within one chunk.
constexpr int kChunksPerSecond = 20;
// Synthesised audio waiting to be sent; beyond it the worker waits.
constexpr size_t kMaxQueuedSeconds = 30;
// The longest sleep of the main loop. Time limits are checked after each wake-up, so an expired
// one may be noticed up to about a second late.
constexpr int kTickMs = 1000;

// A message longer than this is refused (the server's clients send far
// less); it also bounds any line the module keeps while it waits for its end.
constexpr size_t kMaxMessageBytes = 4 << 20;
// A voice that failed to open is not tried again for this long.
constexpr auto kFailedOpenMemory = std::chrono::seconds(5);
// Messages in a row without speech after which a voice is reported down.
constexpr int kFailuresReported = 3;

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

Module::Module(int in, int out, std::string conf_path) : in_(in), out_(out), conf_path_(std::move(conf_path)) {}

// Needed when run() is left by an exception; on its normal way out run() has already ended both
// child processes and reset these members. The descriptors in_ and out_ are not closed here.
Module::~Module() {
  if (check_) end_worker(check_->pid);
  if (check_ && check_->fd >= 0) close(check_->fd);
  if (message_) end_worker(message_->pid);
  if (message_ && message_->fd >= 0) close(message_->fd);
}

// One thread serves everything: pump() turns queued records into output, poll() waits for
// whichever descriptor is ready, and the time limits are checked last. Both ends are made
// non-blocking so that a slow server cannot hold up the loop.
int Module::run() {
  set_nonblocking(in_);
  set_nonblocking(out_);
  while (!quit_ && !output_broken_) {
    pump();
    pollfd fds[4];
    int n = 0, in_at = -1, out_at = -1, worker_at = -1, check_at = -1;
    if (!input_closed_) {
      in_at = n;
      fds[n++] = {in_, POLLIN, 0};
    }
    if (!output_.empty()) {
      out_at = n;
      fds[n++] = {out_, POLLOUT, 0};
    }
    // Back pressure: with 30 seconds of audio queued, the worker's pipe is no longer watched, so
    // it fills and the worker has to wait. At 22050 Hz that is 661500 samples; the floor of 8000
    // keeps the limit above zero while the rate is unknown.
    if (message_ && message_->fd >= 0 &&
        message_->queued_samples < kMaxQueuedSeconds * static_cast<size_t>(std::max(message_->rate, 8000))) {
      worker_at = n;
      fds[n++] = {message_->fd, POLLIN, 0};
    }
    if (check_ && check_->fd >= 0) {
      check_at = n;
      fds[n++] = {check_->fd, POLLIN, 0};
    }
    int r = poll(fds, static_cast<nfds_t>(n), kTickMs);
    // An interrupted poll is no error: the pass goes on to the time limits below and then polls
    // again.
    if (r < 0 && errno != EINTR) break;
    if (r > 0) {
      if (out_at >= 0 && fds[out_at].revents != 0) write_output();
      // Has to run before read_input(), where a STOP can reset message_ that read_worker()
      // dereferences. Testing for any event, not just POLLIN, lets a hang-up reach the read that
      // closes the pipe.
      if (worker_at >= 0 && fds[worker_at].revents != 0) read_worker();
      if (check_at >= 0 && fds[check_at].revents != 0) read_check();
      if (in_at >= 0 && fds[in_at].revents != 0) read_input();
    }
    check_worker();
    // The check ends when the probe closes its pipe or when its time is up. Only then are the
    // lines held back in the meantime served.
    if (check_ && (check_->done || std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - check_->since).count() >=
                                       conf_.engine_timeout_ms)) {
      finish_init();
      replay_deferred();
    }
  }
  if (check_) {
    end_worker(check_->pid);
    if (check_->fd >= 0) close(check_->fd);
    check_.reset();
  }
  if (message_) {
    end_worker(message_->pid);
    if (message_->fd >= 0) close(message_->fd);
    message_.reset();
  }
  // The answer to QUIT may still be queued when the loop ends, so it gets up to a second to leave.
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
    // A short read means that the pipe is most likely drained; a full buffer asks for another
    // round. Anything missed shows up in the next poll.
    if (static_cast<size_t>(n) < sizeof buf) break;
  }
  size_t start = 0;
  // Serves the complete lines and leaves an unfinished tail in input_ for the next read. The test
  // of quit_ keeps lines that follow a QUIT from being served.
  for (size_t lf; !quit_ && (lf = input_.find('\n', start)) != std::string::npos; start = lf + 1)
    take_line(input_.substr(start, lf - start));
  input_.erase(0, start);
  if (input_.size() > kMaxMessageBytes) {
    // A line this long is no command and no part of a message to keep.
    input_.clear();
    skipping_line_ = true;
  }
}

void Module::take_line(std::string text) {
  // What comes while INIT's check runs waits for its answer, in order, as if
  // INIT had been answered at once; only QUIT is served meanwhile.
  if (!check_ && deferred_.empty()) {
    line(std::move(text));
    return;
  }
  if (mode_ == Mode::Command && trimmed(text) == "QUIT") {
    command("QUIT");
    return;
  }
  deferred_bytes_ += text.size();
  // The limit is 8 MiB (2 * 4194304 bytes). Dropped lines are counted too, so once it is passed
  // nothing more is kept until replay_deferred() has emptied the queue.
  if (deferred_bytes_ > 2 * kMaxMessageBytes) return;  // a flood: dropped
  deferred_.push_back(std::move(text));
}

void Module::replay_deferred() {
  // A replayed INIT can start a new check, which stops the loop; the remaining lines then wait in
  // order for the next replay. New input also joins the queue while it is not empty, so nothing
  // overtakes.
  while (!check_ && !quit_ && !deferred_.empty()) {
    std::string text = std::move(deferred_.front());
    deferred_.pop_front();
    line(std::move(text));
  }
  if (deferred_.empty()) deferred_bytes_ = 0;
}

void Module::line(std::string text) {
  // An over-long line counts as one faulty line. In a message it only sets the flag, because the
  // refusal has to wait for the closing dot in end_data(); in a settings block it is passed over
  // without an answer.
  if (skipping_line_) {
    skipping_line_ = false;
    if (mode_ == Mode::Data) {
      data_too_long_ = true;
      data_.clear();
    } else if (mode_ == Mode::Command) {
      reply("300 ERR UNKNOWN COMMAND");
    }
    return;
  }
  switch (mode_) {
    case Mode::Command: command(std::string(trimmed(text))); return;
    case Mode::Block: {
      std::string_view t = trimmed(text);
      if (t == ".") {
        end_block();
        return;
      }
      size_t eq = t.find('=');
      // A line without "=" is ignored, so a malformed setting does not break off the block.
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
      // Only the CR of a CR LF ending is removed. Other blanks stay, since they belong to the
      // message.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text == ".") {
        end_data();
        return;
      }
      // A data line that begins with a dot comes with one more in front.
      if (!text.empty() && text[0] == '.') text.erase(0, 1);
      // The extra 1 stands for the LF that joins the lines. Once the flag is set, further lines
      // are discarded but still read up to the dot, so they are not taken for commands.
      if (data_too_long_ || data_.size() + text.size() + 1 > kMaxMessageBytes) {
        data_too_long_ = true;
        data_.clear();
        return;
      }
      // Testing data_.empty() instead would lose leading empty lines: the lines "" and "a" must
      // give "\na".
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
    // Kept until the closing dot, where end_data() derives the kind of message from it.
    block_ = cmd;
    data_.clear();
    data_started_ = false;
    data_too_long_ = false;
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

void Module::end_data() {
  // Set before anything can fail, so the line after the dot is read as a command whether the
  // message is spoken or refused.
  mode_ = Mode::Command;
  if (data_too_long_) {
    data_too_long_ = false;
    refuse(block_ + " dłuższe niż " + std::to_string(kMaxMessageBytes) + " bajtów");
    return;
  }
  MessageKind kind = block_ == "CHAR"         ? MessageKind::Char
                     : block_ == "KEY"        ? MessageKind::Key
                     : block_ == "SOUND_ICON" ? MessageKind::SoundIcon
                                              : MessageKind::Speak;
  speak(kind, data_);
  data_.clear();
}

void Module::end_block() {
  mode_ = Mode::Command;
  if (block_ == "AUDIO") reply("203 OK AUDIO INITIALIZED");
  else if (block_ == "LOGLEVEL") reply("203 OK LOGLEVEL SET");
  else reply("203 OK SETTINGS RECEIVED");
}

// ---- commands ----------------------------------------------------------

void Module::init() {
  // A repeated INIT is answered with success at once; the configuration is not read again and no
  // second probe starts.
  if (initialised_) {
    reply("299-Orvanta: już uruchomiony");
    reply("299 OK LOADED SUCCESSFULLY");
    return;
  }
  if (check_) return;  // the answer comes when the check ends
  std::string warning;
  conf_ = read_module_conf(conf_path_, &warning);
  if (!warning.empty()) log(1, one_line(warning));
  check_.emplace();
  check_->since = Clock::now();
  check_->pid = start_probe(Probe{conf_.default_voice}, &check_->fd);
  // Without a probe there is nothing to wait for, so the failure is recorded as a finished check
  // and answered at once through the usual path.
  if (check_->pid < 0) {
    check_->error = std::string("nie można uruchomić sprawdzenia głosu: ") + std::strerror(errno);
    check_->done = true;
    finish_init();
  }
}

void Module::read_check() {
  Check &c = *check_;
  char buf[4096];
  for (;;) {
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      close(c.fd);
      c.fd = -1;
      c.done = true;
      break;
    }
    c.reader.feed(buf, static_cast<size_t>(n));
  }
  Record r;
  // Records are taken out after the read loop, so those that arrived just before the pipe closed
  // still count.
  while (c.reader.next(&r)) {
    switch (r.type) {
      case Record::Voice: {
        // The text is a name, a tab and a variant. Without a tab the whole text is the name and
        // the variant becomes "none".
        size_t tab = r.text.find('\t');
        c.voices.push_back({r.text.substr(0, tab), tab == std::string::npos ? "none" : r.text.substr(tab + 1)});
        break;
      }
      case Record::Log: log(1, r.text); break;
      case Record::Opened: c.voice = r.text; break;
      case Record::Error: c.error = r.text; break;
      default: break;
    }
  }
}

void Module::finish_init() {
  // The check is moved out and check_ reset first, which ends the holding back of input whichever
  // answer is sent below.
  Check c = std::move(*check_);
  check_.reset();
  end_worker(c.pid);
  if (c.fd >= 0) close(c.fd);
  if (c.voice.empty() && c.error.empty())
    c.error = "silnik głosu nie odpowiedział w ciągu " + std::to_string(conf_.engine_timeout_ms) + " ms";
  // An error outweighs an opened voice: INIT succeeds only with a voice and no error. On failure
  // initialised_ stays false, so a later INIT may try again.
  if (!c.error.empty() || c.voice.empty()) {
    log(1, "INIT: " + c.error);
    reply("399-" + one_line(c.error));
    reply("399 ERR CANT INIT MODULE");
    return;
  }
  voices_ = std::move(c.voices);
  default_voice_ = c.voice;
  initialised_ = true;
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

// Lists the chosen voice first and the default as its fallback, leaving out those that failed to
// open within the last 5 seconds. The result is empty when neither is left, and speak() then
// refuses the message.
std::vector<std::string> Module::voices_to_try(const std::string &chosen) {
  std::vector<std::string> out;
  auto now = Clock::now();
  for (const std::string &name : {chosen, default_voice_}) {
    // If the chosen voice was left out, out is still empty and a default of the same name is
    // caught by the failure test below instead.
    if (!out.empty() && same_name(out.back(), name)) continue;
    auto failed = failed_open_.find(lowered(name));
    if (failed != failed_open_.end() && failed->second > now) continue;
    out.push_back(name);
  }
  return out;
}

void Module::refuse(const std::string &why) {
  log(1, "wiadomość odrzucona: " + one_line(why));
  reply("301 ERROR CANT SPEAK");
}

void Module::speak(MessageKind kind, const std::string &data) {
  if (!initialised_) {
    refuse("moduł nie został uruchomiony (INIT)");
    return;
  }
  if (kind == MessageKind::SoundIcon && !icon_name_allowed(data)) {
    refuse("nazwa ikony dźwiękowej '" + one_line(data) + "' nie jest nazwą pliku");
    return;
  }
  // Only one message runs at a time. The old one gets its 703 before the new one is answered, so
  // the server sees the two in order.
  if (message_) stop();
  std::string chosen = choose_voice(voices_, settings_, default_voice_);
  Job job{voices_to_try(chosen), kind, data, settings_, prosody_from(settings_.rate, settings_.pitch, settings_.volume),
          conf_.icon_folder};
  if (job.voices.empty()) {
    refuse("głos " + chosen + " nie otworzył się przed chwilą");
    return;
  }
  int fd = -1;
  pid_t pid = start_worker(job, &fd);
  if (pid < 0) {
    refuse(std::string("nie można uruchomić syntezy: ") + std::strerror(errno));
    return;
  }
  // Set up only once the worker has started, so a refused message never gets a 701. The clock
  // starts here with waiting set, so an engine that never delivers anything runs into the time
  // limit as well.
  message_.emplace();
  message_->pid = pid;
  message_->fd = fd;
  message_->since = Clock::now();
  message_->waiting = true;
  reply("200 OK SPEAKING");
  reply("701 BEGIN");
}

void Module::drop_unsent_audio() {
  // A frame half written must be completed, or the server would read the
  // rest of it as commands.
  for (auto it = output_.begin(); it != output_.end();) {
    // Only the front piece can be partly written. With output_offset_ at 100 in an audio frame,
    // that frame stays and the audio behind it goes, while replies keep their place.
    bool started = it == output_.begin() && output_offset_ > 0;
    it = it->audio && !started ? output_.erase(it) : std::next(it);
  }
}

void Module::stop() {
  if (!message_) return;
  drop_unsent_audio();
  finish_message("703 STOP");
}

void Module::pause() {
  if (!message_) return;
  // A pause ends at a mark (where the server resumes) when one comes within
  // a frame of audio; else at once, whatever the engine is doing.
  Message &m = *message_;
  // This is 50 ms of audio: 1102 samples at 22050 Hz, or 400 at the floor of 8000.
  size_t ahead = 0, limit = static_cast<size_t>(std::max(m.rate, 8000) / kChunksPerSecond);
  for (const Record &r : m.records) {
    if (r.type == Record::Mark || r.type == Record::SentenceEnd) {
      // Nothing is sent yet: pump() plays on to the mark or sentence end and reports the pause
      // there.
      m.pause_pending = true;
      return;
    }
    if (r.type != Record::Audio) break;
    // The front record may be partly sent already, so only its remaining samples count as lying
    // ahead.
    ahead += r.samples.size() - (&r == &m.records.front() ? m.sent : 0);
    if (ahead > limit) break;
  }
  drop_unsent_audio();
  finish_message("704 PAUSE");
}

// ---- speaking ----------------------------------------------------------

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
    switch (r.type) {
      case Record::Opened:
        m.voice = r.text;
        if (usable_rate(r.rate)) m.rate = r.rate;
        // Skips the end of the loop, so an opened voice or a log line does not count as a result
        // and the engine's silence is still timed.
        continue;
      case Record::OpenFailed: {
        size_t tab = r.text.find('\t');
        std::string name = r.text.substr(0, tab);
        failed_open_[lowered(name)] = Clock::now() + kFailedOpenMemory;
        log(1, "głos " + name + ": " + (tab == std::string::npos ? std::string() : r.text.substr(tab + 1)));
        continue;
      }
      case Record::Log: log(1, r.text); continue;
      case Record::Audio:
        if (!usable_rate(r.rate)) {
          log(1, "dźwięk o częstotliwości " + std::to_string(r.rate) + " Hz pominięty");
          continue;
        }
        // Drives the back pressure in run(); pump() subtracts again what it hands to the output.
        m.queued_samples += r.samples.size();
        m.rate = r.rate;
        break;
      default: break;
    }
    m.records.push_back(std::move(r));
    m.waiting = false;
  }
}

// Works through the records in order until the queue is dry or audio is still waiting to leave.
// Several branches end the message and so destroy m and r, which is why the loop tests message_
// anew each time and nothing uses them afterwards.
void Module::pump() {
  while (message_) {
    Message &m = *message_;
    if (m.records.empty()) {
      // A worker that finished properly left a Done record, which would have ended the message
      // earlier. An empty queue with a closed pipe therefore means that it broke off.
      if (m.worker_done) {
        message_failed("synteza przerwana bez wyniku");
      } else if (!m.waiting) {
        // The engine's silence is timed only from the moment the queue runs dry, not while earlier
        // audio is still being played out.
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
        // At 22050 Hz a chunk is 1102 samples and the last one of a record may be shorter. A
        // record without samples gives 0, sends no frame and is removed below.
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
        // The mark has been reported before the pause, so the server knows where to resume.
        if (m.pause_pending) finish_message("704 PAUSE");
        break;
      case Record::SentenceEnd:
        m.records.pop_front();
        if (m.pause_pending) finish_message("704 PAUSE");
        break;
      case Record::Error:
        message_failed("silnik: " + one_line(r.text));
        break;
      case Record::Done:
        message_spoken();
        break;
      default:
        m.records.pop_front();
        break;
    }
  }
}

void Module::finish_message(const char *event) {
  if (!message_) return;
  // The worker writes only to its own pipe: the event need not wait until
  // it has been reaped.
  pid_t pid = message_->pid;
  // SIGKILL needs no cooperation, so an engine that hangs is ended too.
  kill(pid, SIGKILL);
  if (message_->fd >= 0) close(message_->fd);
  // Reset before the event is queued; the pid was copied because end_worker() still needs it
  // afterwards.
  message_.reset();
  reply(event);
  end_worker(pid);
}

void Module::check_worker() {
  // A finished worker is left to pump(), which sees the closed pipe and reports the break-off
  // itself.
  if (!message_ || !message_->waiting || message_->worker_done) return;
  auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - message_->since).count();
  if (silent < conf_.engine_timeout_ms) return;
  message_failed("silnik nie odpowiada od " + std::to_string(silent) + " ms, wiadomość przerwana");
}

void Module::message_failed(const std::string &why) {
  // Copied because finish_message() destroys the message and its voice name with it.
  std::string voice = message_->voice;
  log(1, (voice.empty() ? std::string() : "głos " + voice + ": ") + why);
  finish_message("702 END");
  // When no voice had opened there is none to blame, so no failure is counted.
  if (voice.empty()) return;
  // The next message tries the engine again; a voice that keeps failing is
  // reported once, so that the log says why the user hears nothing.
  if (++failures_[lowered(voice)] == kFailuresReported)
    log(1, "głos " + voice + " nie działa: " + std::to_string(kFailuresReported) + " wiadomości z rzędu bez mowy");
}

void Module::message_spoken() {
  std::string voice = message_->voice;
  finish_message("702 END");
  // The first success of a voice creates its counter at 0. Resetting it below makes the count one
  // of failures in a row: two failures, a success and two more are never reported.
  int &failures = failures_[lowered(voice)];
  if (failures >= kFailuresReported) log(1, "głos " + voice + " znów działa");
  failures = 0;
}

// ---- output ------------------------------------------------------------

void Module::reply(const std::string &text) {
  // Queued behind any audio not yet sent, so events reach the server in the order in which they
  // were made.
  output_.push_back({text + "\n", false});
  write_output();
}

void Module::write_output() {
  while (!output_.empty()) {
    Piece &p = output_.front();
    // A pipe may take only part of a piece. The offset survives the return, and the next call goes
    // on from there.
    ssize_t n = write(out_, p.bytes.data() + output_offset_, p.bytes.size() - output_offset_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      // Stops the main loop and, with the queue cleared, keeps flush_output() from waiting for a
      // reader that is gone.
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
    // Worked out anew from a fixed deadline, so partial writes and interrupted polls cannot
    // stretch the total wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p = {out_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) write_output();
  }
}

void Module::log(int level, const std::string &text) const {
  // Goes to stderr because main() gives the module standard output for the protocol. A higher
  // level is more detailed: an unknown setting, logged at 4, shows only when log_level_ is at
  // least 4.
  if (level <= log_level_) std::fprintf(stderr, "sd_orvanta: %s\n", text.c_str());
}

}  // namespace orvanta::sd
