// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in voice checked row by row against its reference tables.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voice_data.h"

using namespace velmira_mbrola;

namespace {

// One expected table row. The rule range is written with both ends included, while the table
// stores a first index and a count.
struct PhoneRow {
  const char *symbol;
  const char *mbrola;
  int duration;
  int vowel;
  int first, last;   // rule indexes, -1 for none
};

void expect_phones(const MbrolaPhone *table, int count, const std::vector<PhoneRow> &want) {
  // A size mismatch leaves this helper at once, since the loop below would otherwise index past
  // the end of want.
  ASSERT_EQ(static_cast<std::size_t>(count), want.size());
  for (int i = 0; i < count; ++i) {
    const MbrolaPhone &p = table[i];
    const PhoneRow &w = want[i];
    SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + w.symbol);
    EXPECT_STREQ(p.symbol, w.symbol);
    EXPECT_STREQ(p.mbrola, w.mbrola);
    EXPECT_EQ(p.duration, w.duration);
    // The flag is compared as a truth value, so any non-zero is_vowel counts as a vowel.
    EXPECT_EQ(p.is_vowel != 0, w.vowel != 0);
    // For a phone without rules only the count is checked; its first_rule has no range to
    // describe.
    if (w.first < 0) {
      EXPECT_EQ(p.rule_count, 0);
    } else {
      EXPECT_EQ(p.first_rule, static_cast<uint64_t>(w.first));
      // Both ends count: a+ with rules 0 to 18 must hold 19, and *h with 243 to 243 must hold 1.
      EXPECT_EQ(p.rule_count, w.last - w.first + 1);
    }
  }
}

}  // namespace

// Rows are matched by position, so inserting, removing or reordering a phone fails here even when
// its own data is right. The second column is the name written to the output, which can differ
// from the transcription symbol, as with C' and ts'.
TEST(VoiceData, TwoCharTable) {
  expect_phones(two_char_table, kTwoCharCount, {
      {"*S", "S", 155, 1, -1, -1},     {"*Z", "Z", 155, 1, -1, -1},
      {"*h", "x", 200, 1, 243, 243},   {"*m", "m", 200, 1, -1, -1},
      {"*r", "r", 105, 1, 246, 246},   {"*s", "s", 150, 1, 244, 244},
      {"*z", "z", 150, 1, 245, 245},   {"C'", "ts'", 110, 0, 186, 188},
      {"D'", "dz", 70, 0, 257, 259},   {"G'", "dz'", 70, 0, 189, 195},
      {"R'", "r", 50, 0, -1, -1},      {"S'", "s'", 105, 0, 237, 237},
      {"W'", "w", 1, 0, 229, 229},     {"Z'", "z'", 65, 0, -1, -1},
      {"a'", "a", 100, 1, 182, 185},   {"a+", "a", 150, 1, 0, 18},
      {"b'", "b", 70, 0, 247, 249},    {"c'", "ts", 70, 0, 254, 256},
      {"d'", "d", 70, 0, 263, 265},    {"e+", "e", 150, 1, 53, 67},
      {"f'", "f", 70, 0, 266, 268},    {"g'", "g", 65, 0, 272, 274},
      {"i+", "i", 150, 1, 103, 109},   {"j'", "j", 10, 0, -1, -1},
      {"k'", "k", 50, 0, 275, 277},    {"l'", "l", 65, 0, 278, 280},
      {"m'", "m", 85, 0, 290, 292},    {"n'", "n'", 50, 0, -1, -1},
      {"o+", "o", 150, 1, 110, 123},   {"p'", "p", 70, 0, 250, 253},
      {"r'", "r", 50, 0, 281, 283},    {"s'", "s", 105, 0, 284, 286},
      {"t'", "t", 70, 0, 260, 262},    {"u+", "u", 150, 1, 150, 161},
      {"v'", "v", 70, 0, 269, 271},    {"w'", "w", 10, 0, 228, 228},
      {"x'", "x", 55, 0, 287, 289},    {"y+", "I", 150, 1, 172, 181},
      {"z'", "z", 65, 0, 293, 295},
  });
}

