// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Spoken forms of numbers, units, abbreviations and regnal numerals: the
// golden table, and the built-in tables' own consistency.
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden_tsv.h"
#include "spoken_numbers.h"
#include "spoken_numbers_tables.h"

namespace {

struct Case {
  std::string name, input, expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

using golden::unescape;

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  std::ifstream in(TEST_SOURCE_DIR "/data/spoken_numbers.tsv", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t t1 = line.find('\t');
    const size_t t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) {
      cases.push_back({"malformed_row_" + std::to_string(cases.size()), "", "?"});
      continue;
    }
    cases.push_back({line.substr(0, t1), unescape(line.substr(t1 + 1, t2 - t1 - 1)), unescape(line.substr(t2 + 1))});
  }
  return cases;
}

class SpokenGolden : public testing::TestWithParam<Case> {};

TEST_P(SpokenGolden, Converts) {
  const Case &c = GetParam();
  EXPECT_EQ(orvanta::spoken_numbers(c.input), c.expected);
}

// Read out once, nothing is left to read: the stage may run again over
// what it made (the spoken-form stage does, after naming signs).
TEST_P(SpokenGolden, OutputIsItsOwnSpokenForm) {
  const Case &c = GetParam();
  EXPECT_EQ(orvanta::spoken_numbers(c.expected), c.expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenNumbers, SpokenGolden, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

TEST(SpokenGoldenTable, IsReadWithUniqueNames) {
  const auto cases = load_cases();
  EXPECT_GT(cases.size(), 150u);
  std::set<std::string> names;
  for (const Case &c : cases) EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
}

// The text that follows a cut is read again from where the cut fell, so
// no prefix of a text may read bytes beyond itself (ASan sees it) and every
// output stays valid for a valid input.
TEST(SpokenNumbers, EveryPrefixOfATextIsSafe) {
  const std::string text = "Jan Paweł II zapłacił −3,50 zł, tj. ok. 5 tys. $ przy ul. Długiej w XX w.";
  for (size_t n = 0; n <= text.size(); ++n) {
    const std::string prefix = text.substr(0, n);
    const std::string out = orvanta::spoken_numbers(prefix);
    EXPECT_FALSE(out.empty() && !prefix.empty()) << n;
  }
}

// Rows of one abbreviation are tried in order: one that applies anywhere
// must come last, or the rows after it are never reached.
TEST(SpokenNumbersTables, GeneralRowOfAnAbbreviationComesLast) {
  std::set<std::string_view> general;
  for (const auto &row : orvanta::abbreviation_rows) {
    EXPECT_FALSE(general.count(row.written)) << row.written << " has a row after its general one";
    if (row.after.empty()) general.insert(row.written);
  }
}

TEST(SpokenNumbersTables, EveryFormIsWritten) {
  for (const auto &row : orvanta::unit_rows) {
    EXPECT_FALSE(row.sign.empty());
    for (const auto f : {row.forms.one, row.forms.few, row.forms.many, row.forms.fraction})
      EXPECT_FALSE(f.empty()) << row.sign;
    if (row.kind == orvanta::UnitKind::money) {
      EXPECT_FALSE(row.hundredths.many.empty()) << row.sign;
    }
  }
  for (const auto &row : orvanta::abbreviation_rows) EXPECT_FALSE(row.written.empty() || row.spoken.empty());
}

}  // namespace
