// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// strip_markup on lines already in ISO-8859-2: the rules for closing tags,
// other tags, a "<" that begins nothing, and the entity forms.
#include "prep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

std::string stripped(const std::string &line) {
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&data, &size);
  velmira_prep::strip_markup(line.c_str(), out);
  std::fclose(out);
  std::string result(data, size);
  std::free(data);
  return result;
}

struct Row {
  const char *name;
  std::string in;
  std::string out;
};

const Row kRows[] = {
    // closing tags: letters only, then ">"
    {"closing_tag_dropped", "<b>bold</b>", "bold"},
    {"closing_tag_with_digit_kept", "<h1>T</h1>", "T</h1>"},
    {"empty_closing_tag_dropped", "a</>b", "ab"},
    {"closing_tag_with_space_kept", "</ b>", "</ b>"},
    {"closing_tag_cut_by_end", "x</b", "x</b"},
    // other tags: a letter, then a ">" anywhere later
    {"tag_with_attributes_dropped", "<a href=x>link", "link"},
    {"up_to_the_first_gt", "<b>x>y", "x>y"},
    {"comment_kept", "<!-- c -->", "<!-- c -->"},
    {"lone_lt_kept", "a < b", "a < b"},
    {"space_after_lt_kept", "< b>", "< b>"},
    {"lt_at_end_kept", "x<", "x<"},
    {"no_gt_later_kept", "a<b c<d", "a<b c<d"},
    {"high_byte_is_no_letter", "<\xB1>\xB1", "<\xB1>\xB1"},
    {"lt_before_tag", "<<b>>", "<>"},
    {"tag_left_open_at_line_end", "a <b\n", "a <b\n"},
    // named entities
    {"decoded_lt_is_no_tag", "&lt;b&gt;", "<b>"},
    {"decoded_lt_before_letters", "&lt;b>", "<b>"},
    {"amp_decoded_once", "&amp;lt;", "&lt;"},
    {"quot_and_apos", "&quot;&apos;", "\"'"},
    {"unknown_name_kept", "&nbsp;", "&nbsp;"},
    {"no_semicolon_kept", "&lt", "&lt"},
    {"first_match_decides", "&ltx;", "&ltx;"},
    {"lone_amp_kept", "a & b&", "a & b&"},
    {"amp_then_tag", "&amp;<b>", "&"},
    // numeric entities, read as strtol reads them
    {"decimal_and_hex", "&#65;&#x42;&#X43;", "ABC"},
    {"above_ascii_translated", "&#261;&#x17C;", "\xB1\xBF"},
    {"near_form_of_one_character", "&#x20AC;&#8230;", "EUR..."},
    {"no_near_form", "&#x4E2D;", "?"},
    {"lone_combining_mark_writes_nothing", "a&#769;b", "ab"},
    {"above_bmp", "&#65536;&#x1F600;", "??"},
    {"leading_space_and_prefix", "&# 65;&#x0x42;", "AB"},
    {"wraps_to_32_bits", "&#4294967361;", "A"},
    // below 1 (no digits read as 0) names no character: left as written
    {"below_one_kept", "&#-1;&#0;&#x0;&#4294967296;", "&#-1;&#0;&#x0;&#4294967296;"},
    {"no_digits_kept", "a&#;b&#x;c", "a&#;b&#x;c"},
    {"digits_then_no_semicolon", "&#65x;&#65", "&#65x;&#65"},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class StripMarkup : public testing::TestWithParam<Row> {};

TEST_P(StripMarkup, Writes) { EXPECT_EQ(stripped(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Rows, StripMarkup, testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
