// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recoder against the plainest reading of its rules, on generated text:
// for an ASCII-compatible set, lines cut in the input (at most 8191 bytes up to
// a line feed) and each recoded by a conversion of its own; for any other set,
// the whole input recoded by one conversion and its UTF-8 cut as UTF-8 input
// is.  Both must hand on the same pieces and stop at the same place.
#include "prep.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
  std::vector<std::string> pieces;
  int status = 0;
  bool operator==(const Outcome &) const = default;
};

class Collect final : public velmira_prep::PieceHandler {
 public:
  bool piece(const char *text, std::size_t length) override {
    pieces.emplace_back(text, length);
    return true;
  }
  std::vector<std::string> pieces;
};

Outcome recoded(const std::string &input, const char *charset) {
  const int fd = memfd_create("recode-test", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  lseek(fd, 0, SEEK_SET);
  Collect collect;
  // The reports of a failure go to standard error, which the test leaves be.
  testing::internal::CaptureStderr();
  const int status = velmira_prep::recode_stream(fd, charset, collect);
  testing::internal::GetCapturedStderr();
  close(fd);
  return {collect.pieces, status};
}

// One conversion of the whole text from the initial state; false when iconv
// stopped at an invalid or cut sequence, with what it made before it.
bool convert(const char *charset, const std::string &in, std::string &out) {
  iconv_t cd = iconv_open("UTF-8", charset);
  char *from = const_cast<char *>(in.data());
  std::size_t left = in.size();
  out.clear();
  bool ok = true;
  while (left > 0) {
    char area[4096];
    char *to = area;
    std::size_t room = sizeof area;
    const std::size_t rc = iconv(cd, &from, &left, &to, &room);
    out.append(area, sizeof area - room);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

std::vector<std::string> cut(const std::string &text, bool last) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t line_feed = text.find('\n', pos);
    std::size_t piece;
    if (line_feed != std::string::npos && line_feed - pos < velmira_prep::kPieceMax)
      piece = line_feed - pos + 1;
    else if (text.size() - pos >= velmira_prep::kPieceMax)
      piece = velmira_prep::kPieceMax;
    else if (last)
      piece = text.size() - pos;
    else
      break;
    pieces.push_back(text.substr(pos, piece));
    pos += piece;
  }
  return pieces;
}

Outcome by_lines(const std::string &input, const char *charset) {
  Outcome want;
  for (const std::string &line : cut(input, true)) {
    std::string utf8;
    if (!convert(charset, line, utf8)) {
      want.status = 1;
      break;
    }
    want.pieces.push_back(utf8);
  }
  return want;
}

Outcome as_stream(const std::string &input, const char *charset) {
  std::string utf8;
  const bool ok = convert(charset, input, utf8);
  return {cut(utf8, ok), ok ? 0 : 1};
}

// Text of the given characters (bytes in the set), lines from empty to longer
// than a piece, and now and then a byte the set may reject.
std::string generate(uint64_t seed, const std::vector<std::string> &alphabet, const std::string &bad) {
  std::string text;
  for (int line = 0; line < 40; ++line) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::size_t length = (seed >> 33) % 7 == 0 ? 9000 + (seed >> 20) % 4000 : (seed >> 40) % 200;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      text += alphabet[(seed >> 33) % alphabet.size()];
    }
    if (line == 37 && !bad.empty()) text += bad;
    if ((seed >> 25) % 9 != 0) text += '\n';
  }
  return text;
}

struct SetCase {
  const char *charset;
  bool ascii_compatible;
  std::vector<std::string> alphabet;
  std::string bad;  // a sequence the set rejects, or empty
};

TEST(Recoder, HandsOnThePiecesOfItsRules) {
  const SetCase sets[] = {
      // a set of one byte a character: recoded by table
      {"ISO-8859-2", true, {"a", "b", " ", "<", "&", "\xB1", "\xEA", "\xBF", "\t", std::string(1, '\0')}, ""},
      {"CP1250", true, {"a", " ", "\xB9", "\x9C", "\x8C"}, "\x81"},
      // several bytes a character, no state in ASCII: many lines a call
      {"SHIFT_JIS", true, {"a", " ", "\x82\xA0", "\x88\x9F"}, "\x82\n"},
      {"GB18030", true, {"a", "\xC4\xE3", "\x81\x30\x81\x30"}, "\xFF\xFF"},
      // shift states: line by line from the initial state
      // ("$\"" is two ASCII characters, or one kana after the shift to JIS)
      {"ISO-2022-JP", true, {"$\"", "$$", "\x1B$B", "\x1B(B"}, "\x1B$B\x80"},
      {"UTF-7", true, {"a", " ", "+AQU-", "+AQUBBw-"}, ""},
      // UTF-8 under another name, and sets whose line feed is no single byte
      {"UTF8", false, {"a", " ", "\xC4\x85", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}, "\xFF"},
      {"UTF-16LE", false, {std::string("a\0", 2), std::string("\x05\x01", 2), std::string("\n\0", 2)}, ""},
      {"UTF-32BE", false, {std::string("\0\0\0a", 4), std::string("\0\0\x01\x05", 4), std::string("\0\0\0\n", 4)},
       std::string("\0\0\xD8\0", 4)},
  };
  for (const SetCase &set : sets) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(set.charset) + " seed " + std::to_string(seed));
      for (const std::string &bad : {std::string(), set.bad}) {
        const std::string input = generate(seed, set.alphabet, bad);
        const Outcome got = recoded(input, set.charset);
        const Outcome want = set.ascii_compatible ? by_lines(input, set.charset) : as_stream(input, set.charset);
        EXPECT_EQ(got.status, want.status);
        ASSERT_EQ(got.pieces.size(), want.pieces.size());
        for (std::size_t i = 0; i < want.pieces.size(); ++i) ASSERT_EQ(got.pieces[i], want.pieces[i]) << "piece " << i;
      }
    }
  }
}

}  // namespace
