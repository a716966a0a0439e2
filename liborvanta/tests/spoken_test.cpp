// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The spoken-form stage: golden cases through the exported call, the same
// stage on ISO-8859-2 text, and the call's contract.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden_tsv.h"
#include "orvanta.h"
#include "owned.h"
#include "spoken.h"

namespace {

struct Case {
  std::string name, input, expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  for (const auto &row : golden::rows(TEST_SOURCE_DIR "/data/spoken.tsv")) {
    if (row.size() != 3) {
      cases.push_back({"malformed_row_" + std::to_string(cases.size()), "", "?"});
      continue;
    }
    cases.push_back({row[0], golden::unescape(row[1]), golden::unescape(row[2])});
  }
  return cases;
}

// The text in a block of exactly its size, so ASan sees a read past its end.
std::string spoken(const std::string &text) {
  std::unique_ptr<char[]> in(new char[text.size() + 1]);
  std::memcpy(in.get(), text.c_str(), text.size() + 1);
  char *error = nullptr;
  CText out(ORVA_spokenForm(in.get(), &error));
  EXPECT_EQ(error, nullptr);
  std::free(error);
  return out ? std::string(out.get()) : "(none)";
}

class Golden : public testing::TestWithParam<Case> {};

TEST_P(Golden, ThroughTheExportedCall) { EXPECT_EQ(spoken(GetParam().input), GetParam().expected); }

// A spoken form says nothing new when spoken again.
TEST_P(Golden, SpokenFormIsItsOwnSpokenForm) {
  EXPECT_EQ(orvanta::spoken_form(GetParam().expected), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Spoken, Golden, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

TEST(Golden, TableIsRead) { EXPECT_GT(load_cases().size(), 80u); }

// ISO-8859-2 text, as ORVA_toiso2 makes it, for ORVA_getWave and
// ORVA_initWave: its markers are the normalisation's own and stay, Polish
// letters stay bytes, and what the normalisation would blank gets its name.
TEST(Iso2, MarkersAndLettersStaySignsGetNames) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {" k~!opyrajt Stras~'e", " k~!opyrajt Stras~'e"},
      {"\xBF\xF3\xB3w \xA1\xA6\xAC", "\xBF\xF3\xB3w \xA1\xA6\xAC"},  // żółw ĄŚŹ
      {"a\xA8" "b", "a diereza b"},
      {"a\xB4" "b", "a akcent ostry b"},
      {"\x80\x9F\xA0\xFF", "\x80\x9F\xA0\xFF"},  // C1 controls, no-break space, dot above
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(orvanta::spoken_form_iso2(c.in), c.out) << c.in;
}

// ---- the call's contract --------------------------------------------------

TEST(SpokenFormCall, NullTextFailsWithItsMessage) {
  char *error = nullptr;
  EXPECT_EQ(ORVA_spokenForm(nullptr, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "Brak tekstu");
  std::free(error);
  EXPECT_EQ(ORVA_spokenForm(nullptr, nullptr), nullptr);
}

TEST(SpokenFormCall, EmptyAndBlankTextGiveThemselvesAndNoMessage) {
  for (const char *text : {"", " \t\n", "\xE2\x80\x8B"}) {
    char *error = nullptr;
    CText out(ORVA_spokenForm(text, &error));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_STREQ(out.get(), std::strcmp(text, "\xE2\x80\x8B") == 0 ? "" : text);
  }
  CText out(ORVA_spokenForm("α", nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out.get(), "alfa");
}

// A sequence cut short at the end of the text is read up to its end only.
TEST(SpokenFormCall, CutSequencesAtTheEnd) {
  for (std::string cut : {"\xE2", "\xE2\x82", "\xF0\x9F\x98", "a\xCC", "\xF0\x9F\x87\xB5\xF0\x9F\x87"}) {
    const std::string got = spoken(cut);
    EXPECT_LE(got.size(), cut.size() + 40) << cut;
  }
  EXPECT_EQ(spoken("\xE2\x82"), "\xE2\x82");
}

}  // namespace
