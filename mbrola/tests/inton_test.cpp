// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The intonation planner against the built-in model: accent moves, ramps, the
// body's downstep, the nucleus contours and the pitch points in Hz.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inton.h"
#include "voice_data.h"

using velmira_mbrola::builtin_inton_model;
using velmira_mbrola::inton_plan_unit;
using velmira_mbrola::inton_contour;
using velmira_mbrola::inton_points;
using velmira_mbrola::inton_set_range;

namespace {

std::string contour_name(const VowelSlot &slot, const IntonModel *model = &builtin_inton_model) {
  const IntonContour *c = inton_contour(model, slot);
  return c ? c->name : "(none)";
}

std::vector<VowelSlot> plan(std::vector<int> levels, int type, std::vector<unsigned> flags = {}) {
  std::vector<VowelSlot> slots(levels.size() + 2);   // guards on both sides
  for (auto &s : slots) {
    std::memset(&s, 0, sizeof s);
    s.level = -99;
  }
  for (size_t i = 0; i < levels.size(); ++i) {
    slots[i + 1].level = levels[i];
    slots[i + 1].flags = i < flags.size() ? flags[i] : 0;
  }
  inton_plan_unit(&builtin_inton_model, slots.data() + 1, static_cast<int>(levels.size()), type);
  // The planner touches nothing outside its unit.
  EXPECT_EQ(slots.front().level, -99);
  EXPECT_EQ(slots.front().contour, CONTOUR_NONE);
  EXPECT_EQ(slots.back().level, -99);
  EXPECT_EQ(slots.back().contour, CONTOUR_NONE);
  return {slots.begin() + 1, slots.end() - 1};
}

std::vector<int> levels_of(const std::vector<VowelSlot> &slots) {
  std::vector<int> out;
  for (const auto &s : slots) out.push_back(s.level);
  return out;
}

struct Range {
  std::string contour;
  int low, high;
};

void expect_ranges(const std::vector<VowelSlot> &slots, const std::vector<Range> &want) {
  ASSERT_EQ(slots.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(contour_name(slots[i]), want[i].contour);
    EXPECT_EQ(slots[i].low, want[i].low);
    EXPECT_EQ(slots[i].high, want[i].high);
  }
}

void expect_points(const VowelSlot &slot, const std::vector<std::pair<int, double>> &want) {
  const SlotPoints points = inton_points(&builtin_inton_model, slot);
  ASSERT_EQ(points.count, static_cast<int>(want.size()));
  for (size_t j = 0; j < want.size(); ++j) {
    EXPECT_EQ(points.positions[j], want[j].first) << "point " << j;
    EXPECT_DOUBLE_EQ(points.pitch[j], want[j].second) << "point " << j;
  }
}

TEST(IntonPlan, HeadNucleusTailOfThreeVowels) {
  auto s = plan({0, 4, 0}, 0);
  EXPECT_EQ(levels_of(s), (std::vector<int>{0, 8, 0}));
  expect_ranges(s, {{"rise", 171, 181}, {"fall", 144, 191}, {"fall", 146, 154}});
  expect_points(s[0], {{0, 171.0}, {100, 181.0}});
  expect_points(s[1], {{0, 191.0}, {100, 144.0}});
  expect_points(s[2], {{0, 154.0}, {100, 146.0}});
}

TEST(IntonPlan, OneVowelUnits) {
  auto question = plan({4}, 2);
  expect_ranges(question, {{"question", 150, 208}});
  expect_points(question[0], {{0, 150.0}, {50, 266.0}, {100, 150.0}});

  auto statement = plan({4}, 0);
  expect_ranges(statement, {{"fall", 140, 191}});
  expect_points(statement[0], {{0, 191.0}, {100, 140.0}});
}

TEST(IntonPlan, AccentMovesAwayFromTheEnd) {
  struct Case {
    std::vector<int> in;
    int type;
    std::vector<int> out;
  } cases[] = {
      {{4, 0, 0, 0}, 0, {3, 0, 8, 0}},      // three vowels follow the accent
      {{0, 4, 0, 4}, 3, {0, 8, 0, 3}},      // the final accent moves back to the earlier one
      {{0, 4}, 3, {8, 0}},
      {{0, 0, 0, 4}, 3, {0, 0, 8, 3}},      // no earlier accent: the one before last
      {{0, 4, 0, 4}, 0, {0, 6, 0, 8}},      // other types keep a final accent
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    EXPECT_EQ(levels_of(plan(c.in, c.type)), c.out);
  }
  // The moved accent lies in the head: it ramps up to the nucleus.
  auto s = plan({4, 0, 0, 0}, 0);
  EXPECT_EQ(contour_name(s[0]), "rise");
  EXPECT_EQ(contour_name(s[1]), "rise");
}

TEST(IntonPlan, QuestionWithInnerNucleusAndRisingTail) {
  auto s = plan({0, 3, 0, 4, 0, 0}, 2);
  EXPECT_EQ(levels_of(s), (std::vector<int>{0, 3, 0, 8, 0, 0}));
  // Head: 20 to 25 steps in thirds, 426/256 each (truncated).
  expect_ranges(s, {{"rise", 171, 174}, {"rise", 175, 178}, {"rise", 178, 181},
                    {"fris2", 150, 204}, {"rise", 161, 212}, {"rise", 213, 264}});
  expect_points(s[3], {{0, 204.0}, {36, 150 + 0.24 * 54}, {73, 150.0}, {87, 150 + 0.03 * 54},
                       {100, 150 + 0.0125 * 54}});
  expect_points(s[5], {{0, 213.0}, {100, 264.0}});
}

TEST(IntonPlan, BodyDipsAfterAnAccent) {
  auto s = plan({4, 0, 4, 0}, 0);
  EXPECT_EQ(levels_of(s), (std::vector<int>{6, 0, 8, 0}));
  expect_ranges(s, {{"fall", 200, 214}, {"fall", 194, 202}, {"fall", 144, 191}, {"fall", 146, 154}});

  // Two body accents: the first sits at body_from, the last at body_to (the
  // nucleus is not counted among the accents the downstep is spread over).
  auto two = plan({4, 0, 4, 0, 4, 0}, 0);
  EXPECT_EQ(levels_of(two), (std::vector<int>{6, 0, 6, 0, 8, 0}));
  expect_ranges(two, {{"fall", 200, 214}, {"fall", 194, 202}, {"fall", 175, 189}, {"fall", 169, 177},
                      {"fall", 144, 191}, {"fall", 146, 154}});
}

TEST(IntonPlan, BodyBeyondBodyMaxFollowsThePattern) {
  // Eleven body accents, the nucleus, one tail vowel.  The first three step
  // from 34 to 22 steps; the rest sit at 22, offset by 0, 5, 3, 1, 0 quarters
  // of the step against its direction, cyclically.
  std::vector<int> levels(12, 4);
  levels.push_back(0);
  auto s = plan(levels, 0);
  const int lows[] = {200, 188, 175, 175, 191, 185, 178, 175, 175, 191, 185};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE("accent " + std::to_string(i));
    EXPECT_EQ(s[i].level, 6);
    EXPECT_EQ(contour_name(s[i]), "fall");
    EXPECT_EQ(s[i].low, lows[i]);
    EXPECT_EQ(s[i].high, lows[i] + 14);
  }
  EXPECT_EQ(s[11].level, 8);
}