// The first two symbols are longer than one character, yet this table is searched by the first
// character, so a lone * finds the *S' row because it comes first. i and U name the same rules 96
// to 102, and H and S the same rules 235 and 236; editing such a run changes both phones.
TEST(VoiceData, OneCharTable) {
  expect_phones(one_char_table, kOneCharCount, {
      {"*S'", "s'", 155, 1, -1, -1},   {"*Z'", "z'", 155, 1, -1, -1},
      {":", "_", 0, 0, -1, -1},        {"C", "tS", 85, 0, -1, -1},
      {"D", "dz", 85, 0, -1, -1},      {"E", "e~", 125, 1, 68, 82},
      {"G", "dZ", 85, 0, -1, -1},      {"H", "S", 105, 0, 235, 236},
      {"I", "I", 40, 1, 240, 241},     {"J", "i", 7, 0, 242, 242},
      {"L", "l", 10, 0, -1, -1},       {"N", "N", 50, 0, -1, -1},
      {"O", "o~", 100, 1, 83, 95},     {"Q", "z", 65, 0, -1, -1},
      {"R", "r", 20, 0, -1, -1},       {"S", "S", 105, 0, 235, 236},
      {"T", "s", 105, 0, -1, -1},      {"U", "i", 85, 1, 96, 102},
      {"V", "I", 40, 0, -1, -1},       {"Y", "e", 40, 1, 238, 239},
      {"Z", "Z", 65, 0, -1, -1},       {"_", "_", 2, 0, -1, -1},
      {"a", "a", 85, 1, 19, 37},       {"b", "b", 70, 0, -1, -1},
      {"c", "ts", 85, 0, -1, -1},      {"d", "d", 35, 0, 198, 201},
      {"e", "e", 85, 1, 38, 52},       {"f", "f", 70, 0, 202, 202},
      {"g", "g", 65, 0, -1, -1},       {"h", "x", 20, 0, -1, -1},
      {"i", "i", 85, 1, 96, 102},      {"j", "j", 40, 0, 216, 219},
      {"k", "k", 50, 0, 220, 222},     {"l", "l", 65, 0, -1, -1},
      {"m", "m", 85, 0, 230, 232},     {"n", "n", 55, 0, 233, 234},
      {"o", "o", 85, 1, 124, 137},     {"p", "p", 55, 0, -1, -1},
      {"r", "r", 50, 0, -1, -1},       {"s", "s", 105, 0, -1, -1},
      {"t", "t", 50, 0, 196, 197},     {"u", "u", 85, 1, 138, 149},
      {"v", "v", 35, 0, 203, 212},     {"w", "w", 50, 0, 223, 227},
      {"x", "x", 55, 0, 213, 215},     {"y", "I", 85, 1, 162, 171},
      {"z", "z", 65, 0, -1, -1},
  });
}

// Every rule belongs to exactly one phone's run, except the two runs that the
// voice shares (i and U, H and S): a gap or an overlap means a shifted block.
TEST(VoiceData, RuleRangesTileTheRuleTable) {
  // For each rule, the symbols of the phones whose range covers it, in the order the tables are
  // walked.
  std::vector<std::vector<std::string>> owners(kRuleCount);
  auto collect = [&](const MbrolaPhone *table, int count) {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < table[i].rule_count; ++k) {
        uint64_t index = table[i].first_rule + static_cast<uint64_t>(k);
        // The check comes before the index is used, so a range running past the table fails the
        // test instead of writing outside owners. It leaves only the current collect call.
        ASSERT_LT(index, kRuleCount) << table[i].symbol;
        owners[index].push_back(table[i].symbol);
      }
  };
  // The order of the walk decides the order of the names in owners. In the one-character table U
  // stands before i and H before S, which is why the shared runs below expect the names that way
  // round.
  collect(two_char_table, kTwoCharCount);
  collect(one_char_table, kOneCharCount);
  for (std::size_t r = 0; r < kRuleCount; ++r) {
    SCOPED_TRACE("rule " + std::to_string(r));
    // Each list is compared whole, so a third owner or a missing one fails. For the remaining
    // rules a size of 0 means a gap and 2 or more an overlap.
    if (r >= 96 && r <= 102)
      EXPECT_EQ(owners[r], (std::vector<std::string>{"U", "i"}));
    else if (r == 235 || r == 236)
      EXPECT_EQ(owners[r], (std::vector<std::string>{"H", "S"}));
    else
      EXPECT_EQ(owners[r].size(), 1u);
  }
}

