// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Golden case files: one case a line, columns separated by one tab, "#"
// lines and empty lines skipped.  Escapes: \t \r \n \\, \xHH for one raw
// byte, \uXXXX and \UXXXXXXXX for a character in UTF-8.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace golden {

inline std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

inline std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char k = s[++i];
    const size_t digits = k == 'x' ? 2 : k == 'u' ? 4 : k == 'U' ? 8 : 0;
    if (digits == 0) {
      out += k == 't' ? '\t' : k == 'r' ? '\r' : k == 'n' ? '\n' : k;
      continue;
    }
    uint32_t v = 0;
    for (size_t d = 0; d < digits && i + 1 < s.size(); ++d) v = v * 16 + static_cast<uint32_t>(hex_value(s[++i]));
    out += k == 'x' ? std::string(1, static_cast<char>(v)) : utf8(v);
  }
  return out;
}

// The rows of a file, each split at its tabs (columns not unescaped).  A
// file that cannot be read gives no rows.
inline std::vector<std::vector<std::string>> rows(const std::string &path) {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) cols.push_back(line.substr(at, tab - at));
    cols.push_back(line.substr(at));
    out.push_back(std::move(cols));
  }
  return out;
}

}  // namespace golden
