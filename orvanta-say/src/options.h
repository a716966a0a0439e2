// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: settings, their checks, and the usage texts.
#ifndef ORVANTA_SAY_OPTIONS_H
#define ORVANTA_SAY_OPTIONS_H

#include <string>
#include <vector>

namespace say {

constexpr int usage_status = 2;  // a command line we cannot take

struct Settings {
  const char *voice = "ewa";
  const char *host = nullptr;
  int port = 0;                   // 0: the voice's configured port
  double pauses = 1.0;
  bool tempo_given = false;
  double tempo = 0.0;
  const char *output = nullptr;   // a file, "-" for standard output, none for the sound card
  const char *type = nullptr;     // SoX's file type of the output
  const char *input = nullptr;    // -f: a file, or "-" for standard input
  const char *encoding = nullptr; // --encoding: the read text's, by its iconv name
  bool quiet = false;
  int jobs = 0;                   // requests in flight; 0 chooses
  std::vector<std::string> words;
};

// Parses argv; ends the process itself for the usage, help, version and
// voice-list requests and for a command line it refuses (status 2).
Settings parse_options(int argc, char **argv);

// Requests kept in flight when -j is not given: the usable processors, at
// most 16, fewer when memory is short (the stand-in engine's rule for its
// workers).
int default_jobs();

// Number readers: the whole text must be the number, without overflow.
bool read_real(const char *text, double *value);
bool read_whole(const char *text, long low, long high, long *value);

}  // namespace say

#endif
