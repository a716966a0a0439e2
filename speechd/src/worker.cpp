// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <span>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "edges.h"
#include "icons.h"
#include "names.h"
#include "settings.h"
#include "text_util.h"

namespace orvanta::sd {
namespace {

struct Header {
  uint8_t type;
  uint32_t size;
} __attribute__((packed));

// Before a bridge voice's first result its rate is not known.
constexpr int kFallbackRate = 22050;

bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool send(int fd, const Record &r) { return write_all(fd, encode_record(r)); }
bool send(int fd, Record::Type type, std::string text) { return send(fd, Record{type, 0, {}, std::move(text)}); }

// Takes a heap message of the library.
std::string take_message(char *error, const char *fallback) {
  std::string out = error != nullptr ? error : fallback;
  std::free(error);
  return one_line(out);
}

std::string bad_rate(int rate) { return "błędna częstotliwość " + std::to_string(rate) + " Hz głosu"; }

int known_rate(const OrvaHandle *handle) { return usable_rate(handle->frequency) ? handle->frequency : kFallbackRate; }

// Stretches of the speech quieter than a fiftieth of its peak for 30 ms or
// more, as [begin, end) sample ranges.
std::vector<std::pair<size_t, size_t>> quiet_stretches(std::span<const int16_t> speech, int rate) {
  std::vector<std::pair<size_t, size_t>> out;
  int peak = 0;
  for (int16_t s : speech) peak = std::max(peak, std::abs(static_cast<int>(s)));
  if (peak == 0) return out;
  auto frame = static_cast<size_t>(std::max(rate / 200, 1));  // 5 ms
  constexpr size_t kMinFrames = 6;
  size_t run_begin = 0, run = 0;
  for (size_t f = 0; f * frame < speech.size(); ++f) {
    size_t b = f * frame, e = std::min(b + frame, speech.size());
    long sum = 0;
    for (size_t i = b; i < e; ++i) sum += std::abs(static_cast<int>(speech[i]));
    bool quiet = static_cast<double>(sum) / static_cast<double>(e - b) * 50.0 < peak;
    if (quiet) {
      if (run++ == 0) run_begin = b;
    } else {
      if (run >= kMinFrames) out.emplace_back(run_begin, b);
      run = 0;
    }
  }
  // A quiet end is the speech's own end, no boundary inside it.
  return out;
}

// False when the message cannot go on (the error is sent).
bool speak_sentence(int fd, OrvaHandle *handle, const Step &step, const Prosody &prosody) {
  // Nothing speakable (only separators) is no failure, just nothing to hear;
  // its marks are still passed.
  char *iso = ORVA_toiso2(step.text.c_str());
  if (iso == nullptr) {
    for (const MarkAt &m : step.marks)
      if (!send(fd, Record::Mark, m.name)) return false;
    return true;
  }
  std::free(iso);
  int32_t lead = 0, length = 0, trail = 0;
  char *error = nullptr;
  int16_t *samples = ORVA_getSentence(handle, step.text.c_str(), &lead, &length, &trail, 1.0, &error);
  if (samples == nullptr) {
    send(fd, Record::Error, take_message(error, "synteza nie powiodła się"));
    return false;
  }
  std::unique_ptr<int16_t, decltype(&std::free)> owned(samples, &std::free);
  int rate = handle->frequency;
  if (!usable_rate(rate)) {
    send(fd, Record::Error, bad_rate(rate));
    return false;
  }
  lead = std::max<int32_t>(lead, 0);
  length = std::max<int32_t>(length, 0);
  trail = std::max<int32_t>(trail, 0);
  // The located speech is the coarse bound, widened to whole sounds.
  std::span<int16_t> wave(samples, static_cast<size_t>(lead) + static_cast<size_t>(length) + static_cast<size_t>(trail));
  edges::Cut cut = edges::widen(wave, static_cast<size_t>(lead), static_cast<size_t>(lead) + static_cast<size_t>(length), rate);
  edges::fade(wave, cut, rate);
  // The engine's pause is kept up to the step's limit (before the tempo
  // change): more only delays what follows.
  auto pause = static_cast<size_t>(std::clamp<int64_t>(int64_t{rate} * step.ms / 1000, 0, INT32_MAX));
  pause = std::min(pause, wave.size() - cut.end);
  // Past a faded end the engine's "pause" is still sound: silence instead.
  if (cut.fade_out) std::fill_n(wave.begin() + static_cast<std::ptrdiff_t>(cut.end), pause, int16_t{0});
  std::span<const int16_t> speech(samples + cut.begin, cut.end - cut.begin + pause);
  std::vector<size_t> at = mark_positions(speech.first(cut.end - cut.begin), rate, step.marks);
  std::vector<int16_t> out = apply_prosody(prosody, rate, speech);
  owned.reset();
  // Positions move with the tempo.
  double scale = speech.empty() ? 1.0 : static_cast<double>(out.size()) / static_cast<double>(speech.size());
  size_t from = 0;
  for (size_t i = 0; i < step.marks.size(); ++i) {
    size_t to = std::clamp(static_cast<size_t>(std::llround(static_cast<double>(at[i]) * scale)), from, out.size());
    if (to > from && !send(fd, Record{Record::Audio, rate, {out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to)}, {}}))
      return false;
    if (!send(fd, Record::Mark, step.marks[i].name)) return false;
    from = to;
  }
  if (from < out.size() &&
      !send(fd, Record{Record::Audio, rate, {out.begin() + static_cast<long>(from), out.end()}, {}}))
    return false;
  return send(fd, Record::SentenceEnd, {});
}

bool play_icon(int fd, OrvaHandle *handle, const Step &step, const Prosody &prosody, const std::string &folder) {
  std::string path = icon_file(folder, step.text);
  std::vector<int16_t> sound;
  std::string error;
  if (!path.empty() && read_icon(path, known_rate(handle), &sound, &error)) {
    // The volume applies; tempo and pitch are the speech's.
    Prosody gain_only{1.0, 1.0, prosody.gain};
    return send(fd, Record{Record::Audio, known_rate(handle), apply_prosody(gain_only, known_rate(handle), sound), {}}) &&
           send(fd, Record::SentenceEnd, {});
  }
  if (!error.empty()) send(fd, Record::Log, error);
  if (step.spoken.empty()) return true;
  return speak_sentence(fd, handle, Step{Step::Sentence, step.spoken, 0, {}, {}}, prosody);
}

void run_steps(int fd, OrvaHandle *handle, const Job &job) {
  for (const Step &step : build_plan(job.kind, job.data, job.settings)) {
    switch (step.kind) {
      case Step::Sentence:
        if (!speak_sentence(fd, handle, step, job.prosody)) return;
        break;
      case Step::Mark:
        if (!send(fd, Record::Mark, step.text)) return;
        break;
      case Step::Break: {
        int rate = known_rate(handle);
        Record silence{Record::Audio, rate, std::vector<int16_t>(static_cast<size_t>(int64_t{rate} * step.ms / 1000)), {}};
        if (!send(fd, silence)) return;
        break;
      }
      case Step::Icon:
        if (!play_icon(fd, handle, step, job.prosody, job.icon_folder)) return;
        break;
    }
  }
  send(fd, Record::Done, {});
}

// A native voice's rate is known at its open: one the module cannot frame
// fails the open.
OrvaHandle *open_voice(const std::string &name, std::string *error) {
  char *e = nullptr;
  OrvaHandle *h = ORVA_open(name.c_str(), &e);
  if (h == nullptr) {
    *error = take_message(e, "nie można otworzyć głosu");
    return nullptr;
  }
  if (h->mode == MODE_NATIVE && !usable_rate(h->frequency)) {
    *error = bad_rate(h->frequency);
    ORVA_close(h);
    return nullptr;
  }
  return h;
}

// Runs a worker's body in the child: whatever happens it ends here, and
// never unwinds into the copy of the module it was forked from.
template <class Body>
[[noreturn]] void child(int fd, Body body) {
  int status = 0;
  try {
    body(fd);
  } catch (const std::exception &e) {
    send(fd, Record::Error, std::string("błąd wewnętrzny: ") + e.what());
    status = 1;
  } catch (...) {
    send(fd, Record::Error, "błąd wewnętrzny");
    status = 1;
  }
  _exit(status);
}

template <class Body>
pid_t fork_worker(int *fd, Body body) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    return -1;
  }
  if (pid == 0) {
    // The worker never talks to the server: an engine it starts must not
    // hold the server's pipes either.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (null > 1) close(null);
    }
    close(p[0]);
    child(p[1], body);
  }
  close(p[1]);
  fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
  *fd = p[0];
  return pid;
}

}  // namespace

