// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Duration rules and the extra-phone call with the built-in tables.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "rules.h"
#include "scanner.h"
#include "voice_data.h"

using namespace velmira_mbrola;

namespace {

const MbrolaPhone *phone(const char *symbol) {
  const char *cursor = symbol;
  const MbrolaPhone *p = find_phone(&mod_mbrola_defaults, &cursor);
  EXPECT_TRUE(p && std::string(p->symbol) == symbol) << symbol;
  return p;
}

constexpr uint64_t kLengthModes = RULE_ADDLEN | RULE_SUBLEN;

}  // namespace

TEST(DurationRules, ContextCases) {
  struct Case { const char *prev, *self, *next; int32_t duration; uint64_t flags; };
  const Case cases[] = {
      {"a", "v", "o", 20, 0},
      {"a", "v", "r", 55, 0},
      {"a", "v", "b", 35, 0},
      {"a", "W'", "a", 0, 0},
      {"a", "a'", "n", 85, 0},
      {"a", "a'", "g", 85, RULE_EXTRA_N},
      {"a", "a'", "t", 100, RULE_EXTRA_N},
      {"r", "G'", "i", 60, 0},
      {"a", "G'", "i", 20, 0},
      {"a", "m", "e", 55, 0},
      {"a", "m", "t", 85, 0},
      {"a", "b'", "i", 70, 0},
      {"a", "b'", "a", 70, RULE_AFTER_i},
      {"a", "x", "C'", 85, RULE_PAUSE_AFTER},
      {"C", "a", "_", 165, RULE_BEFORE_S},     // left context by symbol
      {"i", "m", "a", 20, 0},                  // i/@ before any/@
      {"a", "d", "G'", 70, 0},                 // a two-character right context
  };
  for (const Case &c : cases) {
    RuleMatch m = match_rules(phone(c.self), phone(c.prev), phone(c.next));
    EXPECT_EQ(m.duration, c.duration) << c.prev << "/" << c.self << "/" << c.next;
    EXPECT_EQ(m.flags & ~kLengthModes, c.flags) << c.prev << "/" << c.self << "/" << c.next;
  }
}

TEST(DurationRules, MissingNeighbours) {
  // "*" and null match with no next phone; "$" only then; "^" only with no
  // previous phone.
  EXPECT_EQ(match_rules(phone("a'"), phone("a"), nullptr).flags & ~kLengthModes, RULE_EXTRA_N);
  EXPECT_EQ(match_rules(phone("a"), phone("t"), nullptr).duration, 185);
  EXPECT_EQ(match_rules(phone("n"), phone("a"), nullptr).duration, 85);
  EXPECT_EQ(match_rules(phone("m"), nullptr, phone("a")).duration, 55);
  EXPECT_EQ(match_rules(phone("C'"), nullptr, nullptr).duration, 110);
  EXPECT_TRUE(left_context_matches("^", nullptr));
  EXPECT_FALSE(left_context_matches("^", phone("a")));
  EXPECT_FALSE(left_context_matches("@", nullptr));
  EXPECT_FALSE(right_context_matches("@", nullptr));
  EXPECT_TRUE(right_context_matches("*", nullptr));
}

// The nine rules with an empty right context are compared as written and so
// never match, whatever follows.
TEST(DurationRules, EmptyRightContextNeverMatches) {
  EXPECT_FALSE(right_context_matches("", nullptr));
  EXPECT_FALSE(right_context_matches("", phone("a")));
  // w after a vowel with a consonant next would take @/(empty) =40 if the
  // empty context matched; it falls through to its base instead.
  EXPECT_EQ(match_rules(phone("w"), phone("a"), phone("t")).duration, 50);
  EXPECT_EQ(match_rules(phone("S"), phone("C"), phone("t")).duration, 105);
  EXPECT_EQ(match_rules(phone("j"), phone("r"), phone("t")).duration, 40);
}

