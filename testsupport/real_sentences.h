// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Real Polish prose for measurements on speech: sentences of Debian's
// fortunes-pl (its UTF-8 files, the names without an extension; chat logs'
// times and nicknames left out) and manpages-pl (section 1, the roff markup
// stripped), taken in a fixed order so that every run measures the same
// sentences.  Read from the installed packages, not copied into this tree.
// Needs orvanta_sentences.
#ifndef ORVANTA_TESTSUPPORT_REAL_SENTENCES_H
#define ORVANTA_TESTSUPPORT_REAL_SENTENCES_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sentences.h"

namespace realtext {

inline constexpr const char *fortunes_dir = "/usr/share/games/fortunes/pl";
inline constexpr const char *manpages_dir = "/usr/share/man/pl/man1";

// The files of dir whose names end in suffix (with suffix "", those
// without a dot).
inline std::vector<std::filesystem::path> sorted_files(const char *dir, const std::string &suffix) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    bool match = suffix.empty() ? name.find('.') == std::string::npos
                                : name.size() > suffix.size() &&
                                      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (match && e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A sentence worth speaking: some letters, not too long for one request.
inline bool usable(const std::string &s) {
  if (s.size() < 4 || s.size() > 300) return false;
  size_t letters = 0;
  for (unsigned char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0) ++letters;
  return letters * 2 >= s.size();
}

// Adds at most per_text usable sentences of text to out.
inline void take_sentences(const std::string &text, size_t per_text, std::vector<std::string> &out) {
  size_t taken = 0;
  for (const sentences::Sentence &s : sentences::split(text)) {
    if (taken == per_text) break;
    std::string flat = s.text;
    for (char &c : flat)
      if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    if (!usable(flat)) continue;
    out.push_back(flat);
    ++taken;
  }
}

// A line of a chat log without its time and nickname ("23:10:12 <@nick> ").
inline std::string chat_line(const std::string &line) {
  if (line.size() < 6 || line[0] < '0' || line[0] > '9' || line[2] != ':') return line;
  size_t close = line.find("> ");
  return close == std::string::npos ? line : line.substr(close + 2);
}

// Up to count sentences of the fortunes: the first few of each file's first
// fortunes, file by file.
inline std::vector<std::string> fortune_sentences(size_t count) {
  std::vector<std::string> out;
  for (const auto &file : sorted_files(fortunes_dir, "")) {
    std::ifstream in(file, std::ios::binary);
    std::string line, fortune;
    size_t fortunes = 0;
    while (out.size() < count && fortunes < 3 && std::getline(in, line)) {
      if (line == "%") {
        take_sentences(fortune, 2, out);
        fortune.clear();
        ++fortunes;
      } else if (!line.empty() && line[0] != '#') {
        fortune += chat_line(line) + "\n";
      }
    }
    if (out.size() >= count) break;
  }
  out.resize(std::min(out.size(), count));
  return out;
}

// The text of a roff page: requests dropped, escapes removed or replaced.
inline std::string roff_text(const std::string &page) {
  std::string text;
  size_t at = 0;
  while (at < page.size()) {
    size_t lf = page.find('\n', at);
    if (lf == std::string::npos) lf = page.size();
    std::string line = page.substr(at, lf - at);
    at = lf + 1;
    if (line.empty()) {
      text += "\n\n";
      continue;
    }
    if (line[0] == '.' || line[0] == '\'') continue;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\') {
        text += line[i];
        continue;
      }
      if (++i >= line.size()) break;
      switch (line[i]) {
        case 'f': ++i; if (i < line.size() && line[i] == '(') i += 2; break;  // font change
        case '(': i += 2; text += ' '; break;                                   // a special sign
        case '-': text += '-'; break;
        case 'e': text += '\\'; break;
        case '*': ++i; if (i < line.size() && line[i] == '(') i += 2; break;    // a string
        default: break;                                                          // \& \| \c ...
      }
    }
    text += '\n';
  }
  return text;
}

// Up to count sentences of Polish manual pages (section 1, file by file).
inline std::vector<std::string> manpage_sentences(size_t count) {
  std::vector<std::string> out;
  for (const auto &file : sorted_files(manpages_dir, ".1.gz")) {
    std::string command = "zcat '" + file.string() + "' 2>/dev/null";
    FILE *f = popen(command.c_str(), "r");
    if (f == nullptr) break;
    std::string page;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) page.append(buf, n);
    pclose(f);
    take_sentences(roff_text(page), 4, out);
    if (out.size() >= count) break;
  }
  out.resize(std::min(out.size(), count));
  return out;
}

}  // namespace realtext

#endif
