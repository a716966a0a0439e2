// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 to ISO-8859-2 normalisation and the ISO-8859-2 to UTF-8 bridge text.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>

#include <gtest/gtest.h>

#include "golden_tsv.h"
#include "orvanta.h"
#include "owned.h"
#include "text.h"
#include "text_tables.h"

namespace {

using orvanta::normalise_text;

using golden::unescape;
using golden::utf8;

// glibc's own conversion, the reference for what the bytes mean.
std::optional<std::string> convert(const std::string &in, const char *to, const char *from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 4, '\0');
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}

// The text in a heap block of exactly its size, so that ASan sees any read
// past the terminator.
std::unique_ptr<char[]> exact_copy(const std::string &s) {
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

// Both passes over text: nullopt when the count says "none"; otherwise the
// result filled into a block of exactly the counted size.
std::optional<std::string> normalise_both(const std::string &text) {
  auto src = exact_copy(text);
  const size_t count = normalise_text(src.get(), nullptr);
  if (count == 0) return std::nullopt;
  std::unique_ptr<char[]> dst(new char[count]);
  EXPECT_EQ(normalise_text(src.get(), dst.get()), count);
  EXPECT_EQ(std::strlen(dst.get()) + 1, count) << "count and fill disagree";
  return std::string(dst.get());
}

// ---- golden cases --------------------------------------------------------

struct Case {
  std::string name, input;
  std::optional<std::string> expected;  // ISO-8859-2
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  std::ifstream in(TEST_SOURCE_DIR "/data/normalise.tsv", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t t1 = line.find('\t');
    const size_t t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) {
      cases.push_back({"malformed_row_" + std::to_string(cases.size()), "", std::string("?")});
      continue;
    }
    Case c{line.substr(0, t1), unescape(line.substr(t1 + 1, t2 - t1 - 1)), std::nullopt};
    const std::string want = line.substr(t2 + 1);
    if (want != "NONE") {
      auto iso = convert(unescape(want), "ISO-8859-2", "UTF-8");
      c.expected = iso ? *iso : std::string("(expected text not convertible)");
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

class Golden : public testing::TestWithParam<Case> {};

TEST_P(Golden, BothPassesAndTheExportedCall) {
  const Case &c = GetParam();
  EXPECT_EQ(normalise_both(c.input), c.expected);
  auto src = exact_copy(c.input);
  CText got(ORVA_toiso2(src.get()));
  if (!c.expected) {
    EXPECT_EQ(got, nullptr);
  } else {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got.get()), *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Normalise, Golden, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

TEST(Golden, TableIsRead) { EXPECT_GT(load_cases().size(), 40u); }

// ---- whole ranges --------------------------------------------------------

bool defined_output_byte(unsigned char b) {
  return b == '\n' || (b >= 0x20 && b <= 0x7E) || b >= 0xA1;
}

TEST(Normalise, EveryBmpCodePointAloneAndBetweenLetters) {
  for (uint32_t c = 1; c <= 0xFFFF; ++c) {
    const std::string ch = utf8(c);
    for (const std::string &text : {ch, "a" + ch + "b"}) {
      const auto got = normalise_both(text);
      if (text == ch) {
        EXPECT_EQ(!got, orvanta::is_separator(static_cast<int32_t>(c))) << "U+" << std::hex << c;
      }
      if (!got) {
        EXPECT_EQ(text, ch) << "U+" << std::hex << c << " between letters gave none";
        continue;
      }
      for (unsigned char b : *got)
        ASSERT_TRUE(defined_output_byte(b)) << "U+" << std::hex << c << " gave byte " << int(b);
      if (text.size() > ch.size()) {
        ASSERT_GE(got->size(), 2u) << "U+" << std::hex << c;
        EXPECT_EQ(got->front(), 'a') << "U+" << std::hex << c;
        EXPECT_EQ(got->back(), 'b') << "U+" << std::hex << c;
      }
    }
  }
}

// The eight-byte blocks must give what the byte-wise path gives, wherever a
// character that needs care falls in or after a block.
TEST(Normalise, SpecialCharacterAtEveryBlockPosition) {
  const struct {
    const char *in, *out;
  } specials[] = {
      {",,", "\""},  {"\r\n", "\n"}, {"\r", "\n"},         {"\n", "\n"},   {"\x7f", " "},
      {"\t", " "},   {"\x01", " "},  {"\xC4\x85", "\xB1"}, {",", ","},     {"~", "~"},
      {" ", " "},    {"\xC2\xAC", ""}, {"\xE2\x80\xA6", "..."}, {"\xF0\x9F\x98\x80", "    "},
  };
  const std::string filler = "xabcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
  for (const auto &s : specials)
    for (size_t before = 1; before <= 17; ++before)
      for (size_t after = 0; after <= 17; ++after) {
        const std::string head = filler.substr(0, before), tail = filler.substr(before, after);
        EXPECT_EQ(normalise_both(head + s.in + tail), head + s.out + tail)
            << "special " << testing::PrintToString(s.in) << " after " << before << " before "
            << after;
      }
}

// Long texts go through whole-block paths that short ones never reach: every
// two- and three-byte character inside a long text of letters, controls and
// commas must give what it gives alone.  Two-byte ones and the punctuation
// block are tried at every place in a block, the other three-byte ones each
// at one place, the places rotating.
TEST(Normalise, EveryMultiByteCharacterInsideLongText) {
  const std::string filler = "xabcdefghijklmnopqr";
  const std::string tail = "\xC5\x82\t\xC4\x85,b\x7F\xC5\x9B\xC2\xA7" "c\n\xC3\xB3" "0123456789,;zwq";
  const std::string tail_iso = "\xB3 \xB1,b \xB6" " paragraf c\n\xF3" "0123456789,;zwq";
  for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    std::string between = "a";
    between.append(utf8(c)).push_back('b');
    const auto alone = normalise_both(between);
    ASSERT_TRUE(alone && alone->size() >= 2) << std::hex << c;
    const std::string mapped(alone->begin() + 1, alone->end() - 1);
    const bool everywhere = c < 0x800 || (c >= 0x2000 && c <= 0x2212);
    const size_t first = everywhere ? 1 : 1 + c % 18, last = everywhere ? 18 : first;
    for (size_t before = first; before <= last; ++before) {
      const std::string head = filler.substr(0, before);
      std::string text = head, want = head;
      text.append(utf8(c));
      want.append(mapped);
      for (int i = 0; i < 12; ++i) {  // long enough for the stores that run ahead
        text.append(tail);
        want.append(tail_iso);
      }
      auto src = exact_copy(text);
      EXPECT_EQ(normalise_text(src.get(), nullptr), want.size() + 1) << std::hex << c << " " << before;
      CText got(ORVA_toiso2(src.get()));
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got.get()), want) << std::hex << c << " after " << before;
    }
  }
}

// Overlong controls and commas, broken and cut sequences inside long text:
// the exported call (whose filling pass may store ahead) must give what the
// exact byte-wise filling gives, and both what the count says.
TEST(Normalise, OddBytesInsideLongTextAtEveryPlace) {
  const char *const odd[] = {
      "\xE0\x80\x8D\n", "\xC0\x8D\n", "\xC1\xAC,", "\xE0\x80\xAC,", "\xE0\xA0\x80",
      "\xC3", "\xC3,,", "\xE2\x80", "\xE2\x80\r\n", "\xF0\x9F\x98\x80", "\x80\xBF",
      "\xED\xA0\x80", "\xEF\xBF\xBF", ",,,", "\r\r\n", "\xC5\x82\xC5",
  };
  const std::string filler = "xabcdefghijklmnopqr";
  const std::string tail = "\xC5\x82\xC4\x85 \xE2\x80\x9E" "a\xE2\x80\x9D,b\xE2\x80\xA6" "0123456789;zwq";
  for (const char *o : odd)
    for (size_t before = 1; before <= 18; ++before) {
      std::string text = filler.substr(0, before);
      text.append(o);
      for (int i = 0; i < 12; ++i) text.append(tail);
      const auto want = normalise_both(text);
      ASSERT_TRUE(want);
      auto src = exact_copy(text);
      CText got(ORVA_toiso2(src.get()));
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got.get()), *want) << testing::PrintToString(o) << " after " << before;
    }
}