TEST(IntonPlan, EmphasisWidensOnlyANonNucleus) {
  auto s = plan({0, 4, 0}, 0, {SLOT_EMPH, SLOT_EMPH, 0});
  expect_ranges(s, {{"rise", 171, 181}, {"fall", 144, 191}, {"fall", 146, 154}});
  expect_points(s[0], {{0, 171 * 1.05}, {100, 20.0 + 171 * 1.05}});
  expect_points(s[1], {{0, 191.0}, {100, 144.0}});
}

TEST(IntonPlan, UnitWithoutNucleusIsAHead) {
  auto one = plan({0}, 1);
  EXPECT_EQ(levels_of(one), (std::vector<int>{0}));
  expect_ranges(one, {{"fris2", 171, 181}});
  expect_points(one[0], {{0, 181.0}, {36, 173.4}, {73, 171.0}, {87, 171.3}, {100, 171.125}});

  // Several vowels: the ramp over all of them; the last takes the inner contour.
  auto three = plan({0, 3, 0}, 0);
  EXPECT_EQ(levels_of(three), (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(contour_name(three[0]), "rise");
  EXPECT_EQ(contour_name(three[1]), "fall");   // best: the level 3
  EXPECT_EQ(contour_name(three[2]), "rise");
}

TEST(IntonSetRange, EndsAreLimitedTo511Hz) {
  VowelSlot slot{};
  inton_set_range(&builtin_inton_model, &slot, 180 * 256, 10 * 256);   // 504 + 20
  EXPECT_EQ(slot.low, 504);
  EXPECT_EQ(slot.high, 511);
  inton_set_range(&builtin_inton_model, &slot, 200 * 256, -10 * 256);
  EXPECT_EQ(slot.low, 511);
  EXPECT_EQ(slot.high, 511);
  EXPECT_EQ(contour_name(slot), "rise");
  inton_set_range(&builtin_inton_model, &slot, -5000, 1024);           // a negative start is 0
  EXPECT_EQ(slot.low, 130);
  EXPECT_EQ(slot.high, 138);
  EXPECT_EQ(contour_name(slot), "fall");
}

TEST(IntonPlan, LongContourIsStoredWholeButFivePointsAreWritten) {
  static const IntonContour eight = {nullptr, "eight", 8, {0, 10, 20, 30, 40, 50, 60, 100},
                                     {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0}};
  IntonModel model = builtin_inton_model;
  model.single[0] = &eight;
  model.base_pitch = 500;   // the nucleus range 510..551 is cut at 511
  VowelSlot slot{};
  slot.level = 4;
  inton_plan_unit(&model, &slot, 1, 0);
  EXPECT_EQ(inton_contour(&model, slot), &eight);
  EXPECT_EQ(slot.low, 510);
  EXPECT_EQ(slot.high, 511);
  const SlotPoints points = inton_points(&model, slot);
  EXPECT_EQ(points.count, 5);
  EXPECT_EQ(points.positions[7], 100);
  EXPECT_DOUBLE_EQ(points.pitch[7], 511.0);
}

}  // namespace