// A sample from every block of the rule table, its first and last rows among
// them, and all nine rules whose right context is the empty string.
TEST(VoiceData, RuleRowsSampledFromEveryBlock) {
  // An expected rule. A null context and an empty string are different values here: a null right
  // context matches even without a next phone, while an empty one is compared as written.
  struct Row {
    std::size_t index;
    const char *left, *right;
    uint64_t flags;
    int64_t length;
  };
  // The length works together with the flags. RULE_SUBLEN takes it off the base: rule 182 gives a'
  // before g 100 - 15 = 85. RULE_ADDLEN adds it: rule 214 gives x before C' 55 + 30 = 85. Without
  // either flag a non-zero length replaces the base, so rule 199 turns the 35 of d into 70, and a
  // zero length keeps it, as rule 247 does for the 70 of b' before i.
  const Row rows[] = {
      {0, "C", "$", RULE_ADDLEN | RULE_BEFORE_S, 100},
      {12, nullptr, "G'", RULE_ADDLEN, 50},
      {13, "J", "d", RULE_ADDLEN, 15},
      {37, nullptr, "_", RULE_ADDLEN, 80},
      {38, "C", "_", RULE_ADDLEN | RULE_BEFORE_S, 52},
      {46, "c", "$", RULE_ADDLEN | RULE_BEFORE_f, 91},
      {67, nullptr, "c'", RULE_DOUBLE_NEXT, 0},
      {76, "e", "", RULE_BEFORE_j, 0},
      {77, "c", "$", RULE_ADDLEN | RULE_BEFORE_s, 55},
      {82, nullptr, "_", RULE_ADDLEN, 40},
      {92, "c", "$", RULE_ADDLEN | RULE_BEFORE_j, 85},
      {93, "e", "", RULE_BEFORE_j, 0},
      {95, nullptr, "_", RULE_ADDLEN, 40},
      {96, "C'", "_", RULE_ADDLEN | RULE_BEFORE_s_SOFT, 40},
      {98, "C'", "", RULE_BEFORE_s_SOFT, 0},
      {105, "C'", "", RULE_BEFORE_s_SOFT, 0},
      {109, nullptr, "_", RULE_ADDLEN, 40},
      {119, "c", "_", RULE_ADDLEN | RULE_BEFORE_j, 60},
      {133, "c", "_", RULE_ADDLEN | RULE_BEFORE_j, 60},
      {135, "x", "_", RULE_ADDLEN | RULE_BEFORE_f, 60},
      {147, "x", "_", RULE_ADDLEN | RULE_BEFORE_f, 90},
      {161, nullptr, "_", RULE_ADDLEN, 40},
      {170, nullptr, "@", RULE_ADDLEN, 40},
      {181, nullptr, "c'", RULE_DOUBLE_NEXT, 0},
      {182, nullptr, "g", RULE_SUBLEN | RULE_EXTRA_N, 15},
      {184, nullptr, "n", RULE_SUBLEN, 15},
      {185, nullptr, "*", RULE_EXTRA_N, 0},
      {186, nullptr, "@", 0, 65},
      {189, "r", "J", 0, 60},
      {195, nullptr, "@", 0, 30},
      {197, nullptr, "p", 0, 70},
      {199, nullptr, "G'", 0, 70},
      {202, nullptr, "p", 0, 100},
      {207, nullptr, "a", 0, 50},
      {212, nullptr, "Z'", 0, 55},
      {214, nullptr, "C'", RULE_ADDLEN | RULE_PAUSE_AFTER, 30},
      {215, nullptr, "*m", RULE_AFTER_I, 0},
      {217, "r", "", 0, 80},
      {218, "L", "", 0, 100},
      {219, nullptr, "G", RULE_DOUBLE_NEXT, 0},
      {220, "^", "", RULE_ADDLEN | RULE_BEFORE_x, 10},
      {222, nullptr, "c'", 0, 0},
      {223, "p", "C'", RULE_BEFORE_I, 100},
      {225, "@", "", 0, 40},
      {227, nullptr, "$", 0, 105},
      {228, "@", "R", 0, 30},
      {229, nullptr, "@", RULE_SUBLEN, 1},
      {230, "i", "$", 0, 5},
      {234, nullptr, "$", 0, 85},
      {236, "C", "", 0, 40},
      {237, nullptr, "J", 0, 85},
      {238, nullptr, "$", RULE_ADDLEN, 55},
      {241, nullptr, "_", RULE_ADDLEN, 40},
      {242, nullptr, "@", 0, 14},
      {243, nullptr, "*", RULE_AFTER_I, 0},
      {246, nullptr, "*", RULE_AFTER_I, 0},
      {247, nullptr, "i", 0, 0},
      {249, nullptr, "*", RULE_AFTER_i | RULE_PAUSE_AFTER, 0},
      {252, nullptr, "r", RULE_AFTER_i, 0},
      {253, nullptr, "*", RULE_AFTER_i | RULE_PAUSE_AFTER, 0},
      {290, nullptr, "i", 0, 0},
      {295, nullptr, "*", RULE_AFTER_i | RULE_PAUSE_AFTER, 0},
  };
  // strcmp must not be given a null pointer. Equal pointers, two nulls included, are accepted
  // first, and a null against a string gives false without reaching strcmp.
  auto same = [](const char *a, const char *b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
  for (const Row &w : rows) {
    SCOPED_TRACE("rule " + std::to_string(w.index));
    const DurationRule &r = duration_rules[w.index];
    EXPECT_TRUE(same(r.left, w.left)) << (r.left ? r.left : "(null)");
    EXPECT_TRUE(same(r.right, w.right)) << (r.right ? r.right : "(null)");
    EXPECT_EQ(r.flags, w.flags);
    EXPECT_EQ(r.length, w.length);
  }
  int empty_right = 0;
  for (const DurationRule &r : duration_rules) {
    // Flags use the low 17 bits, so a bit at position 17 or higher is a stray value in the table.
    EXPECT_EQ(r.flags >> 17, 0u);
    EXPECT_FALSE(r.left && r.left[0] == '\0');
    // The null test must come first, as a null right context has no characters to read. The true
    // or false result adds 1 or 0 to the count.
    empty_right += r.right && r.right[0] == '\0';
  }
  // These are rules 76, 93, 98, 105, 217, 218, 220, 225 and 236, all of them sampled above. A
  // tenth would be a rule that can never apply.
  EXPECT_EQ(empty_right, 9);
}

// Copies of one rule list must stay identical copies.
TEST(VoiceData, CopiedRuleListsAreEqual) {
  // Compares n consecutive rules starting at a with n starting at b. It returns a plain result
  // instead of using EXPECT inside, so the failing line names the pair of runs.
  auto same_run = [](std::size_t a, std::size_t b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      const DurationRule &x = duration_rules[a + k], &y = duration_rules[b + k];
      // Contexts are compared by content, since equal strings in two rules need not share one
      // address.
      auto eq = [](const char *p, const char *q) { return p == q || (p && q && std::strcmp(p, q) == 0); };
      if (!eq(x.left, y.left) || !eq(x.right, y.right) || x.flags != y.flags || x.length != y.length)
        return false;
    }
    return true;
  };
  // The arguments are the two start indexes and the run length: rules 0 to 18 belong to a+ and 19
  // to 37 to a. After an edit to one list, the same edit is needed in its copy.
  EXPECT_TRUE(same_run(0, 19, 19));     // a+, a
  EXPECT_TRUE(same_run(38, 53, 15));    // e, e+
  EXPECT_TRUE(same_run(96, 103, 7));    // i and U, i+
  EXPECT_TRUE(same_run(110, 124, 14));  // o+, o
  EXPECT_TRUE(same_run(138, 150, 12));  // u, u+
  EXPECT_TRUE(same_run(162, 172, 10));  // y, y+
  EXPECT_TRUE(same_run(238, 240, 2));   // Y, I
  // The single rules of *h, *s and *z must equal the one of *r at 246.
  for (std::size_t start : {243, 244, 245})
    EXPECT_TRUE(same_run(start, 246, 1));
  // Fourteen runs of three, from c' at 254 to z' at 293, must repeat the rules of b' at 247 to
  // 249. The run of p' at 250 to 253 has four rules and is not part of the comparison, which is
  // why the loop starts after it.
  for (std::size_t start = 254; start < 296; start += 3)
    EXPECT_TRUE(same_run(247, start, 3)) << start;
}