TEST(Normalise, NotSignAloneIsAnEmptyResultNotNone) {
  EXPECT_EQ(normalise_text("\xC2\xAC", nullptr), 1u);
  CText got(ORVA_toiso2("\xC2\xAC"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got.get()[0], '\0');
}

TEST(Normalise, NoneWritesNothing) {
  char dst[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(normalise_text(" \t\r\n", dst), 0u);
  EXPECT_EQ(std::string(dst, 4), "xxxx");
}

// ---- the pieces ----------------------------------------------------------

TEST(Utf8Next, ValuesAndBytesConsumed) {
  const struct {
    const char *text;
    int32_t value;
    size_t consumed;
  } rows[] = {
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC4\x85", 0x0105, 2},
      {"\xE2\x80\xA6", 0x2026, 3},
      {"\xC0\x80", 0, 2},              // overlong zero is not rejected
      {"\xED\xA0\x80", 0xD800, 3},     // nor is a surrogate
      {"\xF0\x9F\x98\x80", 0, 1},      // four-byte lead: one byte at a time
      {"\x80", 0, 1},
      {"\xFF", 0, 1},
      {"\xC3\x41", 0, 2},              // the breaking byte goes with the lead
      {"\xE2\x80\x41", 0, 3},
      {"\xC3", 0, 1},                  // cut by the end: the terminator stays
      {"\xE2\x80", 0, 2},
      {"", 0, 0},                      // at the end the cursor does not move
  };
  for (const auto &r : rows) {
    const char *cursor = r.text;
    EXPECT_EQ(orvanta::utf8_next(&cursor), r.value) << testing::PrintToString(r.text);
    EXPECT_EQ(static_cast<size_t>(cursor - r.text), r.consumed) << testing::PrintToString(r.text);
  }
  const char *none = nullptr;
  EXPECT_EQ(orvanta::utf8_next(&none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(orvanta::utf8_next(nullptr), 0);
}

TEST(IsSeparator, RangeEdgesAndExtras) {
  const struct {
    int32_t c;
    bool separator;
  } rows[] = {
      {0, true},       {9, true},       {32, true},      {33, false},     {126, false},
      {127, true},     {160, true},     {161, false},    {8191, false},   {8192, true},
      {8203, true},    {8204, false},   {0x1680, true},  {0x1681, false}, {0x180E, true},
      {0x2028, true},  {0x2029, true},  {0x202A, false}, {0x205F, true},  {0x3000, true},
      {0x3001, false}, {0x10000, false},
  };
  for (const auto &r : rows) EXPECT_EQ(orvanta::is_separator(r.c), r.separator) << std::hex << r.c;
}

TEST(Tables, EveryExtraSeparatorIsASeparator) {
  for (const int32_t *e = orvanta::separator_extra; *e != 0; ++e)
    EXPECT_TRUE(orvanta::is_separator(*e)) << std::hex << *e;
}

TEST(Tables, LatinRowsAreIndexedByCodePoint) {
  for (int i = 0; i < orvanta::latin_rows; ++i)
    EXPECT_EQ(orvanta::latin_replacements[i].code, orvanta::latin_first + i) << "row " << i;
}

// ---- iso2_to_utf8 --------------------------------------------------------

TEST(Iso2ToUtf8, EveryByteRoundTripsThroughIconv) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    const char text[2] = {static_cast<char>(b), '\0'};
    CText out(orvanta::iso2_to_utf8(text));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::strlen(out.get()), b < 0x80 ? 1u : 2u) << b;
    EXPECT_EQ(convert(out.get(), "ISO-8859-2", "UTF-8"), std::string(text)) << b;
  }
}

TEST(Iso2ToUtf8, WholeTextAndEmptyText) {
  std::string all;
  for (int b = 1; b <= 0xFF; ++b) all += static_cast<char>(b);
  CText out(orvanta::iso2_to_utf8(all.c_str()));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(convert(out.get(), "ISO-8859-2", "UTF-8"), all);
  CText polish(orvanta::iso2_to_utf8("Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1"));
  ASSERT_NE(polish, nullptr);
  EXPECT_STREQ(polish.get(), "Zażółć gęślą");
  CText empty(orvanta::iso2_to_utf8(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty.get(), "");
}

}  // namespace
