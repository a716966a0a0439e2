// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The transcription scanner, walked over whole texts as the phrase generator
// walks them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner.h"
#include "voice_data.h"

using namespace velmira_mbrola;

namespace {

constexpr int32_t kUnwritten = -99;   // what the caller's variables start with

struct Found {
  std::string symbol;
  int32_t punct = 0, digit = 0, mark = kUnwritten, separated = 0;
  bool operator==(const Found &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Found &f) {
  return os << "{" << f.symbol << " p" << f.punct << " d" << f.digit << " m" << f.mark << " s" << f.separated << "}";
}

struct Walk {
  std::vector<Found> phones;
  std::ptrdiff_t stop;   // offset of the last call's end
};

// Each call starts with fresh out-variables, so an out-value left unwritten
// shows as kUnwritten.
Walk walk(const std::string &text) {
  Walk w;
  const char *p = text.c_str();
  for (;;) {
    const char *end = nullptr;
    Found f{"", kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    const MbrolaPhone *phone = scan_phone(&mod_mbrola_defaults, p, &end, &f.punct, &f.digit, &f.mark, &f.separated);
    w.stop = end - text.c_str();
    if (!phone) {
      EXPECT_EQ(f.punct, kUnwritten);
      EXPECT_EQ(f.digit, kUnwritten);
      EXPECT_EQ(f.mark, kUnwritten);
      EXPECT_EQ(f.separated, kUnwritten);
      break;
    }
    EXPECT_GT(end, p);
    f.symbol = phone->symbol;
    w.phones.push_back(f);
    p = end;
  }
  return w;
}

Found ph(const char *symbol, int32_t punct = 0, int32_t digit = 0, int32_t mark = kUnwritten, int32_t separated = 0) {
  return {symbol, punct, digit, mark, separated};
}

struct Case {
  std::string text;
  std::vector<Found> phones;
  std::ptrdiff_t stop;
};

}  // namespace

TEST(Scanner, WalksTheTranscriptionCases) {
  const Case cases[] = {
      {"", {}, 0},
      {"  ,! {1} [b] ~", {}, 14},
      {"a+b", {ph("a+"), ph("b")}, 3},
      {"ab", {ph("a"), ph("b")}, 2},
      {"s'", {ph("s'")}, 2},
      {"S'", {ph("S'")}, 2},
      {" a", {ph("a", 0, 0, kUnwritten, 1)}, 2},
      {"~a", {ph("a")}, 2},
      {",a", {ph("a", 1)}, 2},
      {"!?a", {ph("a", 3)}, 3},
      {"?,a", {ph("a", 1)}, 3},
      {"{12}a", {ph("a", 0, '2', kUnwritten, 1)}, 5},
      {"{x}a", {ph("a", 0, 0, kUnwritten, 1)}, 4},
      {"[bs]a", {ph("a", 0, 0, 1, 1)}, 5},
      {"[sb]a", {ph("a", 0, 0, 2, 1)}, 5},
      {"[x]a", {ph("a", 0, 0, kUnwritten, 1)}, 4},
      {"[b", {}, 2},
      {"{3", {}, 2},
      {"a[b", {ph("a")}, 3},
      {"#a", {}, 0},
      {"a#a", {ph("a")}, 1},
      {"*x", {ph("*S'"), ph("x")}, 2},
      {"*Z'", {ph("*Z")}, 2},   // then ' begins no phone
      {"*", {ph("*S'")}, 1},
      {"a?", {ph("a")}, 2},
      {"n'a", {ph("n'"), ph("a")}, 3},
      {"m!a [b] t!a", {ph("m"), ph("a", 2), ph("t", 0, 0, 2, 1), ph("a", 2)}, 11},
      {"\t\n\v\f\ra", {ph("a", 0, 0, kUnwritten, 1)}, 6},
      {"{1}a{2}b{}c", {ph("a", 0, '1', kUnwritten, 1), ph("b", 0, '2', kUnwritten, 1), ph("c", 0, 0, kUnwritten, 1)}, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    Walk w = walk(c.text);
    EXPECT_EQ(w.phones, c.phones);
    EXPECT_EQ(w.stop, c.stop);
  }
}

// Bytes above 127 and other locales' spaces are not white space here: a
// non-breaking space (0xA0 in ISO-8859-2) begins no phone.
TEST(Scanner, OnlyCLocaleWhiteSpaceSeparates) {
  EXPECT_EQ(walk("\xA0" "a").phones.size(), 0u);
  EXPECT_EQ(walk("\xA0" "a").stop, 0);
}

TEST(Scanner, MarkIsWrittenOnlyWhenPresentAndOtherOutsMayBeNull) {
  int32_t mark = 7;
  const char *end = nullptr;
  const char *text = "[x]a[s]b";
  const MbrolaPhone *a = scan_phone(&mod_mbrola_defaults, text, &end, nullptr, nullptr, &mark, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->symbol, "a");
  EXPECT_EQ(mark, 7);
  const MbrolaPhone *b = scan_phone(&mod_mbrola_defaults, end, nullptr, nullptr, nullptr, &mark, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->symbol, "b");
  EXPECT_EQ(mark, 1);
}

TEST(FindPhone, AdvancesOnlyOnSuccessAndPrefersTwoCharacterSymbols) {
  struct Case { const char *text; const char *symbol; int advance; };
  const Case cases[] = {
      {"a+", "a+", 2}, {"a", "a", 1}, {"n'", "n'", 2}, {"*m", "*m", 2},
      {"*q", "*S'", 1}, {"C'", "C'", 2}, {"Cx", "C", 1}, {"#", nullptr, 0}, {"", nullptr, 0},
  };
  for (const Case &c : cases) {
    const char *cursor = c.text;
    const MbrolaPhone *phone = find_phone(&mod_mbrola_defaults, &cursor);
    if (c.symbol) {
      ASSERT_NE(phone, nullptr) << c.text;
      EXPECT_STREQ(phone->symbol, c.symbol) << c.text;
    } else {
      EXPECT_EQ(phone, nullptr) << c.text;
    }
    EXPECT_EQ(cursor - c.text, c.advance) << c.text;
  }
}

// The scanner searches the tables the record points at, not the built-in ones.
TEST(FindPhone, UsesTheRecordsTables) {
  ModMbrola mod = mod_mbrola_defaults;
  mod.two_char_count = 0;
  const char *cursor = "a+";
  const MbrolaPhone *phone = find_phone(&mod, &cursor);
  ASSERT_NE(phone, nullptr);
  EXPECT_STREQ(phone->symbol, "a");
  mod.one_char_count = 0;
  cursor = "a";
  EXPECT_EQ(find_phone(&mod, &cursor), nullptr);
}

// A record may carry tables of its own.  A symbol shorter than two characters
// in its two-character table must never match, not even at the end of the
// text, where a match would step the cursor past the terminator.
TEST(FindPhone, ShortSymbolInTheTwoCharacterTableNeverMatches) {
  const MbrolaPhone two[] = {{"x", "x", 10, 0, 0, 0}, {"", "_", 10, 0, 0, 0}};
  const MbrolaPhone one[] = {{"y", "y", 20, 0, 0, 0}};
  ModMbrola mod = mod_mbrola_defaults;
  mod.two_char_phones = two;
  mod.two_char_count = 2;
  mod.one_char_phones = one;
  mod.one_char_count = 1;
  for (const char *text : {"x", "", "xy"}) {
    const char *cursor = text;
    EXPECT_EQ(find_phone(&mod, &cursor), nullptr) << text;
    EXPECT_EQ(cursor, text) << text;
  }
  const char *text = "y";
  const char *end = nullptr;
  ASSERT_EQ(scan_phone(&mod, text, &end, nullptr, nullptr, nullptr, nullptr), &one[0]);
  EXPECT_EQ(end, text + 1);
}

// The built-in tables are searched through a lookup made from them, other
// tables entry by entry: equal copies of the built-in tables must give the
// same phone and the same advance for every one- and two-byte text.
TEST(FindPhone, BuiltInLookupAgreesWithSearchingCopiesOfTheTables) {
  std::vector<MbrolaPhone> two(two_char_table, two_char_table + kTwoCharCount);
  std::vector<MbrolaPhone> one(one_char_table, one_char_table + kOneCharCount);
  ModMbrola copy = mod_mbrola_defaults;
  copy.two_char_phones = two.data();
  copy.one_char_phones = one.data();
  int found = 0;
  for (int c0 = 0; c0 < 256; ++c0)
    for (int c1 = 0; c1 < 256; ++c1) {
      const char text[3] = {static_cast<char>(c0), static_cast<char>(c1), '\0'};
      const char *a = text, *b = text;
      const MbrolaPhone *builtin = find_phone(&mod_mbrola_defaults, &a);
      const MbrolaPhone *searched = find_phone(&copy, &b);
      ASSERT_EQ(a, b) << c0 << " " << c1;
      if (!builtin) {
        ASSERT_EQ(searched, nullptr) << c0 << " " << c1;
        continue;
      }
      ++found;
      ASSERT_NE(searched, nullptr) << c0 << " " << c1;
      const bool in_two = builtin >= two_char_table && builtin < two_char_table + kTwoCharCount;
      ASSERT_EQ(in_two ? builtin - two_char_table : builtin - one_char_table,
                in_two ? searched - two.data() : searched - one.data())
          << c0 << " " << c1;
    }
  // 46 first characters of one-character symbols, each before any byte, and
  // W', whose W begins no one-character symbol.
  EXPECT_EQ(found, 46 * 256 + 1);
}
