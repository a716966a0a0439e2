// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The built-in Polish voice: phone tables, duration rules, small lookup
// tables and the defaults of a new settings record.  Data only.
#include "voice_data.h"

#include <array>
#include <cstddef>
#include <span>
#include "inton.h"

namespace velmira_mbrola {

namespace {

// The duration rules, one list per phone or per set of phones that has the
// same rules; the rule table below holds them one after another, a copy for
// each phone that the voice gives its own (a+ and a, e and e+ ...), and the
// compiler counts where each phone's run starts.
// left context, right context, flags, length ms
constexpr DurationRule rules_a[] = {  // a+, a
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      100},
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       80},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      100},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       80},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      100},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       80},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      100},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       80},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_s,      100},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_s,       80},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      100},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       80},
    {nullptr,  "G'",     RULE_ADDLEN,                       50},
    {"J",      "d",      RULE_ADDLEN,                       15},
    {nullptr,  "d",      RULE_ADDLEN,                       30},
    {nullptr,  "w",      RULE_ADDLEN,                       30},
    {nullptr,  "t",      RULE_ADDLEN,                       30},
    {nullptr,  "$",      RULE_ADDLEN,                      100},
    {nullptr,  "_",      RULE_ADDLEN,                       80},
};
// Used by e and e+, which each receive a copy of these fifteen rows in the rule table. Order
// matters because a run is tried from the top: after C, the row for "_" with 52 has to come before
// the general row for "_" with 62, or the general one would be tried first. The symbol "$" is in
// neither phone table, while "_" is also the symbol of the pause phone. The closing row has length
// 0 and carries only RULE_DOUBLE_NEXT.
constexpr DurationRule rules_e[] = {  // e, e+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       52},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       91},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       91},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       52},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       91},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       52},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       52},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       91},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {nullptr,  "$",      RULE_ADDLEN,                       91},
    {nullptr,  "_",      RULE_ADDLEN,                       62},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
};
// The rows that name a left context have the same lengths as the two general rows at the end, 55
// for "$" and 40 for "_". What they add is the RULE_BEFORE flag, so putting a general row above
// them would change which flag is met first, not the length.
constexpr DurationRule rules_E[] = {  // E
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       55},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       55},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       55},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       55},
    {"e",      "",       RULE_BEFORE_j,                      0},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_s,       55},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_s,       40},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       55},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       40},
    {nullptr,  "$",      RULE_ADDLEN,                       55},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// As for E, the lengths depend only on the right context, 85 for "$" and 40 for "_", and the left
// context selects the flag. No row here names x on the left, so that context meets only the two
// general rows.
constexpr DurationRule rules_O[] = {  // O
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       85},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       85},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       85},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       85},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       85},
    {"e",      "",       RULE_BEFORE_j,                      0},
    {nullptr,  "$",      RULE_ADDLEN,                       85},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// The symbols i and U point at one shared run of these seven rows, while i+ has a second copy of
