// espeak-engine: a stand-in native engine server speaking Polish with espeak-ng.
#pragma once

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
  int timeout = 10;  // seconds a client has to send its line, and to take its speech
};

inline constexpr int espeak_rate = 22050;

// A decimal integer in lo..hi as strtol reads it, with nothing after it; the
// rule of both the voice file's numbers and the program's arguments.
bool to_int(const char *text, int lo, int hi, int *out);

// Reads a voice file; false with a one-line message in *error.
bool read_voice_file(const std::string &path, Voice *voice, std::string *error);

// ISO-8859-2 bytes to UTF-8 (the line as the library sends it).
std::string iso2_to_utf8(const std::string &text);

}  // namespace engine
