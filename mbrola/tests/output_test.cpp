// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whole phrases through the two exported phrase calls, against the golden
// cases of tests/data/phrase_cases.txt; and a buffer that cannot grow.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmira_mbrola.h"

namespace {

// Mode and flags start at zero and the texts empty, so a case in the data file may leave out any
// line whose default suits it.
struct PhraseCase {
  std::string name;
  int32_t mode = 0;
  uint32_t flags = 0;
  std::string text;
  std::string expected;
};

// Turns the two characters \t into a real tab, so that the tab in a pause line stays visible in
// the data file. A backslash before anything else is kept as it stands.
std::string unescape(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 't') {
      out += '\t';
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

// A small state machine over the lines: "case: " starts an entry, and the other keys fill the last
// one. A file that cannot be opened gives an empty list, which the golden test rejects.
std::vector<PhraseCase> load_cases() {
  std::ifstream in(TEST_SOURCE_DIR "/tests/data/phrase_cases.txt");
  std::vector<PhraseCase> cases;
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    if (line.rfind("case: ", 0) == 0) {
      cases.emplace_back();
      cases.back().name = line.substr(6);
      open = true;
    } else if (line.empty() || line[0] == '#') {
      // A comment or blank line ends the case, so neither may stand between the lines of one case.
      // Because the check for an open case comes before the keys, cases.back() is never reached on
      // an empty list.
      open = false;
    } else if (!open) {
      ADD_FAILURE() << "line outside a case: " << line;
    } else if (line.rfind("mode: ", 0) == 0) {
      // Base 0 lets the file write 16 or 0x10 alike, but a leading zero makes the number octal.
      cases.back().mode = static_cast<int32_t>(std::strtol(line.c_str() + 6, nullptr, 0));
    } else if (line.rfind("flags: ", 0) == 0) {
      cases.back().flags = static_cast<uint32_t>(std::strtoul(line.c_str() + 7, nullptr, 0));
    } else if (line.rfind("text: ", 0) == 0) {
      cases.back().text = line.substr(6);
    } else if (line.rfind("> ", 0) == 0) {
      // Expected lines add up in file order, each getting back the newline that getline removed.
      // An empty output line is written as "> " with its trailing space.
      cases.back().expected += unescape(line.substr(2)) + "\n";
    } else {
      ADD_FAILURE() << "unknown line: " << line;
    }
  }
  return cases;
}

struct ModDeleter {
  void operator()(ModMbrola *mod) const { velmira_CloseModMbrola(mod); }
};
using Mod = std::unique_ptr<ModMbrola, ModDeleter>;

Mod make_mod(uint32_t flags) {
  Mod mod(velmira_InitModMbrola(nullptr));
  velmira_ModMbrolaSetFlag(mod.get(), flags, 0xFFFFFFFFu);
  return mod;
}

// The record starts empty and the phrase call allocates as it appends, so the caller frees the
// data. A phrase that writes nothing may leave data null, which becomes an empty string here.
std::string via_buffer(const ModMbrola *mod, const std::string &text, int32_t mode) {
  OutBuf buf{};
  velmira_ModMbrolaGenPhraseP(mod, text.c_str(), &buf, mode);
  std::string out = buf.data ? std::string(buf.data, static_cast<size_t>(buf.length)) : std::string();
  std::free(buf.data);
  return out;
}

std::string via_stream(const ModMbrola *mod, const std::string &text, int32_t mode) {
  char *data = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&data, &size);
  velmira_ModMbrolaGenPhrase(mod, text.c_str(), out, mode);
  // The stream sets data and size for good only when it is flushed or closed, so the close must
  // come before the string is built. The memory then belongs to the caller.
  std::fclose(out);
  std::string result(data, size);
  std::free(data);
  return result;
}

TEST(PhraseOutput, GoldenCases) {
  auto cases = load_cases();
  ASSERT_FALSE(cases.empty());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + " [" + c.text + "]");
    Mod mod = make_mod(c.flags);
    std::string buffered = via_buffer(mod.get(), c.text, c.mode);
    EXPECT_EQ(buffered, c.expected);
    // The stream is compared with the buffer and not with the golden text, so a difference between
    // the two calls shows up apart from a wrong expectation.
    EXPECT_EQ(via_stream(mod.get(), c.text, c.mode), buffered);
  }
}

