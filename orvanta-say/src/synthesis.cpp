// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "synthesis.h"

#include <algorithm>
#include <span>

#include <arpa/inet.h>

#include "edges.h"

namespace say {

namespace {

std::string address(const sockaddr_in &addr, int port) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

// The library's located speech is the coarse bound: its block search takes
// the quiet ends of words for silence, so the edges are widened to where
// the sound really ends.
void keep_whole_sounds(Spoken &spoken, int32_t trailing) {
  std::span<int16_t> wave(spoken.samples.get(), static_cast<size_t>(spoken.leading) +
                                                     static_cast<size_t>(spoken.length) +
                                                     static_cast<size_t>(trailing));
  auto begin = static_cast<size_t>(spoken.leading);
  edges::Cut cut = edges::widen(wave, begin, begin + static_cast<size_t>(spoken.length), spoken.frequency);
  edges::fade(wave, cut, spoken.frequency);
  spoken.leading = static_cast<int32_t>(cut.begin);
  spoken.length = static_cast<int32_t>(cut.end - cut.begin);
}

}  // namespace

std::string failure_hint(const OrvaHandle *handle, const char *voice) {
  std::string hint = std::string("orvanta-say: glos ") + voice;
  if (handle->mode == MODE_SAPI) return hint + ", most SAPI " + address(handle->sapiAddr, handle->sapiPort);
  hint += ", serwer silnika " + address(handle->nativeAddr, handle->nativePort);
  if (handle->respawn != 0 && handle->ivonacl != nullptr)
    hint += std::string(", program silnika ") + handle->ivonacl + " (nie odpowiada po uruchomieniu?)";
  return hint;
}

Synthesis::Synthesis(Script &script, const Settings &settings, OrvaHandle *first, int jobs, bool skip_unspeakable)
    : script_(script), settings_(settings), jobs_(std::max(jobs, 1)), skip_(skip_unspeakable), turns_(window()) {
  workers_.emplace_back([this, first] { work(first); });
  freer_ = std::thread([this] {
    std::vector<int16_t *> batch;
    std::unique_lock<std::mutex> lock(freeing_mutex_);
    for (;;) {
      to_free_.wait(lock, [&] { return !freeing_.empty() || freed_all_; });
      if (freeing_.empty()) return;
      batch.swap(freeing_);
      lock.unlock();
      for (int16_t *p : batch) std::free(p);
      batch.clear();
      lock.lock();
    }
  });
}

Synthesis::~Synthesis() {
  stop();
  for (std::thread &t : workers_) t.join();
  {
    std::lock_guard<std::mutex> lock(freeing_mutex_);
    freed_all_ = true;
    to_free_.notify_one();
  }
  freer_.join();
}

void Synthesis::release(Spoken &spoken) {
  if (spoken.samples == nullptr) return;
  std::lock_guard<std::mutex> lock(freeing_mutex_);
  freeing_.push_back(spoken.samples.release());
  to_free_.notify_one();
}

void Synthesis::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  arrived_.notify_all();
  window_.notify_all();
  for (std::condition_variable &turn : turns_) turn.notify_all();
}

void Synthesis::widen() {
  if (widened_) return;
  widened_ = true;
  for (int k = 1; k < jobs_; ++k) {
    workers_.emplace_back([this] {
      OrvaHandle *handle = ORVA_openNetwork(settings_.voice, settings_.host, settings_.port, nullptr);
      // The first handle opened the same voice: a failure here can only
      // mean fewer requests in flight, which the first worker still serves.
      if (handle == nullptr) return;
      work(handle);
      ORVA_close(handle);
    });
  }
}

bool Synthesis::take(size_t i, Spoken *out) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [&] { return ready_.count(i) != 0 || i >= end_ || stopping_; });
  auto it = ready_.find(i);
  if (it == ready_.end()) return false;
  *out = std::move(it->second);
  ready_bytes_ -= out->bytes;
  ready_.erase(it);
  taken_ = i + 1;
  // One more sentence may start; room has been freed.
  window_.notify_one();
  wake_turn();
  return true;
}