// its own. A change here therefore reaches three phones. The flag that goes with C' on the left is
// RULE_BEFORE_s_SOFT, not the RULE_BEFORE_S used after a plain C.
constexpr DurationRule rules_i[] = {  // i U, i+
    {"C'",     "_",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  40},
    {"C'",     "$",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  90},
    {"C'",     "",       RULE_BEFORE_s_SOFT,                 0},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// The length for "$" is 90 throughout, but the one for "_" depends on the left context: 60 after c
// or x, 40 otherwise. Those two rows must stay above the general "_" row, which would otherwise
// offer its 40 first.
constexpr DurationRule rules_o[] = {  // o+, o
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       90},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       90},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       90},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       60},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// For "_" the left context gives three different lengths: 90 after x, 60 after c and 40 in the
// remaining rows. The "$" rows all hold 120, the longest length in any of the rule lists.
constexpr DurationRule rules_u[] = {  // u, u+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      120},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      120},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// The first six rows differ from the general pair below them only by their RULE_BEFORE flag, since
// the lengths are 120 for "$" and 40 for "_" in both groups. The last two rows have right contexts
// that occur nowhere else in the list, so their place among the others does not matter.
constexpr DurationRule rules_y[] = {  // y, y+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    {nullptr,  "@",      RULE_ADDLEN,                       40},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
};
// The rows for g, k and n all carry 15 with RULE_SUBLEN, but n lacks RULE_EXTRA_N, so it cannot be
// folded into the other two. The "*" row works the other way round: the flag alone, with length 0.
constexpr DurationRule rules_a_acute[] = {  // a'
    {nullptr,  "g",      RULE_SUBLEN | RULE_EXTRA_N,        15},
    {nullptr,  "k",      RULE_SUBLEN | RULE_EXTRA_N,        15},
    {nullptr,  "n",      RULE_SUBLEN,                       15},
    {nullptr,  "*",      RULE_EXTRA_N,                       0},
};
// No flags here, only lengths, against the 110 ms that the phone's own row gives. The three right
// contexts are distinct, so the order of the rows is free.
constexpr DurationRule rules_C_acute[] = {  // C'
    {nullptr,  "@",      0,                                 65},
    {nullptr,  "i",      0,                                 90},
    {nullptr,  "J",      0,                                 65},
};
// The four rows with r or v on the left stand before the general ones for the same right context.
// For r, G', J the row with 60 is tried before the row with 20; in the reverse order the general
// row would come first. The "@" row has no such counterpart and could stand anywhere.
constexpr DurationRule rules_G_acute[] = {  // G'
    {"r",      "J",      0,                                 60},
    {"r",      "i",      0,                                 60},
    {"v",      "i",      0,                                 60},
    {"v",      "J",      0,                                 60},
    {nullptr,  "J",      0,                                 20},
    {nullptr,  "i",      0,                                 20},
    {nullptr,  "@",      0,                                 30},
};
// Both lengths are above the 50 ms of the phone's own row: 80 before x and 70 before p.
constexpr DurationRule rules_t[] = {  // t
    {nullptr,  "x",      0,                                 80},
    {nullptr,  "p",      0,                                 70},
};
// One length for four neighbours, 70, which is twice the 35 ms in the phone's own row.
constexpr DurationRule rules_d[] = {  // d
    {nullptr,  "d",      0,                                 70},
    {nullptr,  "G'",     0,                                 70},
    {nullptr,  "r",      0,                                 70},
    {nullptr,  "Z'",     0,                                 70},
};
// A run of a single row: 100 before p, where the phone's own row has 70 ms.
constexpr DurationRule rules_f[] = {  // f
    {nullptr,  "p",      0,                                100},
};
// The lengths lie on both sides of the phone's own 35 ms: 20 before o, i, u and e, but 50 before a
// and 55 before the five consonant symbols. The vowel a is deliberately a row of its own value, so
// the vowels cannot be merged into one length. Each right context appears once, which leaves the
// order free.
constexpr DurationRule rules_v[] = {  // v
    {nullptr,  "r",      0,                                 55},
    {nullptr,  "l",      0,                                 55},
    {nullptr,  "w",      0,                                 55},
    {nullptr,  "J",      0,                                 55},
    {nullptr,  "a",      0,                                 50},
    {nullptr,  "o",      0,                                 20},
    {nullptr,  "i",      0,                                 20},
    {nullptr,  "u",      0,                                 20},
    {nullptr,  "e",      0,                                 20},
    {nullptr,  "Z'",     0,                                 55},
};
// The context "*m" is the full two-character symbol of a phone in the first table, not a pattern
// for several phones. Its row has length 0 and acts through its flag only. The row for C' combines
// the same 30 as the "@" row with RULE_PAUSE_AFTER.
constexpr DurationRule rules_x[] = {  // x
    {nullptr,  "@",      RULE_ADDLEN,                       30},
    {nullptr,  "C'",     RULE_ADDLEN | RULE_PAUSE_AFTER,    30},
    {nullptr,  "*m",     RULE_AFTER_I,                       0},
};
// The G row carries RULE_DOUBLE_NEXT with length 0, the same pairing that the lists for e and y
// use before c'.
constexpr DurationRule rules_j[] = {  // j
    {"d",      "@",      RULE_ADDLEN,                       40},
    {"r",      "",       0,                                 80},
    {"L",      "",       0,                                100},
    {nullptr,  "G",      RULE_DOUBLE_NEXT,                   0},
};
// The phone's own row gives 50 ms and the "@" row holds 65. The c' row has neither a flag nor a
// length, yet it is still a row of the run and counts towards the total of the rule table.
constexpr DurationRule rules_k[] = {  // k
    {"^",      "",       RULE_ADDLEN | RULE_BEFORE_x,       10},
    {nullptr,  "@",      0,                                 65},
    {nullptr,  "c'",     0,                                  0},
};
// The rows with "@" on the left come before the general "$" row. For "$" both give 105, so there
// the order makes no difference to the length; it would as soon as one of the two values were
// changed alone.
constexpr DurationRule rules_w[] = {  // w
    {"p",      "C'",     RULE_BEFORE_I,                    100},
    {"@",      "$",      0,                                105},
    {"@",      "",       0,                                 40},
    {nullptr,  "@",      0,                                 85},
    {nullptr,  "$",      0,                                105},
};
// Needs both neighbours to be named, "@" on the left and R on the right; the length is 30 against
// the phone's own 10 ms.
constexpr DurationRule rules_w_acute[] = {  // w'
    {"@",      "R",      0,                                 30},
};
// The 1 under RULE_SUBLEN equals the whole duration in the phone's own row, which is also 1 ms.
constexpr DurationRule rules_W_acute[] = {  // W'
    {nullptr,  "@",      RULE_SUBLEN,                        1},
};
// The rows with i on the left have to lead: after i and before "@" the length 20 is met before the
// general 55. A "$" on the right has a row only when i stands on the left.
constexpr DurationRule rules_m[] = {  // m
    {"i",      "$",      0,                                  5},
    {"i",      "@",      0,                                 20},
    {nullptr,  "@",      0,                                 55},
};
// Both contexts give 85, against 55 ms in the phone's own row.
constexpr DurationRule rules_n[] = {  // n
    {nullptr,  "t",      0,                                 85},
    {nullptr,  "$",      0,                                 85},
};
// H and S have the same MBROLA name and the same 105 ms, and both point at one run, so this list
// appears only once in the rule table. Both rows require C on the left.
constexpr DurationRule rules_H_S[] = {  // H S
    {"C",      "@",      0,                                 20},
    {"C",      "",       0,                                 40},
};
// Shortens against the phone's own 105 ms: the row before J holds 85.
constexpr DurationRule rules_S_acute[] = {  // S'
    {nullptr,  "J",      0,                                 85},
};
constexpr DurationRule rules_Y_I[] = {  // Y, I
    {nullptr,  "$",      RULE_ADDLEN,                       55},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
};
// The 14 is twice the 7 ms in the phone's own row.
constexpr DurationRule rules_J[] = {  // J
    {nullptr,  "@",      0,                                 14},
};
// Four phones get a copy of this one row. The other starred phones, *m, *S and *Z among them, are
// built without a run and so have no rules at all.
constexpr DurationRule rules_star[] = {  // *h, *s, *z, *r
    {nullptr,  "*",      RULE_AFTER_I,                       0},
};
// Fifteen phones take a copy each, so one row added here makes the rule table fifteen rows longer
// and kRuleCount must grow by the same number. The row for i has no flag and no length, and it
// stands ahead of the two that carry RULE_AFTER_i. Only the "*" row also has RULE_PAUSE_AFTER.
constexpr DurationRule rules_soft[] = {  // b', c', D', t', d', f', v', g', k', l', r', s', x', m', z'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
};
// The same three rows as the list above plus one for r, which is why p' needs a list of its own.
// Keep the two in step when the shared rows change.
constexpr DurationRule rules_p_soft[] = {  // p'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "r",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
};

// The runs of the rule table in order; a phone's row names its run.
enum Run : std::size_t {
  // Enumerators start at 0 and serve directly as indices into run_rules, so both lists must have
  // the same order. A swap between them would still compile, and would give a phone another
  // phone's rules.
  run_a_plus,
  run_a,
  run_e,
  run_e_plus,
  run_E,
  run_O,
  // One run for two phones: the rows of both U and i name it, so they share the same start and
  // count.
  run_i_U,
  run_i_plus,
  run_o_plus,
  run_o,
  run_u,
  run_u_plus,
  run_y,
  run_y_plus,
  run_a_acute,
  run_C_acute,
  run_G_acute,
  run_t,
  run_d,
  run_f,
  run_v,
  run_x,
  run_j,
  run_k,
  run_w,
  run_w_acute,
  run_W_acute,
  run_m,
  run_n,
  // Shared by the rows of H and S.
  run_H_S,
  run_S_acute,
  run_Y,
  run_I,
  run_J,
  run_star_h,
  run_star_s,
  run_star_z,
  run_star_r,
  run_b_soft,
  // The only run of the soft group with four rows instead of three, so starts after it cannot be
  // worked out by multiplying by three.
  run_p_soft,
  run_c_soft,
  run_D_soft,
  run_t_soft,
  run_d_soft,
  run_f_soft,
  run_v_soft,
  run_g_soft,
  run_k_soft,
  run_l_soft,
  run_r_soft,
  run_s_soft,
  run_x_soft,
  run_m_soft,
  run_z_soft,
  // Not a run but the number of runs, 54 here. It must stay last, since it sizes run_rules and is
  // also passed to run_start to get the total length.
  kRunCount,
};

// Indexed by Run. The spans only refer to the lists above, so naming a list twice costs nothing
// here; the rows are duplicated later, when the lists are joined. A run added to the enum but
// forgotten here would leave an empty span at the end, or shift the lists after it if it was
// inserted in the middle.
constexpr std::span<const DurationRule> run_rules[kRunCount] = {
    rules_a,  // a+
    rules_a,  // a
    rules_e,  // e
    rules_e,  // e+
    rules_E,  // E
    rules_O,  // O
    rules_i,  // i U
    rules_i,  // i+
    rules_o,  // o+
    rules_o,  // o
    rules_u,  // u
    rules_u,  // u+
    rules_y,  // y
    rules_y,  // y+
    rules_a_acute,  // a'
    rules_C_acute,  // C'
    rules_G_acute,  // G'
    rules_t,  // t
    rules_d,  // d
    rules_f,  // f
    rules_v,  // v
    rules_x,  // x
    rules_j,  // j
    rules_k,  // k
    rules_w,  // w
    rules_w_acute,  // w'
    rules_W_acute,  // W'
    rules_m,  // m
    rules_n,  // n
    rules_H_S,  // H S
    rules_S_acute,  // S'
    rules_Y_I,  // Y
    rules_Y_I,  // I
    rules_J,  // J
    rules_star,  // *h
    rules_star,  // *s
    rules_star,  // *z
    rules_star,  // *r
    rules_soft,  // b'
    rules_p_soft,  // p'
    rules_soft,  // c'
    rules_soft,  // D'
    rules_soft,  // t'
    rules_soft,  // d'
    rules_soft,  // f'
    rules_soft,  // v'
    rules_soft,  // g'
    rules_soft,  // k'
    rules_soft,  // l'
    rules_soft,  // r'
    rules_soft,  // s'
    rules_soft,  // x'
    rules_soft,  // m'
    rules_soft,  // z'
};

// Adds up the sizes of the runs that come before the given one. run_a_plus gives 0, run_a gives 19
// and run_e gives 38, because the list for a is counted twice. Passing kRunCount is allowed and
// gives the length of the whole table; a larger value would read past run_rules.
constexpr std::size_t run_start(std::size_t run) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < run; ++k) start += run_rules[k].size();
  return start;
}
// Ties the lists to the row count declared for the table; the sizes add up to 296. With a larger
// constant the table would end in empty rows, and with a smaller one the joining below would write
// past its array. Only the total is checked, not the order of the runs.
static_assert(run_start(kRunCount) == kRuleCount);