namespace {

struct Sinks {
  OutBuf buf{nullptr, 0, 0};
  char *bytes = nullptr;
  std::size_t size = 0;
  FILE *file = open_memstream(&bytes, &size);
  ~Sinks() { std::fclose(file); std::free(bytes); std::free(buf.data); }
  std::string stream() { std::fflush(file); return std::string(bytes, size); }
  std::string buffer() const { return buf.data ? buf.data : ""; }
};

}  // namespace

TEST(ExtraPhone, TimesTheExtraPhoneAndWritesItToEachSink) {
  struct Case { const char *symbol, *right, *left; int32_t duration; const char *line; };
  const Case cases[] = {
      {"N", "g", "a'", 50, "N 50\n"},
      {"N", nullptr, "a'", 100, "N 100\n"},   // raised to min_final_dur
      {"n", "t", "a", 85, "n 85\n"},
      {"n", "a", "a", 55, "n 55\n"},
  };
  for (const Case &c : cases) {
    Sinks s;
    testing::internal::CaptureStderr();
    int32_t d = emit_extra_phone(&mod_mbrola_defaults, c.symbol, c.right ? phone(c.right) : nullptr,
                                 phone(c.left), s.file, &s.buf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d, c.duration) << c.symbol;
    EXPECT_EQ(s.stream(), c.line);
    EXPECT_EQ(s.buffer(), c.line);
  }
}

TEST(ExtraPhone, MinFinalDurComesFromTheRecord) {
  ModMbrola mod = mod_mbrola_defaults;
  mod.min_final_dur = 30;
  EXPECT_EQ(emit_extra_phone(&mod, "N", nullptr, phone("a'"), nullptr, nullptr), 50);
  mod.min_final_dur = 70;
  EXPECT_EQ(emit_extra_phone(&mod, "N", nullptr, phone("a'"), nullptr, nullptr), 70);
}

TEST(ExtraPhone, WithNeitherSinkOnlyTheDurationIsReturned) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(emit_extra_phone(&mod_mbrola_defaults, "N", phone("g"), phone("a'"), nullptr, nullptr), 50);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ExtraPhone, UnknownAndVowelSymbolsReportAndWriteNothing) {
  struct Case { const char *symbol; const char *message; };
  const Case cases[] = {
      {"#", "Mbrola: niezdefiniowany fonem '#'\n"},
      {"", "Mbrola: niezdefiniowany fonem ''\n"},
      {"a", "Mbrola: ekstra fonem 'a' to samogloska\n"},
      {"*s", "Mbrola: ekstra fonem '*s' to samogloska\n"},
  };
  for (const Case &c : cases) {
    Sinks s;
    testing::internal::CaptureStderr();
    int32_t d = emit_extra_phone(&mod_mbrola_defaults, c.symbol, phone("t"), phone("a"), s.file, &s.buf);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(s.stream(), "");
    EXPECT_EQ(s.buf.capacity, 0);
  }
}

// A record's own phone may name a rule range that the rule table does not
// hold; such a phone keeps its base duration instead of reading past the table.
TEST(DurationRules, RangeOutsideTheRuleTableMeansNoRules) {
  struct Case { int32_t count; uint64_t first; std::size_t rules; };
  const Case cases[] = {
      {-1, 0, 0}, {1, kRuleCount, 0}, {2, kRuleCount - 1, 0}, {1, UINT64_MAX, 0},
      {1, kRuleCount - 1, 1}, {static_cast<int32_t>(kRuleCount), 0, kRuleCount},
  };
  for (const Case &c : cases) {
    const MbrolaPhone p{"q", "q", 33, 0, c.count, c.first};
    EXPECT_EQ(phone_rules(&p).size(), c.rules) << c.count << " " << c.first;
  }
  const MbrolaPhone wide{"q", "q", 33, 0, -1, 0};
  RuleMatch m = match_rules(&wide, phone("a"), phone("a"));
  EXPECT_EQ(m.duration, 33);
  EXPECT_EQ(m.flags, 0u);
}
