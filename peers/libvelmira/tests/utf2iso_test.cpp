// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in's conversion as velmira-prep relies on it: the size asked with
// no buffer, the filling call, one character at a time, and 0 for nothing.
#include "velmira.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs velmira_utf2iso on a table of inputs, then on every code point from 1 to 0x10FFFF and on
// arguments it must refuse. Each row first asks for the size with a null buffer, then fills a
// buffer of that size and compares the count, the text and a guard byte. A size includes the
// terminator, so a row that expects two bytes expects 3, while 0 means that nothing was written at
// all.
struct Row {
  const char *name;
  std::string in;
  int flags;
  std::string out;  // empty: nothing to write, the call returns 0
};

// Flag bit 1 asks for near forms and joined marks, bit 2 turns line spaces into blanks, and 3 asks
// for both. A literal is split where the next letter is itself a hex digit, as between \xFF and b:
// unsplit, the b would be read as part of the escape.
const Row kRows[] = {
    {"polish_lower", "Zażółć gęślą jaźń\n", 1, "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1\n"},
    {"polish_upper", "ĄĆĘŁŃÓŚŹŻ", 1, "\xA1\xC6\xCA\xA3\xD1\xD3\xA6\xAC\xAF"},
    {"other_latin2", "čšžőűĺŕ", 1, "\xE8\xB9\xBE\xF5\xFB\xE5\xE0"},
    {"c1_controls_shared", "\xC2\x85", 1, "\x85"},
    {"decomposed_joined", "za\xCC\xA8Z\xCC\x87", 1, "z\xB1\xAF"},
    {"mark_without_letter_dropped", "\xCC\x81", 1, ""},
    {"mark_without_pair_dropped", "x\xCC\x81", 1, "x"},
    {"second_mark_dropped", "a\xCC\xA8\xCC\xA8", 1, "\xB1"},
    {"mark_after_near_form_not_joined", "\xC3\xA0\xCC\x81", 1, "a"},
    {"mark_without_near_flag", "a\xCC\xA8", 0, "a?"},
    {"typography", "„Cytat” – koniec…", 1, "\"Cytat\" - koniec..."},
    {"other_latin_letters", "àÑŒuvre", 1, "aNOEuvre"},
    {"symbols", "€5 ½ ©", 1, "EUR5 1/2 (C)"},
    {"guillemets_never_make_tags", "‹b› «c»", 1, "'b' \"c\""},
    {"bom_dropped", "\xEF\xBB\xBFtekst", 1, "tekst"},
    {"bom_without_near_flag", "\xEF\xBB\xBFtekst", 0, "?tekst"},
    {"no_near_form", "中😀", 1, "??"},
    {"invalid_byte", "a\xFF" "b", 1, "a?b"},
    {"cut_sequence_then_ascii", "\xE2\x82x", 1, "?x"},
    {"cut_at_end", "a\xC4", 1, "a?"},
    {"bad_lead_bytes", "\xC0\xAF", 1, "??"},
    {"overlong_three_bytes", "\xE0\x80\xAF", 1, "?"},
    {"surrogate", "\xED\xA0\x80", 1, "?"},
    {"beyond_unicode", "\xF4\x90\x80\x80", 1, "?"},
    {"lines_kept", "a\r\nb\tc\n", 1, "a\r\nb\tc\n"},
    {"lines_run_on", "a\r\nb\tc\r\rd\n", 3, "a b c  d "},
    // long ASCII runs, taken eight bytes at a time, end exactly where a
    // character that is not plain ASCII stands
    {"letters_at_every_offset", "abcdefgąbcdefghąbcdefghiąbcdefghijklmnopąq", 1,
     "abcdefg\xB1" "bcdefgh\xB1" "bcdefghi\xB1" "bcdefghijklmnop\xB1q"},
    {"mark_after_long_run", "abcdefghijz\xCC\x87", 1, "abcdefghij\xBF"},
    {"run_on_inside_long_runs", "abcdefgh\tijklmnop\r\nqrstuvwxyz\n", 3, "abcdefgh ijklmnop qrstuvwxyz "},
    {"controls_inside_long_runs", "abcdefgh\x01ijklmnop\x7Fqrstuvwx", 1, "abcdefgh\x01ijklmnop\x7Fqrstuvwx"},
    {"empty", "", 1, ""},
    {"only_dropped", "\xE2\x80\x8B\xEF\xBB\xBF", 3, ""},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class Utf2Iso : public testing::TestWithParam<Row> {};

TEST_P(Utf2Iso, SizesThenFillsExactly) {
  const Row &r = GetParam();
  const int32_t size = velmira_utf2iso(r.in.c_str(), nullptr, r.flags, 0);
  // When nothing is left to write, the terminator is not written either, so all four bytes must
  // survive.
  if (r.out.empty()) {
    EXPECT_EQ(size, 0);
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(velmira_utf2iso(r.in.c_str(), untouched, r.flags, 0), 0);
    EXPECT_EQ(std::string(untouched, 4), "xxxx");
    return;
  }
  ASSERT_EQ(size, static_cast<int32_t>(r.out.size() + 1));
  // A guard byte past the buffer shows any write beyond the size.
  std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
  // A text this short is filled in one walk without being measured first, so equal counts tie the
  // filling walk to the measuring one.
  EXPECT_EQ(velmira_utf2iso(r.in.c_str(), buf.data(), r.flags, 0), size);
  EXPECT_EQ(std::string(buf.data()), r.out);
  EXPECT_EQ(buf[static_cast<size_t>(size)], '#');
}

// velmira-prep sizes with flags 1 and fills with flags 3.
TEST_P(Utf2Iso, RunOnNeverNeedsMoreThanTheSizeWithout) {
  const Row &r = GetParam();
  // Cleared first, so that rows which already carry the run-on bit are compared with a size taken
  // without it. For lines_run_on that gives 10 against 11, because its CR LF pair becomes one
  // space.
  const int flags = r.flags & ~VELMIRA_UTF2ISO_RUNON;
  EXPECT_LE(velmira_utf2iso(r.in.c_str(), nullptr, flags | VELMIRA_UTF2ISO_RUNON, 0),
            velmira_utf2iso(r.in.c_str(), nullptr, flags, 0));
}

// The row name becomes the suffix of the test name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Utf2Iso, testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Packs six bits into each trailing byte with no validity check: U+0105 gives C4 85, from 0x105 >>
// 6 = 4 and 0x105 & 0x3F = 5.
std::string encode_naively(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {  // surrogates too, as a numeric entity can name them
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

TEST(Utf2IsoOneCharacter, EveryCodePointFitsTheCharacterBuffer) {
  // Starts at 1 because U+0000 would end the C string and leave an empty text.
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    const std::string u = encode_naively(c);
    char buf[VELMIRA_UTF2ISO_CHAR_MAX + 1];
    std::memset(buf, '#', sizeof buf);
    const int32_t n = velmira_utf2iso(u.c_str(), buf, 1, 0);
    ASSERT_LE(n, VELMIRA_UTF2ISO_CHAR_MAX) << "U+" << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(buf[VELMIRA_UTF2ISO_CHAR_MAX], '#');
    // A dropped character, such as a lone combining mark, returns 0 and leaves the buffer full of
    // '#', where strlen would find no terminator.
    if (n != 0) {
      ASSERT_EQ(std::strlen(buf) + 1, static_cast<size_t>(n));
    }
  }
}

TEST(Utf2IsoArguments, NullTextAndNonZeroReservedWriteNothing) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(velmira_utf2iso(nullptr, nullptr, 1, 0), 0);
  EXPECT_EQ(velmira_utf2iso(nullptr, buf, 1, 0), 0);
  // The text is valid here, so the non-zero reserved argument alone causes the refusal.
  EXPECT_EQ(velmira_utf2iso("abc", buf, 1, 7), 0);
  EXPECT_EQ(std::string(buf, 4), "xxxx");
}

}  // namespace
