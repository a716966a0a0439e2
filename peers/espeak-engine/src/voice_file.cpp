// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>

#include "engine.h"
#include "standin.h"

namespace engine {

namespace {

// Blanks inside the text stay. "\r" counts as a blank, so a file with CRLF line ends reads the
// same.
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool is_name(const std::string &s) {
  if (s.empty() || s.size() > 40) return false;
  // unsigned char, because isalnum is undefined for a negative char.
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

// The whole text must be one decimal number within lo..hi: "5x" stops at the x and fails, as does
// an empty text. On failure *out is left alone.
bool to_int(const char *text, int lo, int hi, int *out) {
  char *end = nullptr;
  // strtol does not clear errno on success, so an old error would look like an overflow.
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// Stops at the first bad line. *voice is written only once the whole file has passed; a key given
// twice keeps its last value.
bool read_voice_file(const std::string &path, Voice *voice, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  Voice v;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so messages give the line an editor
    // shows.
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    std::string where = path + ":" + std::to_string(number) + ": ";
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = where + "oczekiwano 'klucz = wartosc'";
      return false;
    }
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    bool ok;
    // A refused name is stored too, but only in the local v, which is dropped on failure.
    if (key == "voice") ok = is_name(value), v.voice = value;
    else if (key == "variant") ok = value.empty() || is_name(value), v.variant = value;
    else if (key == "rate") ok = to_int(value.c_str(), 80, 450, &v.rate);
    else if (key == "pitch") ok = to_int(value.c_str(), 0, 100, &v.pitch);
    else if (key == "samplerate") ok = to_int(value.c_str(), espeak_rate, espeak_rate, &v.samplerate);
    else if (key == "idle") ok = to_int(value.c_str(), 0, 86400, &v.idle);
    else if (key == "timeout") ok = to_int(value.c_str(), 1, 3600, &v.timeout);
    else if (key == "firstline") ok = to_int(value.c_str(), 1, 3600, &v.firstline);
    else if (key == "workers") ok = to_int(value.c_str(), 1, 64, &v.workers);
    else {
      *error = where + "nieznany klucz '" + key + "'";
      return false;
    }
    if (!ok) {
      *error = where + "bledna wartosc '" + value + "' klucza '" + key + "'";
      return false;
    }
  }
  // The file cannot give 0 (its range starts at 1), so 0 here means no workers line set it.
  if (v.workers == 0) v.workers = standin::default_workers();
  // getline ends the loop at a read error as at the end of the file; bad() tells them apart.
  if (in.bad()) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  *voice = v;
  return true;
}

}  // namespace engine