namespace {

// Speech held by the synthesis, finished or expected of the requests in
// flight: eight minutes of it at 22050 Hz.  Less keeps the workers of a
// book waiting on sentences that finished out of order (16 MiB: a tenth
// slower, 8 MiB: a third).
constexpr size_t speech_budget = size_t{20} << 20;
// Bytes of speech per byte of text until sentences have shown their own
// (the stand-in voice gives about 3.5 KB).
constexpr size_t first_speech_per_text = 4096;

}  // namespace

// Twice the text's share of the speech so far: numbers, addresses and signs
// are read as words, and give up to that much more per byte than prose.
size_t Synthesis::expected_speech(size_t text_size) const {
  size_t per_text = text_bytes_ > 0 ? speech_bytes_ / text_bytes_ + 1 : first_speech_per_text;
  return std::max<size_t>(text_size, 1) * per_text * 2;
}

void Synthesis::work(OrvaHandle *handle) {
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Four sentences per worker and two more wait ahead of the writer at
      // most.  With fewer, the workers of a book waited a third of their
      // time on sentences that finished out of order, behind one long or
      // late sentence.
      window_.wait(lock, [&] { return stopping_ || next_ >= end_ || next_ < taken_ + window(); });
      if (stopping_ || next_ >= end_) return;
      i = next_++;
    }
    Line line;
    bool got = script_.get(i, &line);
    size_t expected;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!got) {
        end_ = std::min(end_, i);
        arrived_.notify_all();
        window_.notify_all();
        return;
      }
      // No more speech than the budget, finished or expected of the
      // requests in flight: the memory held stays some MB however many
      // workers run and however long the sentences.  Room is given in the
      // order of the text, so later sentences never fill it while an earlier
      // one waits; the writer's next sentence always goes.
      expected = expected_speech(line.text.size());
      turns_[i % turns_.size()].wait(lock, [&] {
        return stopping_ ||
               (granted_ == i && (i == taken_ || ready_bytes_ + flight_bytes_ + expected <= speech_budget));
      });
      if (stopping_) return;
      granted_ = i + 1;
      flight_bytes_ += expected;
      wake_turn();  // the next sentence's
    }
    size_t text_size = line.text.size();
    Spoken spoken = speak(handle, std::move(line));
    std::lock_guard<std::mutex> lock(mutex_);
    flight_bytes_ -= expected;
    ready_bytes_ += spoken.bytes;
    if (spoken.bytes > 0) {
      speech_bytes_ += spoken.bytes;
      text_bytes_ += text_size;
    }
    ready_.emplace(i, std::move(spoken));
    if (i == taken_) arrived_.notify_one();
    // What was expected is given back, and is mostly more than came.
    wake_turn();
  }
}

Spoken Synthesis::speak(OrvaHandle *handle, Line line) {
  Spoken spoken;
  spoken.line = std::move(line);
  const char *text = spoken.line.text.c_str();
  char *iso = ORVA_toiso2(text);
  bool speakable = iso != nullptr;
  std::free(iso);
  if (!speakable && skip_) {
    spoken.unspeakable = true;
    return spoken;
  }
  int32_t trailing = 0;
  char *error = nullptr;
  spoken.samples.reset(
      ORVA_getSentence(handle, text, &spoken.leading, &spoken.length, &trailing, settings_.pauses, &error));
  if (spoken.samples == nullptr) {
    spoken.error = error != nullptr ? error : "?";
    std::free(error);
    // An empty text's message says all; otherwise name what was tried.
    if (speakable) spoken.hint = failure_hint(handle, settings_.voice);
  }
  spoken.frequency = handle->frequency;
  if (spoken.samples != nullptr) {
    spoken.bytes = sizeof(int16_t) * (static_cast<size_t>(spoken.leading) + static_cast<size_t>(spoken.length) +
                                      static_cast<size_t>(trailing));
    keep_whole_sounds(spoken, trailing);
  }
  return spoken;
}

}  // namespace say