// Copies the lists into one array in the order of run_rules. That is the order run_start assumes,
// so the start stored in a phone's row and the position of its rules here agree without any
// hand-written index.
constexpr std::array<DurationRule, kRuleCount> concatenated_rules() {
  std::array<DurationRule, kRuleCount> all{};
  std::size_t n = 0;
  // n is never reset between runs, so each run begins right where the previous one ended. An entry
  // that names a list already used is copied again in full.
  for (std::span<const DurationRule> run : run_rules)
    for (const DurationRule &rule : run) all[n++] = rule;
  return all;
}

// A phone row with its run of rules, or with none.
constexpr MbrolaPhone phone(const char *symbol, const char *mbrola, int32_t ms, int32_t vowel, Run run) {
  // The count and start are derived from the lists, never typed in. For t this gives count 2 and
  // start 196; a row added to rules_a would move that start to 198, since two runs before it use
  // that list. The cast is needed because braces do not accept a narrowing from size_t to int32_t.
  return {symbol, mbrola, ms, vowel, static_cast<int32_t>(run_rules[run].size()), run_start(run)};
}
// The count of 0 is what says that there are no rules. The start of 0 says nothing by itself, as
// it is also the real start of the run for a+.
constexpr MbrolaPhone phone(const char *symbol, const char *mbrola, int32_t ms, int32_t vowel) {
  return {symbol, mbrola, ms, vowel, 0, 0};
}

}  // namespace

