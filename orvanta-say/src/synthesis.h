// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Sentences synthesised ahead of the one being written: a few workers, each
// with a voice handle of its own (the library serves one thread per handle),
// take the sentences in order, and the writer collects them in order.
#ifndef ORVANTA_SAY_SYNTHESIS_H
#define ORVANTA_SAY_SYNTHESIS_H

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "orvanta.h"
#include "script.h"

namespace say {

struct Spoken {
  Line line;
  std::unique_ptr<int16_t, decltype(&std::free)> samples{nullptr, &std::free};
  int32_t leading = 0;  // the sound to write: the library's located speech,
  int32_t length = 0;   // widened to whole sounds (edges.h)
  int frequency = 0;
  size_t bytes = 0;          // the whole buffer held, silence included
  bool unspeakable = false;  // nothing in it to say: skipped
  std::string error;         // the library's message when it failed
  std::string hint;          // what was tried, for the user
};

class Synthesis {
 public:
  // first is the handle the program opened (kept by the caller); the other
  // workers open their own once widen() is called.  With skip_unspeakable a
  // sentence without anything to say is passed over instead of failing.
  Synthesis(Script &script, const Settings &settings, OrvaHandle *first, int jobs, bool skip_unspeakable);
  ~Synthesis();

  // Waits for sentence i; false when the text has no sentence i.
  bool take(size_t i, Spoken *out);
  // Starts the other workers: called once the first request has made sure
  // an engine runs, so that they do not all start one at the same time.
  void widen();
  // Gives back a written sentence's speech, freed away from the caller.
  void release(Spoken &spoken);
  // Finishes the requests in flight and starts no more.
  void stop();

 private:
  void work(OrvaHandle *handle);
  Spoken speak(OrvaHandle *handle, Line line);
  // Bytes of speech a text of text_size bytes is expected to give.
  size_t expected_speech(size_t text_size) const;
  // Sentences that may be in flight ahead of the writer's.
  size_t window() const { return 4 * static_cast<size_t>(jobs_) + 2; }
  // Wakes the worker whose turn it is for room, if it waits.
  void wake_turn() { turns_[granted_ % turns_.size()].notify_one(); }

  Script &script_;
  const Settings &settings_;
  int jobs_;
  bool skip_;
  bool widened_ = false;
  std::mutex mutex_;
  // Each wait has its own: with one for all, every change woke every
  // worker and the writer, some hundred thousand wake-ups on a book, for
  // the one thread that could go on.
  std::condition_variable arrived_;  // the writer's: its sentence, or the end
  std::condition_variable window_;   // workers waiting for a sentence to start
  // Workers waiting for room in the budget: room is given in the order of
  // the text, so only the one whose turn it is can go on, and it alone is
  // woken.  The sentences in flight lie within one window of the writer's,
  // so each has a slot of its own (sentence % window); with one condition
  // for all, every sentence written or finished woke every waiting worker.
  std::vector<std::condition_variable> turns_;
  size_t next_ = 0;                     // the next sentence to start
  size_t taken_ = 0;                    // sentences handed to the writer
  size_t end_ = SIZE_MAX;               // the text has fewer sentences than this
  bool stopping_ = false;
  size_t ready_bytes_ = 0;              // speech finished, not yet taken
  size_t flight_bytes_ = 0;             // speech expected of the requests in flight
  size_t speech_bytes_ = 0;             // of every finished sentence: the ratio
  size_t text_bytes_ = 0;               //   that estimates a request's speech
  size_t granted_ = 0;                  // sentences given room in the budget
  std::map<size_t, Spoken> ready_;
  std::vector<std::thread> workers_;
  // A sentence's block is a mapping of its own, and unmapping it waits for
  // every thread of the process to drop it from its address cache: done by
  // the writer, that was a fifth of its time on a book.
  std::mutex freeing_mutex_;
  std::condition_variable to_free_;
  std::vector<int16_t *> freeing_;
  bool freed_all_ = false;
  std::thread freer_;
};

// The second line of a failure: voice, server and engine program tried.
std::string failure_hint(const OrvaHandle *handle, const char *voice);

}  // namespace say

#endif