// Mode 0x10 leaves out the closing pause, so the phrases follow each other directly. The vowel
// line carries two contours: the nucleus falls from 191 to 144 over 0 to 40 percent, and the
// appended tail from 154 to 146 over 60 to 100. The second, identical phrase also shows that the
// first left nothing behind in the settings.
TEST(PhraseOutput, AppendsBehindWhatTheBufferHolds) {
  Mod mod = make_mod(0);
  OutBuf buf{};
  velmira_ModMbrolaBreakP(mod.get(), &buf, 1);
  velmira_ModMbrolaGenPhraseP(mod.get(), "ma", &buf, 0x10);
  velmira_ModMbrolaGenPhraseP(mod.get(), "ma", &buf, 0x10);
  EXPECT_STREQ(buf.data,
               "_ 400\n"
               "m 55\na 203 0 191.00 40 144.00 60 154.00 100 146.00\n"
               "m 55\na 203 0 191.00 40 144.00 60 154.00 100 146.00\n");
  std::free(buf.data);
}

TEST(PhraseOutput, SoftBreakIsHonouredOnlyWhenAsked) {
  const std::string text = "ta ta ta ta [s]ta ta ta ta";
  std::string plain = via_buffer(make_mod(0).get(), text, 0);
  std::string soft = via_buffer(make_mod(MODF_SOFT_BREAKS).get(), text, 0);
  EXPECT_EQ(plain.find("_ 15\n"), std::string::npos);
  // The pause stands before the consonant of the fifth syllable.
  size_t at = soft.find("_ 15\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(soft.find("_ 15\n", at + 1), std::string::npos);
  int vowels_before = 0;
  // Counts the lines that begin with "a", one for each vowel written before the pause.
  for (size_t i = 0; i < at; ++i)
    if (soft[i] == 'a' && (i == 0 || soft[i - 1] == '\n')) ++vowels_before;
  EXPECT_EQ(vowels_before, 4);
  // The pause line is five characters long, so at + 5 is the start of the line behind it.
  EXPECT_EQ(soft.compare(at + 5, 5, "t 50\n"), 0);
}

TEST(PhraseOutput, BreakPauseFallsBackToHalfTheCommaPause) {
  Mod mod = make_mod(0);
  // With entry 6 at zero the break takes half of entry 1. The odd 25 also pins the rounding: 25 /
  // 2 gives 12.
  mod->phrase_pause[6] = 0;
  mod->phrase_pause[1] = 25;
  std::string out = via_buffer(mod.get(), "m!a [b] t!a", 0x10);
  EXPECT_NE(out.find("\n_ 12\nt 50\n"), std::string::npos) << out;
}

// A buffer at the largest capacity with a few bytes to spare: the lines that
// fit go in whole, and after the first that does not, nothing more of the
// phrase is written, though the shorter final pause would still fit.
TEST(PhraseOutput, FailedAppendEndsThePhraseAfterWholeLines) {
  constexpr size_t kMax = size_t{1} << 30;
  // Without reserved swap, only the pages really touched cost memory, so a 1 GiB buffer is cheap.
  // It does not come from malloc, so it must be released with munmap and never freed.
  void *block = mmap(nullptr, kMax, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) GTEST_SKIP() << "cannot map 1 GiB of address space";
  // The two lines take 5 and 6 bytes, and the length below keeps one more byte for the terminator.
  // After "m 55\n" exactly 6 bytes remain: too few for the vowel line, enough for the pause. A
  // missing pause therefore proves that writing stopped and not that room ran out.
  const int32_t room = 11;   // "m 55\n" and "_\t100\n", not the vowel line
  OutBuf buf{static_cast<char *>(block), static_cast<int32_t>(kMax - 1 - room), static_cast<int32_t>(kMax)};
  const int32_t start = buf.length;
  buf.data[start] = '\0';

  Mod mod = make_mod(0);
  testing::internal::CaptureStderr();
  velmira_ModMbrolaGenPhraseP(mod.get(), "ma", &buf, 0);
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(std::string(buf.data + start, static_cast<size_t>(buf.length - start)), "m 55\n");
  EXPECT_EQ(buf.data[buf.length], '\0');
  EXPECT_EQ(buf.capacity, static_cast<int32_t>(kMax));
  // An exact match, so the message must appear once and not again for each line that is dropped.
  EXPECT_EQ(err, "Mbrola: brak pamieci\n");
  munmap(block, kMax);
}

// Every duration of a line, the numbers before any pitch point: the phoneme
// line "name duration", a pause "_ duration" or "_\tduration".
std::vector<long long> durations(const std::string &out) {
  std::vector<long long> found;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    start = end + 1;
    // Mark lines carry no duration, so they are left out before the number is looked for.
    if (line.rfind(";M", 0) == 0) continue;
    size_t gap = line.find_first_of(" \t");
    if (gap == std::string::npos) continue;
    // Parsing stops at the first character that is not a digit, so "a 203 0 191.00" gives 203 and
    // the pitch points are ignored.
    found.push_back(std::strtoll(line.c_str() + gap + 1, nullptr, 10));
  }
  return found;
}