TEST(VoiceData, SmallTablesAndPausePhone) {
  // The end pointers give the number of entries read: 8 here, then 5, 8, 7 and 4 for the tables
  // below. A shorter table would be read past its end, so a change of size needs a change here
  // too.
  EXPECT_EQ(std::vector<int32_t>(level_fall_floor, level_fall_floor + 8),
            (std::vector<int32_t>{768, 768, 768, 768, 768, 1280, 3072, 3072}));
  EXPECT_EQ(std::vector<int>(tail_pattern, tail_pattern + 5), (std::vector<int>{0, 5, 3, 1, 0}));
  EXPECT_EQ(std::vector<int32_t>(level_range, level_range + 8),
            (std::vector<int32_t>{1024, 1024, 1792, 1792, 1792, 2560, 3584, 3584}));
  EXPECT_EQ(std::vector<int>(type_contour_map, type_contour_map + 7), (std::vector<int>{0, 1, 3, 2, 5, 4, 0}));
  EXPECT_EQ(std::vector<int32_t>(punct_level, punct_level + 4), (std::vector<int32_t>{0, 3, 4, 6}));
  EXPECT_STREQ(pause_phone.symbol, "_");
  EXPECT_STREQ(pause_phone.mbrola, "_");
  // pause_phone is a record of its own: it lasts 1, while the _ row in the one-character table
  // lasts 2.
  EXPECT_EQ(pause_phone.duration, 1);
  EXPECT_EQ(pause_phone.is_vowel, 0);
  EXPECT_EQ(pause_phone.rule_count, 0);
}

