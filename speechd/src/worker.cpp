// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::sd {
namespace {

struct Header {
  uint8_t type;
  uint32_t size;
} __attribute__((packed));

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

void wait_until_engine_listens(const OrvaHandle *handle) {
  constexpr int kTries = 600, kPauseUs = 5000;  // 3 s in all
  for (int i = 0; i < kTries; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    bool up = connect(s, reinterpret_cast<const sockaddr *>(&handle->nativeAddr), sizeof handle->nativeAddr) == 0;
    close(s);
    if (up) return;
    usleep(kPauseUs);
  }
}

// False when the message cannot go on (the error is sent).
bool speak_sentence(int fd, OrvaHandle *handle, const Step &step, const Prosody &prosody) {
  // Nothing speakable (only separators) is no failure, just nothing to hear.
  char *iso = ORVA_toiso2(step.text.c_str());
  if (iso == nullptr) return true;
  std::free(iso);
  int32_t lead = 0, length = 0, trail = 0;
  char *error = nullptr;
  int16_t *samples = ORVA_getSentence(handle, step.text.c_str(), &lead, &length, &trail, 1.0, &error);
  if (samples == nullptr) {
    Record r{Record::Error, 0, {}, error != nullptr ? error : "synteza nie powiodła się"};
    std::free(error);
    send(fd, r);
    return false;
  }
  int rate = handle->frequency;
  // The engine's pause is kept up to the step's limit (before the tempo
  // change): more only delays what follows.
  int32_t pause = std::min<int32_t>(trail, static_cast<int32_t>(int64_t{rate} * step.ms / 1000));
  std::span<const int16_t> speech(samples + lead, static_cast<size_t>(length + pause));
  Record audio{Record::Audio, rate, apply_prosody(prosody, rate, speech), {}};
  std::free(samples);
  return send(fd, audio) && send(fd, Record{Record::SentenceEnd, 0, {}, {}});
}

}  // namespace

std::string encode_record(const Record &r) {
  std::string payload;
  if (r.type == Record::Audio) {
    auto rate = static_cast<uint32_t>(r.rate);
    payload.append(reinterpret_cast<const char *>(&rate), sizeof rate);
    payload.append(reinterpret_cast<const char *>(r.samples.data()), r.samples.size() * sizeof(int16_t));
  } else {
    payload = r.text;
  }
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
  *out = Record{};
  out->type = static_cast<Record::Type>(h.type);
  if (out->type == Record::Audio && h.size >= sizeof(uint32_t)) {
    uint32_t rate;
    std::memcpy(&rate, p, sizeof rate);
    out->rate = static_cast<int>(rate);
    out->samples.resize((h.size - sizeof rate) / sizeof(int16_t));
    std::memcpy(out->samples.data(), p + sizeof rate, out->samples.size() * sizeof(int16_t));
  } else {
    out->text.assign(p, h.size);
  }
  pos_ += sizeof h + h.size;
  if (pos_ > 65536 && pos_ * 2 > buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

void run_steps(int fd, OrvaHandle *handle, const std::vector<Step> &steps, const Prosody &prosody) {
  for (const Step &step : steps) {
    switch (step.kind) {
      case Step::Sentence:
        if (!speak_sentence(fd, handle, step, prosody)) return;
        break;
      case Step::Mark:
        if (!send(fd, Record{Record::Mark, 0, {}, step.text})) return;
        break;
      case Step::Break: {
        // Before the first sentence the handle may not know its rate yet
        // (a bridge voice learns it from its first result).
        int rate = handle->frequency > 0 ? handle->frequency : 22050;
        Record silence{Record::Audio, rate, std::vector<int16_t>(static_cast<size_t>(rate) * step.ms / 1000), {}};
        if (!send(fd, silence)) return;
        break;
      }
    }
  }
  send(fd, Record{Record::Done, 0, {}, {}});
}

pid_t start_worker(OrvaHandle *handle, const std::vector<Step> &steps, const Prosody &prosody, int *fd,
                   bool engine_starting) {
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
    if (engine_starting && handle->mode == MODE_NATIVE) wait_until_engine_listens(handle);
    run_steps(p[1], handle, steps, prosody);
    _exit(0);
  }
  close(p[1]);
  fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
  *fd = p[0];
  return pid;
}

void end_worker(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace orvanta::sd