// A host may write any value into the record's fields.  No value makes the
// phrase undefined (the sanitizer build checks the float-to-int conversions
// too), and no duration written is negative.
TEST(PhraseOutput, AnyValueOfTheSettingsKeepsDurationsDefinedAndNotNegative) {
  // Each setter is a lambda without captures, which lets it convert to a plain function pointer.
  // The flags switch on the word groups for rows that need them.
  struct Row {
    const char *name;
    void (*set)(ModMbrola &);
    uint32_t flags;
  } rows[] = {
      {"group_factor_inf", [](ModMbrola &m) { m.group_factor = std::numeric_limits<float>::infinity(); }, MODF_GROUPS},
      {"group_factor_minus_inf", [](ModMbrola &m) { m.group_factor = -std::numeric_limits<float>::infinity(); }, MODF_GROUPS},
      {"group_factor_nan", [](ModMbrola &m) { m.group_factor = std::numeric_limits<float>::quiet_NaN(); }, MODF_GROUPS},
      {"group_factor_huge", [](ModMbrola &m) { m.group_factor = 1e30f; }, MODF_GROUPS},
      {"group_min_negative", [](ModMbrola &m) { m.group_min = INT32_MIN; m.group_base = INT32_MIN; }, MODF_GROUPS},
      {"dur_scale_inf", [](ModMbrola &m) { for (ScalePair &p : m.mark_scale) p.dur_scale = std::numeric_limits<double>::infinity(); }, 0},
      {"dur_scale_minus_inf", [](ModMbrola &m) { for (ScalePair &p : m.mark_scale) p.dur_scale = -std::numeric_limits<double>::infinity(); }, 0},
      {"dur_scale_nan", [](ModMbrola &m) { for (ScalePair &p : m.mark_scale) p.dur_scale = std::numeric_limits<double>::quiet_NaN(); }, 0},
      {"pitch_scale_nan", [](ModMbrola &m) { for (ScalePair &p : m.mark_scale) p.pitch_scale = std::numeric_limits<double>::quiet_NaN(); }, 0},
      {"punct_stretch_max", [](ModMbrola &m) { m.punct_stretch = INT32_MAX; }, MODF_GROUPS},
      {"punct_stretch_min", [](ModMbrola &m) { m.punct_stretch = INT32_MIN; }, 0},
      {"min_final_dur_max", [](ModMbrola &m) { m.min_final_dur = INT32_MAX; }, 0},
      {"inserted_lengths_negative", [](ModMbrola &m) {
         m.dur_i = m.dur_pause = m.dur_double = m.dur_I = m.dur_j = m.dur_sibilant = m.dur_f = m.dur_x = -7;
       }, MODF_GROUPS},
      {"inserted_lengths_max", [](ModMbrola &m) {
         // At the top of the range, any plain 32-bit addition to one of these lengths would
         // overflow.
         m.dur_i = m.dur_pause = m.dur_double = m.dur_I = m.dur_j = m.dur_sibilant = m.dur_f = m.dur_x = INT32_MAX;
       }, MODF_GROUPS},
      {"pauses_negative", [](ModMbrola &m) {
         for (int32_t &p : m.phrase_pause) p = -100;
         for (int32_t &p : m.break_pause) p = -100;
       }, 0},
  };
  // Phrases that reach every timed line: brace digits, punctuation, a merged
  // pair, extra and inserted phones, doubling, breaks and the final slot.
  const char *const phrases[] = {"{1}m!a [b] t?a {2}Cako:", "!aa Ca'gka xC' x*m", "ec' yc' jG kc' p'C'w", "ma"};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // A new record for each row keeps one row's extreme values out of the next.
    Mod mod = make_mod(row.flags | MODF_MARKS);
    row.set(*mod);
    for (const char *text : phrases) {
      for (int32_t mode : {0, 2, 7}) {
        OutBuf buf{};
        velmira_ModMbrolaBreakP(mod.get(), &buf, 1);
        velmira_ModMbrolaGenPhraseP(mod.get(), text, &buf, mode);
        const std::string out = buf.data ? std::string(buf.data, static_cast<size_t>(buf.length)) : "";
        std::free(buf.data);
        // The stream receives only the phrase, so the line of the leading break is cut off before
        // comparing. The duration check below still covers that line.
        EXPECT_EQ(via_stream(mod.get(), text, mode), out.substr(out.find('\n') + 1));
        for (long long d : durations(out)) EXPECT_GE(d, 0) << text << " mode " << mode << "\n" << out;
      }
    }
  }
}

}  // namespace
