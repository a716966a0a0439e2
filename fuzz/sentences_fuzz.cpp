// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a text to read aloud: every sentence is its exact slice
// of the input, within the limit, with only whitespace between sentences, and
// feeding the text in two chunks (cut where the first byte says) changes
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sentences.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

constexpr size_t max_bytes = 24;  // small, so that cuts happen often

void check(std::string_view text, const std::vector<sentences::Sentence> &list) {
  size_t at = 0;
  for (const sentences::Sentence &s : list) {
    if (s.text.empty() || s.text.size() > max_bytes || s.begin < at || s.end > text.size()) std::abort();
    if (text.substr(s.begin, s.end - s.begin) != s.text) std::abort();
    for (size_t i = at; i < s.begin; ++i)
      if (!is_blank(text[i])) std::abort();
    at = s.end;
  }
  for (size_t i = at; i < text.size(); ++i)
    if (!is_blank(text[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<sentences::Sentence> whole = sentences::split(text, sentences::Abbreviations::polish(), max_bytes);
  check(text, whole);

  size_t first = size > 0 ? data[0] % size : 0;
  sentences::Splitter splitter(sentences::Abbreviations::polish(), max_bytes);
  std::vector<sentences::Sentence> chunked;
  splitter.feed(text.substr(0, first), chunked);
  splitter.feed(text.substr(first), chunked);
  splitter.finish(chunked);
  if (chunked.size() != whole.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    if (chunked[i].text != whole[i].text || chunked[i].begin != whole[i].begin ||
        chunked[i].boundary != whole[i].boundary)
      std::abort();
  }
  return 0;
}
