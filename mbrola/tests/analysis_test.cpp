// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase analysis: slots, the phrase end, break marks, intonation units
// and word groups, read from the plan it hands to the output passes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phrase.h"

using velmira_mbrola::analyse_phrase;
using velmira_mbrola::PhrasePlan;

namespace {

struct Analysed {
  bool ok;
  PhrasePlan plan;
};

Analysed analyse(const char *text, int32_t mode, uint32_t flags = 0) {
  ModMbrola *mod = velmira_InitModMbrola(nullptr);
  mod->flags = flags;
  Analysed a;
  a.ok = analyse_phrase(mod, text, mode, a.plan);
  velmira_CloseModMbrola(mod);
  return a;
}

std::string contour(const PhrasePlan &plan, int i) {
  const IntonContour *c = velmira_mbrola::inton_contour(&velmira_mbrola::builtin_inton_model, plan.slots[i]);
  return c ? c->name : "(none)";
}

TEST(PhraseAnalysis, NoVowelGivesNoPlan) {
  for (const char *text : {"", "mkt", "[b] {2} ,?! ~", "#ma", "{3"}) {
    SCOPED_TRACE(text);
    Analysed a = analyse(text, 0);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.plan.slots, nullptr);
  }
}

TEST(PhraseAnalysis, PhraseEndOfOneVowel) {
  Analysed statement = analyse("ma", 0);
  ASSERT_TRUE(statement.ok);
  EXPECT_EQ(statement.plan.phones, 2);
  EXPECT_EQ(statement.plan.vowels, 1);
  EXPECT_EQ(statement.plan.slot_count, 2);
  EXPECT_EQ(statement.plan.final_slot, 0);
  EXPECT_EQ(statement.plan.slots[0].level, 8);   // the nucleus
  EXPECT_EQ(contour(statement.plan, 1), "fall"); // the appended tail

  // Type 7: a virtual nucleus behind the phrase; the real vowel is the head.
  Analysed virt = analyse("ma", 7);
  ASSERT_TRUE(virt.ok);
  EXPECT_EQ(virt.plan.slot_count, 3);
  EXPECT_EQ(virt.plan.final_slot, -1);
  EXPECT_EQ(virt.plan.slots[0].level, 0);
  EXPECT_EQ(contour(virt.plan, 0), "rise");
  EXPECT_EQ(virt.plan.slots[1].level, 8);
}

TEST(PhraseAnalysis, PunctuationBeforeTheVowelSetsItsLevel) {
  // Behind a virtual nucleus the real vowel keeps its own level: an accent
  // becomes a body accent (6), an unmarked vowel stays in the head (0).
  struct Case {
    const char *text;
    int level;
    unsigned flags;
  } cases[] = {
      {"m!a", 6, 0},
      {"!ma", 0, 0},          // the mark stands before the consonant
      {"m?a", 6, SLOT_EMPH},
      {"m,a", 3, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Analysed a = analyse(c.text, 7);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.plan.slots[0].level, c.level);
    EXPECT_EQ(a.plan.slots[0].flags, c.flags);
  }
}

TEST(PhraseAnalysis, HonouredBreakSplitsTheUnits) {
  Analysed a = analyse("m!a [b] t!a", 0);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.plan.slot_count, 3);
  EXPECT_EQ(a.plan.final_slot, 1);
  EXPECT_EQ(a.plan.slots[0].level, 0);   // cleared by the phrase end
  EXPECT_EQ(contour(a.plan, 0), "fris2"); // a unit of type 1 without a nucleus
  EXPECT_EQ(a.plan.slots[0].low, 171);
  EXPECT_EQ(a.plan.slots[0].high, 181);
  EXPECT_EQ(a.plan.slots[1].flags & SLOT_BREAK, SLOT_BREAK);
  EXPECT_EQ(a.plan.slots[1].level, 8);
}

TEST(PhraseAnalysis, OnlyHonouredBreaksKeepTheirFlags) {
  const unsigned both = SLOT_BREAK | SLOT_SOFT_BREAK;
  struct Case {
    const char *text;
    uint32_t flags;
    int slot;
    unsigned kept;
  } cases[] = {
      {"[b]ma ta", 0, 0, 0},                                       // before the first vowel
      {"ta ta ta ta [s]ta ta ta ta", MODF_SOFT_BREAKS, 4, SLOT_SOFT_BREAK},
      {"ta [s]ta ta ta ta ta ta ta", MODF_SOFT_BREAKS, 1, 0},        // too near the start
      {"ta ta ta ta ta [s]ta ta ta", MODF_SOFT_BREAKS, 5, 0},        // too near the end
      {"ta ta ta ta [s]ta ta ta ta", 0, 4, SLOT_SOFT_BREAK},         // no candidate: left alone
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Analysed a = analyse(c.text, 0, c.flags);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.plan.slots[c.slot].flags & both, c.kept);
  }
  EXPECT_EQ(analyse("ma", 0).plan.break_mask, SLOT_BREAK);
  EXPECT_EQ(analyse("ma", 0, MODF_SOFT_BREAKS).plan.break_mask, both);
}

TEST(PhraseAnalysis, UnitBeforeAShortLastUnitIsType5ForTypes1And2) {
  // A break two vowels before the end: for type 1 the first unit takes row 4
  // (type 5), whose inner nucleus is "fall"; type 0 keeps row 1 ("fris2").
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    Analysed a = analyse("t!a ta [b]ta ta", type);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.plan.slots[2].flags & SLOT_BREAK, SLOT_BREAK);
    EXPECT_EQ(contour(a.plan, 0), type == 0 ? "fris2" : "fall");
  }
  // A further break behind the first keeps the first unit at type 1; the
  // unit before the short last one is type 5.
  Analysed a = analyse("ta ta [b]ta ta [b]ta ta", 1);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(contour(a.plan, 1), "fris2");
  EXPECT_EQ(contour(a.plan, 3), "fall");
  EXPECT_EQ(contour(a.plan, 5), "fris2");
}

TEST(PhraseAnalysis, WordGroups) {
  struct Case {
    const char *text;
    std::vector<int> starts;   // phones that open a group
  } cases[] = {
      {"mama", {2}},
      {"kot", {}},
      {"pst kot", {3}},
      {"aa", {1}},                 // a vowel after a vowel of the same group
      {"ma {1}ta [b]ka", {2, 4}},  // marks separate like white space
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Analysed a = analyse(c.text, 0, MODF_GROUPS);
    ASSERT_TRUE(a.ok);
    ASSERT_NE(a.plan.phone_marks, nullptr);
    std::vector<int> starts;
    for (int p = 1; p < a.plan.phones; ++p)
      if (a.plan.phone_marks[p] & velmira_mbrola::PHONE_GROUP_START) starts.push_back(p);
    EXPECT_EQ(starts, c.starts);
  }
  EXPECT_EQ(analyse("mama", 0).plan.phone_marks, nullptr);
}

}  // namespace