bool usable_rate(int rate) { return rate >= 8000 && rate <= 96000; }

std::vector<size_t> mark_positions(std::span<const int16_t> speech, int rate, const std::vector<MarkAt> &marks) {
  std::vector<size_t> out;
  std::vector<std::pair<size_t, size_t>> gaps = quiet_stretches(speech, usable_rate(rate) ? rate : kFallbackRate);
  // The letters are spread over the sounding time only: the engine's pauses
  // (after a comma, say) hold no letters, and a word after one begins where
  // the pause ends.
  double sounding = static_cast<double>(speech.size());
  for (const auto &[b, e] : gaps) sounding -= static_cast<double>(e - b);
  // An estimate this near a pause's end is taken to be it: that is where a
  // word begins.
  double reach = 0.08 * (usable_rate(rate) ? rate : kFallbackRate);
  size_t previous = 0;
  for (const MarkAt &m : marks) {
    double want = std::clamp(m.at, 0.0, 1.0) * sounding, heard = 0, at = 0;
    size_t from = 0;
    for (const auto &[b, e] : gaps) {
      double piece = static_cast<double>(b - from);
      if (heard + piece > want) break;
      heard += piece;
      from = e;
    }
    at = static_cast<double>(from) + (want - heard);
    for (const auto &[b, e] : gaps) {
      double end = static_cast<double>(e);
      if (std::abs(end - at) <= reach && e >= previous) {
        at = end;
        break;
      }
    }
    auto place = std::clamp(static_cast<size_t>(std::llround(at)), previous, speech.size());
    out.push_back(place);
    previous = place;
  }
  return out;
}

