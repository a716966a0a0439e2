// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_util.h"

#include <algorithm>

#include "utf8.h"

namespace orvanta::sd {
namespace {

// Text helpers that work byte by byte, except for the one that cuts UTF-8 characters. Case folding
// touches only A to Z, whatever the locale, so the bytes of multibyte characters pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = lower(c);
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < text.size();) {
    // The minimum keeps a sequence cut short by the end of the text inside it. The pieces are
    // views, valid only while the caller's text lives.
    size_t n = std::min(sentences::utf8::sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace orvanta::sd