// Searched first, on the first two characters of the symbol.
// symbol, MBROLA name, duration ms, vowel, run of rules
constexpr MbrolaPhone two_char_table[kTwoCharCount] = {
    phone("*S",  "S",   155, 1),
    phone("*Z",  "Z",   155, 1),
    phone("*h",  "x",   200, 1, run_star_h),
    phone("*m",  "m",   200, 1),
    phone("*r",  "r",   105, 1, run_star_r),
    phone("*s",  "s",   150, 1, run_star_s),
    phone("*z",  "z",   150, 1, run_star_z),
    phone("C'",  "ts'", 110, 0, run_C_acute),
    phone("D'",  "dz",   70, 0, run_D_soft),
    phone("G'",  "dz'",  70, 0, run_G_acute),
    phone("R'",  "r",    50, 0),
    phone("S'",  "s'",  105, 0, run_S_acute),
    phone("W'",  "w",     1, 0, run_W_acute),
    phone("Z'",  "z'",   65, 0),
    phone("a'",  "a",   100, 1, run_a_acute),
    phone("a+",  "a",   150, 1, run_a_plus),
    phone("b'",  "b",    70, 0, run_b_soft),
    phone("c'",  "ts",   70, 0, run_c_soft),
    phone("d'",  "d",    70, 0, run_d_soft),
    phone("e+",  "e",   150, 1, run_e_plus),
    phone("f'",  "f",    70, 0, run_f_soft),
    phone("g'",  "g",    65, 0, run_g_soft),
    phone("i+",  "i",   150, 1, run_i_plus),
    phone("j'",  "j",    10, 0),
    phone("k'",  "k",    50, 0, run_k_soft),
    phone("l'",  "l",    65, 0, run_l_soft),
    phone("m'",  "m",    85, 0, run_m_soft),
    phone("n'",  "n'",   50, 0),
    phone("o+",  "o",   150, 1, run_o_plus),
    phone("p'",  "p",    70, 0, run_p_soft),
    phone("r'",  "r",    50, 0, run_r_soft),
    phone("s'",  "s",   105, 0, run_s_soft),
    phone("t'",  "t",    70, 0, run_t_soft),
    phone("u+",  "u",   150, 1, run_u_plus),
    phone("v'",  "v",    70, 0, run_v_soft),
    phone("w'",  "w",    10, 0, run_w_acute),
    phone("x'",  "x",    55, 0, run_x_soft),
    phone("y+",  "I",   150, 1, run_y_plus),
    phone("z'",  "z",    65, 0, run_z_soft),
};

