// The markup filter's building blocks, shared by the program, its tests and
// the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace velmira {

// Bytes a single read takes, at most; a longer line arrives in pieces.
inline constexpr int kLineBuffer = 8192;

// True when the character set names UTF-8 itself ("UTF-8" in any ASCII case),
// so the text needs no recoding.
bool is_utf8_charset(const char *charset);

// The text converted from charset to UTF-8. On failure it reports with perror
// (the set's name when iconv does not know it, "iconv" for input invalid in
// it) and returns nothing.
std::optional<std::string> recode_to_utf8(const char *text, std::size_t length, const char *charset);

// Writes text to out with tags removed and entities decoded.
void strip_markup(const char *text, std::FILE *out);

// p is at an "&". Writes the entity's character and returns the position after
// it, or returns nullptr, writing nothing, when no entity starts there.
const char *decode_entity(const char *p, std::FILE *out);

// Writes one code point as the synthesiser's library translates it.
void emit_code_point(int32_t c, std::FILE *out);

}  // namespace velmira
