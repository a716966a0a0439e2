// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The markup filter's building blocks, shared by the program, its tests and
// the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velmira_prep {

// Bytes of one piece of text, at most: a line longer than this arrives in
// pieces, each handled as a line of its own.
inline constexpr std::size_t kPieceMax = 8191;

// True when the character set names UTF-8 itself ("UTF-8" in any ASCII case),
// so the text needs no recoding.
bool is_utf8_charset(const char *charset);

// What the filter does with each piece of the recoded text: UTF-8 from at
// most kPieceMax bytes of input, ending with its line feed unless it is cut
// or last.  It may hold NUL bytes.  False when the output failed (already
// reported).
class PieceHandler {
 public:
  virtual bool piece(const char *text, std::size_t length) = 0;

 protected:
  ~PieceHandler() = default;
};

// Reads the descriptor to its end, recodes it from charset to UTF-8 and hands
// it on piece by piece.  Returns the exit status: 0, or 1 after a failure
// that it reports on standard error (an unknown set with the set's name,
// input invalid in it with "iconv", a read error) or that the handler
// reported.
int recode_stream(int fd, const char *charset, PieceHandler &handler);

// Writes text to out with tags removed and entities decoded.
void strip_markup(const char *text, std::FILE *out);

// p is at an "&". Writes the entity's character and returns the position after
// it, or returns nullptr, writing nothing, when no entity starts there.
const char *decode_entity(const char *p, std::FILE *out);

// Writes one code point as the synthesiser's library translates it.
void emit_code_point(int32_t c, std::FILE *out);

}  // namespace velmira_prep