// Searched second, on the first character of the symbol alone; both
// three-character rows answer to "*", and the first one wins.
// symbol, MBROLA name, duration ms, vowel, run of rules
constexpr MbrolaPhone one_char_table[kOneCharCount] = {
    phone("*S'", "s'",  155, 1),
    phone("*Z'", "z'",  155, 1),
    phone(":",   "_",     0, 0),
    phone("C",   "tS",   85, 0),
    phone("D",   "dz",   85, 0),
    phone("E",   "e~",  125, 1, run_E),
    phone("G",   "dZ",   85, 0),
    phone("H",   "S",   105, 0, run_H_S),
    phone("I",   "I",    40, 1, run_I),
    phone("J",   "i",     7, 0, run_J),
    phone("L",   "l",    10, 0),
    phone("N",   "N",    50, 0),
    phone("O",   "o~",  100, 1, run_O),
    phone("Q",   "z",    65, 0),
    phone("R",   "r",    20, 0),
    phone("S",   "S",   105, 0, run_H_S),
    phone("T",   "s",   105, 0),
    phone("U",   "i",    85, 1, run_i_U),
    phone("V",   "I",    40, 0),
    phone("Y",   "e",    40, 1, run_Y),
    phone("Z",   "Z",    65, 0),
    phone("_",   "_",     2, 0),
    phone("a",   "a",    85, 1, run_a),
    phone("b",   "b",    70, 0),
    phone("c",   "ts",   85, 0),
    phone("d",   "d",    35, 0, run_d),
    phone("e",   "e",    85, 1, run_e),
    phone("f",   "f",    70, 0, run_f),
    phone("g",   "g",    65, 0),
    phone("h",   "x",    20, 0),
    phone("i",   "i",    85, 1, run_i_U),
    phone("j",   "j",    40, 0, run_j),
    phone("k",   "k",    50, 0, run_k),
    phone("l",   "l",    65, 0),
    phone("m",   "m",    85, 0, run_m),
    phone("n",   "n",    55, 0, run_n),
    phone("o",   "o",    85, 1, run_o),
    phone("p",   "p",    55, 0),
    phone("r",   "r",    50, 0),
    phone("s",   "s",   105, 0),
    phone("t",   "t",    50, 0, run_t),
    phone("u",   "u",    85, 1, run_u),
    phone("v",   "v",    35, 0, run_v),
    phone("w",   "w",    50, 0, run_w),
    phone("x",   "x",    55, 0, run_x),
    phone("y",   "I",    85, 1, run_y),
    phone("z",   "z",    65, 0),
};