std::string encode_record(const Record &r) {
  std::string payload;
  if (r.type == Record::Audio || r.type == Record::Opened) {
    auto rate = static_cast<uint32_t>(r.rate);
    payload.append(reinterpret_cast<const char *>(&rate), sizeof rate);
  }
  if (r.type == Record::Audio)
    payload.append(reinterpret_cast<const char *>(r.samples.data()), r.samples.size() * sizeof(int16_t));
  else
    payload += r.text;
  Header h{r.type, static_cast<uint32_t>(payload.size())};
  std::string out(reinterpret_cast<const char *>(&h), sizeof h);
  return out + payload;
}

bool RecordReader::next(Record *out) {
  if (buf_.size() - pos_ < sizeof(Header)) return false;
  Header h;
  std::memcpy(&h, buf_.data() + pos_, sizeof h);
  if (buf_.size() - pos_ - sizeof h < h.size) return false;
  const char *p = buf_.data() + pos_ + sizeof h;
  size_t size = h.size;
  *out = Record{};
  out->type = static_cast<Record::Type>(h.type);
  if ((out->type == Record::Audio || out->type == Record::Opened) && size >= sizeof(uint32_t)) {
    uint32_t rate;
    std::memcpy(&rate, p, sizeof rate);
    out->rate = rate <= 96000 ? static_cast<int>(rate) : 0;
    p += sizeof rate;
    size -= sizeof rate;
  }
  if (out->type == Record::Audio) {
    out->samples.resize(size / sizeof(int16_t));
    std::memcpy(out->samples.data(), p, out->samples.size() * sizeof(int16_t));
  } else {
    out->text.assign(p, size);
  }
  pos_ += sizeof h + h.size;
  if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

void run_job(int fd, const Job &job) {
  std::string error = "brak głosu";
  for (const std::string &name : job.voices) {
    OrvaHandle *handle = open_voice(name, &error);
    if (handle == nullptr) {
      if (!send(fd, Record::OpenFailed, name + "\t" + error)) return;
      continue;
    }
    std::unique_ptr<OrvaHandle, decltype(&ORVA_close)> owned(handle, &ORVA_close);
    if (!send(fd, Record{Record::Opened, handle->frequency, {}, name})) return;
    run_steps(fd, handle, job);
    return;
  }
  send(fd, Record::Error, error);
}

void run_probe(int fd, const Probe &probe) {
  char **names = ORVA_voices();
  std::unique_ptr<char *, decltype(&std::free)> owned_names(names, &std::free);
  std::string chosen = probe.default_voice;
  bool listed = false;
  for (char **n = names; n != nullptr && *n != nullptr; ++n) listed = listed || same_name(*n, chosen);
  if (!listed && names != nullptr && names[0] != nullptr) {
    if (!chosen.empty())
      send(fd, Record::Log, "głosu domyślnego '" + chosen + "' nie ma w orvanta.cfg, mówi pierwszy: " + names[0]);
    chosen = names[0];
  }
  std::string error;
  OrvaHandle *handle = open_voice(chosen, &error);
  if (handle == nullptr) {
    send(fd, Record::Error, error);
    return;
  }
  std::unique_ptr<OrvaHandle, decltype(&ORVA_close)> owned(handle, &ORVA_close);
  for (const Voice &v : voice_catalog(*handle->conf, names))
    if (!send(fd, Record::Voice, v.name + "\t" + v.variant)) return;
  // One short word: the engine answers (started by the library when the
  // voice allows it), and the first message does not wait for its start.
  int32_t lead = 0, length = 0, trail = 0;
  char *e = nullptr;
  int16_t *samples = ORVA_getSentence(handle, "a", &lead, &length, &trail, 1.0, &e);
  if (samples == nullptr) {
    send(fd, Record::Error, take_message(e, "silnik nie odpowiada"));
    return;
  }
  std::free(samples);
  if (!usable_rate(handle->frequency)) {
    send(fd, Record::Error, bad_rate(handle->frequency));
    return;
  }
  if (send(fd, Record{Record::Opened, handle->frequency, {}, chosen})) send(fd, Record::Done, {});
}

pid_t start_worker(const Job &job, int *fd) {
  return fork_worker(fd, [&job](int out) { run_job(out, job); });
}

pid_t start_probe(const Probe &probe, int *fd) {
  return fork_worker(fd, [&probe](int out) { run_probe(out, probe); });
}

void end_worker(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace orvanta::sd
