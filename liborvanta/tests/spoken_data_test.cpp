// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The tables generated at build time, checked against the data they were
// made from, read here again: the CLDR names whole, NFC against the
// conformance file of unicode-data, the mark ranges against UnicodeData.txt.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden_tsv.h"
#include "spoken.h"
#include "spoken_utf8.h"
#include "unicode_tables.h"

namespace {

std::string xml_unescaped(std::string s) {
  const std::pair<const char *, const char *> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  // "&amp;" comes last, so that an escaped entity is undone one level only: "&amp;lt;" ends as
  // "&lt;", where an earlier turn for "&amp;" would have let it go on to "<".
  for (auto [from, to] : entities)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  return s;
}

// Keyed by the sign's UTF-8 bytes. The map's byte order is what the comparison with sign_names
// walks, so the generated table has to be sorted the same way.
std::map<std::string, std::string> cldr_names() {
  std::map<std::string, std::string> names;
  const std::regex tts("<annotation cp=\"([^\"]+)\" type=\"tts\">([^<]+)</annotation>");
  for (const char *path : {CLDR_ANNOTATIONS, CLDR_DERIVED}) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      // An annotation counts only when its whole element stands on one line.
      if (!std::regex_search(line, m, tts)) continue;
      std::string cp = xml_unescaped(m[1]);
      // Drops U+FE0F, the emoji variation selector, so sequences that differ only by it share one
      // key.
      for (size_t at; (at = cp.find("\xEF\xB8\x8F")) != std::string::npos;) cp.erase(at, 3);
      // emplace keeps the name already there: for a repeated key the first file read,
      // CLDR_ANNOTATIONS, wins.
      names.emplace(cp, xml_unescaped(m[2]));
    }
  }
  return names;
}

TEST(GeneratedTables, SignNamesAreTheCldrNamesWhole) {
  const auto names = cldr_names();
  ASSERT_GT(names.size(), 3000u);
  // Fatal on purpose: the loop below advances `it` once per row and would run past the end of
  // names if the table were longer.
  ASSERT_EQ(orvanta::sign_names.size(), names.size());
  auto it = names.begin();
  for (const auto &row : orvanta::sign_names) {
    EXPECT_EQ(row.sequence, it->first);
    EXPECT_EQ(row.name, it->second) << it->first;
    ++it;
  }
}

// A name is what the engine gets: nothing in it is a sign to be named again.
TEST(GeneratedTables, EveryNameIsItsOwnSpokenForm) {
  for (const auto &row : orvanta::sign_names) EXPECT_EQ(orvanta::spoken_form(row.name), row.name) << row.sequence;
}

// Hex numbers parted by spaces: "0044 0307" gives {0x44, 0x307}, an empty field an empty vector.
std::vector<uint32_t> code_points(const std::string &field) {
  std::vector<uint32_t> cps;
  std::istringstream in(field);
  std::string h;
  while (in >> h) cps.push_back(static_cast<uint32_t>(std::stoul(h, nullptr, 16)));
  return cps;
}

std::string utf8_of(const std::vector<uint32_t> &cps) {
  std::string s;
  for (uint32_t c : cps) s += golden::utf8(c);
  return s;
}

// NormalizationTest.txt: c2 == NFC(c1) == NFC(c2) == NFC(c3), c4 == NFC(c4) == NFC(c5).
TEST(GeneratedTables, NfcPassesTheConformanceFile) {
  // popen succeeds even when bzcat or the file is missing; that shows only in the exit status and
  // the line count checked at the end.
  FILE *p = popen("bzcat " UNICODE_DIR "/NormalizationTest.txt.bz2", "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  size_t lines = 0, failures = 0;
  while (std::fgets(buf, sizeof buf, p) != nullptr) {
    std::string line(buf);
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    std::vector<std::string> c;
    std::istringstream in(line);
    // The size is tested before getline, so reading stops after five columns and the trailing
    // comment stays unread.
    for (std::string f; c.size() < 5 && std::getline(in, f, ';');) c.push_back(f);
    if (c.size() < 5) continue;
    ++lines;
    const std::string c2 = utf8_of(code_points(c[1])), c4 = utf8_of(code_points(c[3]));
    // Indices are one below the column numbers, so c[0] is c1. Only mismatches raise failures, and
    // the first nine over both loops are printed; the rest are just counted.
    for (int i : {0, 1, 2})
      if (orvanta::nfc(utf8_of(code_points(c[i]))) != c2 && ++failures < 10) ADD_FAILURE() << line;
    for (int i : {3, 4})
      if (orvanta::nfc(utf8_of(code_points(c[i]))) != c4 && ++failures < 10) ADD_FAILURE() << line;
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_GT(lines, 15000u);
  EXPECT_EQ(failures, 0u);
}

TEST(GeneratedTables, MarkRangesAreTheMnAndMeOfUnicodeData) {
  std::ifstream in(UNICODE_DIR "/UnicodeData.txt");
  std::set<uint32_t> marks;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
    // Field 0 is the code point in hex, field 2 its general category.
    if (f.size() > 2 && (f[2] == "Mn" || f[2] == "Me")) marks.insert(static_cast<uint32_t>(std::stoul(f[0], nullptr, 16)));
  }
  ASSERT_GT(marks.size(), 1500u);
  // Walks the whole code space, so a range too wide fails as surely as a missing one; ASSERT stops
  // at the first difference.
  for (uint32_t c = 0; c < 0x110000; ++c)
    ASSERT_EQ(orvanta::in_ranges(orvanta::combining_marks, c), marks.count(c) == 1) << std::hex << c;
}

}  // namespace