// Each phone's rules are a consecutive run, tried in order.  An empty right
// context equals no phone's symbol, so those rules never match.
constexpr std::array<DurationRule, kRuleCount> duration_rules = concatenated_rules();

// symbol, MBROLA name, duration ms, vowel, run of rules
constexpr MbrolaPhone pause_phone = {"_", "_", 1, 0, 0, 0};

// by accent level 0..7, 1/256 model steps
constexpr int32_t level_fall_floor[8] = {768, 768, 768, 768, 768, 1280, 3072, 3072};
// by a counter cycling 0..4
constexpr int8_t tail_pattern[5] = {0, 5, 3, 1, 0};
// by accent level 0..7, 1/256 model steps
constexpr int32_t level_range[8] = {1024, 1024, 1792, 1792, 1792, 2560, 3584, 3584};
// by phrase type 0..6: model row
constexpr uint8_t type_contour_map[7] = {0, 1, 3, 2, 5, 4, 0};
// by punctuation class 0..3: accent level
constexpr int32_t punct_level[4] = {0, 3, 4, 6};

// velmira_InitModMbrola copies this record by value, so each host changes its own numbers while
// the phone tables and the intonation model stay shared static data; closing a record frees only
// the record. Of break_pause, the break calls use indices 1 to 5: strength 3 writes "_ 600". In
// mark_scale only rows 1 and 2 differ from 1.0. punct_stretch starts at 5, inside the 0 to 50 that
// the setter enforces. The intonation model is defined further down, which works because only its
// address is taken here.
constexpr ModMbrola mod_mbrola_defaults = {
    one_char_table,                                                     // one_char_phones
    two_char_table,                                                     // two_char_phones
    kOneCharCount,                                                      // one_char_count
    kTwoCharCount,                                                      // two_char_count
    &builtin_inton_model,                                               // inton_model
    {100, 20, 180, 100, 50, 220, 15, 220, 150, 40, 80, 80, 50, 180, 15, 50},  // phrase_pause
    {0, 400, 450, 600, 650, 1000},                                      // break_pause
    {{1.0, 1.0}, {1.0, 1.3}, {0.8, 0.6}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}},  // mark_scale: dur, pitch
    5,                                                                  // dur_i
    2,                                                                  // dur_pause
    5,                                                                  // punct_stretch
    5,                                                                  // dur_double
    100,                                                                // min_final_dur
    25,                                                                 // dur_I
    1,                                                                  // dur_j
    4,                                                                  // dur_sibilant
    1,                                                                  // dur_f
    5,                                                                  // dur_x
    20,                                                                 // group_base
    50,                                                                 // group_min
    0.2f,                                                               // group_factor
    0,                                                                  // flags
};

