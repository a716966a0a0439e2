// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-bridge: a stand-in for the SAPI bridge server, speaking its line
// protocol over TCP and making the speech with espeak-ng.
#pragma once

#include <cstdint>
#include <mutex>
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

// Speech in memory.  speech_init gives espeak-ng's sample rate in Hz, 0 or
// less when it did not start; synthesize is false when espeak-ng failed.
// espeak-ng is one state for the whole process: one synthesis at a time.
int speech_init();
bool synthesize(const Engine &engine, int volume, int rate, const std::string &text,
                std::vector<int16_t> *samples);
// A PCM WAV file: RIFF header, a 16-byte "fmt " chunk, the data chunk.
std::string make_wav(const std::vector<int16_t> &samples, int sample_rate);

// The state of one connection.
struct Session {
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
  mutable std::mutex speech;  // held around each synthesis
};

// Answers one command line (without its line feed): the bytes to send back.
std::string answer(const Service &service, Session &session, std::string_view line);

}  // namespace bridge
