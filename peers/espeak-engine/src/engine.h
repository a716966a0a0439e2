// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// espeak-engine: a stand-in native engine server speaking Polish with espeak-ng.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// The settings of one voice file (see voices/ewa for the format).
struct Voice {
  std::string voice = "pl";
  std::string variant;
  int rate = 165;
  int pitch = 50;
  int samplerate = 22050;
  int idle = 900;
  int timeout = 10;    // seconds, added up, that the engine waits for a client to take its speech
  int firstline = 2;   // seconds a new connection has to send its whole line
  int workers = 0;     // syntheses at once; 0: standin::default_workers()
};

// Bytes of text a request line may hold before its line feed.
inline constexpr size_t max_line = 65536;

inline constexpr int espeak_rate = 22050;

// A decimal integer in lo..hi as strtol reads it, with nothing after it; the
// rule of both the voice file's numbers and the program's arguments.
bool to_int(const char *text, int lo, int hi, int *out);

// Reads a voice file; false with a one-line message in *error.
bool read_voice_file(const std::string &path, Voice *voice, std::string *error);

// ISO-8859-2 bytes to UTF-8 (the line as the library sends it).
std::string iso2_to_utf8(const std::string &text);

// espeak-ng set up once in the serving process, before any worker is made;
// false with a message on standard error.
bool start_espeak(const Voice &voice, int volume);

struct PoolOptions {
  int workers;
  int idle;       // seconds; 0 never
  int firstline;  // seconds
  int timeout;    // seconds
  bool any_user;
};

// Serves the listening socket until the idle time has passed with no client.
void serve(int listener, const PoolOptions &options);

// What a worker tells the server on its control socket, one byte each.
inline constexpr char ready_signal = 'R';  // warmed up, waits for a request
inline constexpr char taken_signal = 'T';  // has its request, nothing sent yet
inline constexpr char alive_signal = 'A';  // still serving
// A serving worker says it is alive at least this often.
inline constexpr int alive_interval_ms = 250;

// In a worker: synthesises `line` (ISO-8859-2) and streams its samples to
// the client fd, saying it is alive on `control` while it does; true when
// the whole speech has been sent, false when it was cut (the client gone or
// too slow, espeak-ng failing).
bool speak_to(int fd, const std::string &line, int timeout_seconds, int control);
// Brings espeak-ng to the state every request starts from: called once by
// the server, before its first worker.
void warm_up();

}  // namespace engine