// The whole rule table, row by row, against its data file: whatever builds
// the table, its contents and order stay what they are.
TEST(VoiceData, RuleTableEqualsItsDataFile) {
  // The path is formed by joining adjacent string literals, so TEST_SOURCE_DIR has to be defined
  // as a quoted string when this is built.
  std::ifstream in(TEST_SOURCE_DIR "/tests/data/duration_rules.tsv");
  ASSERT_TRUE(in) << "no data file";
  // The file can't hold a null pointer, and an empty field would be easy to overlook. Null is
  // therefore written as - and the empty string as (empty), which keeps the two apart.
  auto text = [](const char *s) { return std::string(!s ? "-" : *s ? s : "(empty)"); };
  std::string line;
  std::size_t rows = 0;
  while (std::getline(in, line)) {
    // Blank lines and # lines are skipped without counting, so rows stays equal to the index of
    // the next rule.
    if (line.empty() || line[0] == '#') continue;
    // A file with too many rows stops here, before the table is read past its end.
    ASSERT_LT(rows, kRuleCount);
    const DurationRule &r = duration_rules[rows];
    char want[160];
    // The rule is written out as a line of the file, with tabs between index, left, right,
    // hexadecimal flags and decimal length, and compared as text. Even a different spelling of the
    // same number fails. The index is part of the line, so a row moved in the file is noticed. The
    // casts give the flags and length the exact types that the format asks for.
    std::snprintf(want, sizeof want, "%zu\t%s\t%s\t0x%llx\t%lld", rows, text(r.left).c_str(), text(r.right).c_str(),
                  static_cast<unsigned long long>(r.flags), static_cast<long long>(r.length));
    EXPECT_EQ(line, want);
    ++rows;
  }
  // The loop ends quietly when the file runs out, so a file with too few rows is caught only by
  // this count.
  EXPECT_EQ(rows, kRuleCount);
}