// ---- intonation model ----
// Built-in contours and model, read by the intonation planner.

namespace {

// The built-in contours in list order; each links to the next.
// name, count, positions (% of the vowel), values (fraction of the vowel's range)
constexpr IntonContour inton_contours[6] = {
    {&inton_contours[1], "rise",     2, {0, 100},              {0.0, 1.0}},
    {&inton_contours[2], "fall",     2, {0, 100},              {1.0, 0.0}},
    {&inton_contours[3], "frise",    5, {0, 17, 35, 68, 100},  {1.0, 0.24, 0.0, 0.03, 0.09}},
    {&inton_contours[4], "fris2",    5, {0, 36, 73, 87, 100},  {1.0, 0.24, 0.0, 0.03, 0.0125}},
    {&inton_contours[5], "drop",     5, {0, 24, 50, 75, 100},  {1.0, 0.78, 0.566, 0.19, 0.0}},
    {nullptr,            "question", 3, {0, 50, 100},          {0.0, 2.0, 0.0}},
};
// These names are bound to positions in the array. Inserting or moving a contour means adjusting
// the indices here as well as the links inside the array, or a name would silently stand for
// another shape. The first contour is also the head of the list that the model holds.
constexpr const IntonContour *c_rise = &inton_contours[0];
constexpr const IntonContour *c_fall = &inton_contours[1];
// Used as the final contour of types 1, 2 and 5. In types 1 and 2 it is paired with c_fris2 as the
// inner one, while type 5 pairs it with c_fall.
constexpr const IntonContour *c_frise = &inton_contours[2];
// Goes through the same first four values as c_frise but later in the vowel, reaching 0.0 at 73 %
// instead of 35 %, and ends at 0.0125 instead of 0.09.
constexpr const IntonContour *c_fris2 = &inton_contours[3];
// Serves as both the final and the inner contour of type 3. It runs from 1.0 to 0.0 like c_fall,
// but through three intermediate points instead of in a single segment.
constexpr const IntonContour *c_drop = &inton_contours[4];
// The only contour whose values leave the 0 to 1 span: it rises to 2.0 at 50 %, twice the vowel's
// range, and returns to 0.0. Code that handles contours therefore cannot take 1.0 as the upper
// limit. No type row names it; the model holds it in the fourth of its six separate contour slots.
constexpr const IntonContour *c_question = &inton_contours[5];

}  // namespace

// final, inner contour; final from/to, inner from/to, head from/to, body from/to,
// body_max, body_dip, tail from/to (model steps)
constexpr IntonModel builtin_inton_model = {
    1.0, 1.0, c_rise, c_fall, &inton_contours[0],
    {nullptr, nullptr, nullptr, c_question, nullptr, nullptr},
    {
        {c_fall,  c_fall,  30,  5, 30,  7, 20, 25, 34, 22,  3,  3, 12,  8},   // types 0, 6
        {c_frise, c_fris2, 38, 10, 36, 10, 20, 25, 34, 20,  3,  3, 15, 25},   // type 1
        {c_drop,  c_drop,  38,  1, 42, 25, 20, 25, 34, 22,  3,  3, 12,  8},   // type 3
        {c_frise, c_fris2, 38, 10, 36, 10, 20, 25, 34, 20, 13, 13, 15, 65},   // type 2
        {c_frise, c_fall,  38,  1, 42, 25, 20, 25, 34, 22,  3,  3, 12, 10},   // type 5
        {c_fall,  c_fall,  30,  5, 30,  7, 20, 25, 22, 18,  3,  3, 13, 22},   // type 4
    },
    266, 130,
};

}  // namespace velmira_mbrola
