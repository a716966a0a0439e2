// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-bridge: a stand-in for the SAPI bridge server, speaking its line
// protocol over TCP and making the speech with espeak-ng.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// One engine offered by getEngine.
struct Engine {
  int number;
  std::string espeak_voice;  // espeak-ng voice name, e.g. "pl+f3"
  std::string name;          // the SAPI-style voice name the clients select
  std::string gender;        // "Female" or "Male"
  std::string language;      // Windows language identifier, 415 for Polish
  std::string vendor;
};

std::vector<Engine> default_engines();
// Reads "number:espeak-voice:name:gender:language:vendor" lines ("#" starts a
// comment line).  Empty with *error set when the file is unusable.
std::vector<Engine> read_engines(const std::string &path, std::string *error);

// Where a synthesis puts its samples as they are made; false from take
// stops the synthesis (its taker has gone).  take is also called with no
// samples, so that it can look.
struct SampleSink {
  virtual ~SampleSink() = default;
  virtual bool take(const int16_t *samples, int count) = 0;
};

// speech_init gives espeak-ng's sample rate in Hz, 0 or less when it did not
// start; synthesize is false when espeak-ng failed.  espeak-ng is one state
// for the whole process: one synthesis at a time, so syntheses at once run
// in worker processes (SynthPool).
int speech_init();
bool synthesize(const std::string &espeak_voice, int volume, int rate, const std::string &text, SampleSink *sink);

enum class Synthesis { made, failed, client_gone };

// Worker processes of this program, each with an espeak-ng of its own.  A
// worker watches the client's socket while it synthesises and stops within
// a chunk of speech (microseconds of work) once the client has closed it.
class SynthPool {
 public:
  // Starts `size` workers; call before any thread is made.  False when none
  // could be started.
  bool start(int size);
  ~SynthPool();
  // Waits for a free worker; `client` is the connection the speech is for
  // (-1: nobody to watch).
  Synthesis synthesize(int client, const Engine &engine, int volume, int rate, const std::string &text,
                       std::vector<int16_t> *samples);

 private:
  struct Worker {
    pid_t pid = -1;
    int control = -1;
  };
  bool spawn(Worker *w);
  bool exchange(const Worker &w, int client, const Engine &engine, int volume, int rate, const std::string &text,
                std::vector<int16_t> *samples, Synthesis *outcome);
  void end(Worker *w);
  Worker take();
  void give(Worker w);

  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<Worker> idle_;
};

// The worker's side, run by `espeak-bridge --synth-worker` with its control
// socket on descriptor 3: the exit status.
int synth_worker_main();
// A PCM WAV file: RIFF header, a 16-byte "fmt " chunk, the data chunk.
std::string make_wav(const std::vector<int16_t> &samples, int sample_rate);

// The state of one connection.
struct Session {
  int client = -1;  // its socket
  const Engine *engine = nullptr;
  bool pipe = false;
  std::string out_file;  // empty: no outFile given yet (or pipe)
  int volume = 100;
  int rate = 0;
};

// Where a session writes its outFile results, and what it offers.
struct Service {
  std::vector<Engine> engines;
  std::string dir;
  int sample_rate = 0;  // Hz, as espeak-ng makes every voice
  SynthPool *pool = nullptr;
};

// Answers one command line (without its line feed): the bytes to send back.
std::string answer(const Service &service, Session &session, std::string_view line);

}  // namespace bridge
