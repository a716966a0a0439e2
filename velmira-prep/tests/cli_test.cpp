// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// velmira-prep run as a user runs it: arguments and standard input in,
// standard output, standard error and the exit status out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

struct Result {
  std::string out, err;
  int status;
};

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program reads from and writes to files in a private folder, which is
// also its HOME.
class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/velmira-prep-test.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~Scratch() {
    for (const char *f : {"in", "out", "err"}) unlink(path(f).c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

Result run_prep(const std::vector<std::string> &args, const std::string &input) {
  Scratch s;
  std::ofstream(s.path("in"), std::ios::binary) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, s.path("in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, s.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, s.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char *> argv{const_cast<char *>(VELMIRA_PREP_BIN)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::string home = "HOME=" + s.dir();
  std::vector<char *> envp{home.data(), const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, VELMIRA_PREP_BIN, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return {"", "spawn failed", -1};
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {read_file(s.path("out")), read_file(s.path("err")),
          WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus)};
}

struct Case {
  const char *name;
  std::vector<std::string> args;
  std::string in;
  std::string out;
  std::string err;  // "{bin}" stands for the program's path
  int status;
};

const std::string kUsage = "Sposob uzycia:\n{bin} [-h] [-R] [-H] [kodowanie]\n";
const std::string kInvalidInput = "iconv: Invalid or incomplete multibyte or wide character\n";
const std::string kCutInput = "iconv: Invalid argument\n";  // iconv's EINVAL: input ends inside a character

std::string repeat(char c, std::size_t n) { return std::string(n, c); }
std::string repeat(const std::string &s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The text (UTF-8, characters below U+10000) in UTF-16 or UTF-32 of either
// byte order, with a byte-order mark first when asked.
std::string wide(const std::string &utf8, int width, bool big_endian, bool bom) {
  std::vector<char32_t> points;
  if (bom) points.push_back(0xFEFF);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  std::string out;
  for (char32_t cp : points)
    for (int k = 0; k < width; ++k) {
      const int shift = 8 * (big_endian ? width - 1 - k : k);
      out += static_cast<char>((cp >> shift) & 0xFF);
    }
  return out;
}

const Case kCases[] = {
    // Which names skip iconv: the stand-in marks bad bytes "?", iconv rejects them.
    {"default_is_utf8_without_iconv", {}, "Zażółć\na\xFF" "b\n", "Za\xBF\xF3\xB3\xE6\na?b\n", "", 0},
    {"utf8_in_any_case_without_iconv", {"uTf-8"}, "a\xFF" "b\n", "a?b\n", "", 0},
    {"utf8_without_hyphen_through_iconv", {"UTF8"}, "ok\na\xFF" "b\nlater\n", "ok\n", kInvalidInput, 1},
    {"iso_8859_2_recoded", {"ISO-8859-2"}, "\xB1\xE6\xEA \xA3\xF3" "d\xBC\n", "\xB1\xE6\xEA \xA3\xF3" "d\xBC\n", "", 0},
    {"cp1250_recoded", {"CP1250"}, "\xB9\x9C\x9F\x8C\n", "\xB1\xB6\xBC\xA6\n", "", 0},
    {"further_arguments_ignored", {"CP1250", "ISO-8859-2"}, "\xB9\n", "\xB1\n", "", 0},
    // A line that recodes to nothing but is valid (a lone byte-order mark) is no error.
    {"line_of_only_a_byte_order_mark", {"UTF-16"}, "\xFE\xFF", "", "", 0},
    {"unknown_set_before_any_output", {"NO-SUCH-SET"}, "abc\n", "", "NO-SUCH-SET: Invalid argument\n", 1},
    // -H on the markup of single lines
    {"entities_after_conversion", {"-H"}, "&lt;b&gt; &amp;lt; &#65;&#x42;&#X43;\n", "<b> &lt; ABC\n", "", 0},
    {"entities_left_alone", {"-H"}, "&nbsp; &lt &ltx;\n", "&nbsp; &lt &ltx;\n", "", 0},
    {"entity_above_bmp", {"-H"}, "&#x1F600;\n", "?\n", "", 0},
    {"entity_in_latin2", {"-H"}, "&#x144;\n", "\xF1\n", "", 0},
    {"tags", {"-H"}, "<b>bold</b>\n<h1>T</h1>\na < b\n<!-- c -->\n", "bold\nT</h1>\na < b\n<!-- c -->\n", "", 0},
    {"tag_across_line_break", {"-H"}, "a <b\nc> d\n", "a <b\nc> d\n", "", 0},
    {"markup_kept_without_H", {}, "<b>&lt;</b>\n", "<b>&lt;</b>\n", "", 0},
    {"markup_from_cp1250", {"-H", "CP1250"}, "<i>\xB9</i>\n", "\xB1\n", "", 0},
    // 10000 bytes arrive as 8191 and 1809; only a cut after byte 8191 splits "ą" into two "?"
    {"long_line_cut_at_8191", {}, repeat('a', 8190) + "ą" + repeat('b', 1807) + "\n",
     repeat('a', 8190) + "??" + repeat('b', 1807) + "\n", "", 0},
    {"long_line_tag_cut", {"-H"}, repeat('a', 8190) + "<b>" + repeat('c', 1806) + "\n",
     repeat('a', 8190) + "<b>" + repeat('c', 1806) + "\n", "", 0},
    // every name of UTF-8 cuts a long line as UTF-8 does, and is still checked
    {"long_line_cut_the_same_for_every_name", {"UTF8"}, "first\n" + repeat('a', 8190) + "ą\n",
     "first\n" + repeat('a', 8190) + "??\n", "", 0},
    {"long_line_cut_the_same_lower_case", {"utf8"}, repeat('a', 8190) + "ą" + repeat('b', 1807) + "\n",
     repeat('a', 8190) + "??" + repeat('b', 1807) + "\n", "", 0},
    {"utf8_cut_at_the_end_of_input", {"UTF8"}, "first\na\xC4", "first\n", kCutInput, 1},
    // an ASCII-compatible set is cut after 8191 bytes of its own, as before:
    // 8190 two-byte letters in UTF-8, and the tag after them is cut
    {"latin2_long_line_cut_in_input_bytes", {"-H", "ISO-8859-2"}, repeat('\xB1', 8190) + "<b>x\n",
     repeat('\xB1', 8190) + "<b>x\n", "", 0},
    {"cp1250_invalid_byte_after_good_lines", {"CP1250"}, "ok\n\xB9\nz\x98z\nlater\n", "ok\n\xB1\n", kInvalidInput, 1},
    // a set of one byte a character whose ASCII is not ASCII, and a set of
    // several bytes a character, whose cut character is invalid input
    {"national_variant_of_ascii", {"ISO646-DE"}, "[a]\n", "\xC4" "a\xDC\n", "", 0},
    {"multibyte_set", {"SHIFT_JIS"}, "a\x82\xA0\nb\n", "a?\nb\n", "", 0},
    {"multibyte_set_character_cut_at_8191", {"SHIFT_JIS"}, "ok\n" + repeat('a', 8190) + "\x82\xA0\n", "ok\n",
     kCutInput, 1},
    // a set with shift states starts every line afresh: the unclosed shift
    // of the first line does not reach the second
    {"stateful_set_reset_per_line", {"ISO-2022-JP"}, "\x1B$B$\"\nabc\n", "?\nabc\n", "", 0},
    // sets whose line feed is no single byte 0x0A
    {"utf16_with_mark", {"UTF-16"}, wide("Zażółć\n<b>gęślą</b>\n", 2, false, true),
     "Za\xBF\xF3\xB3\xE6\n<b>g\xEA\xB6l\xB1</b>\n", "", 0},
    {"utf16be", {"UTF-16BE"}, wide("jaźń\nb\n", 2, true, false), "ja\xBC\xF1\nb\n", "", 0},
    {"utf16le_markup", {"-H", "UTF-16LE"}, wide("<b>&lt;x&gt;</b>\ny\n", 2, false, false), "<x>\ny\n", "", 0},
    {"utf32_with_mark", {"UTF-32"}, wide("łódź\n", 4, true, true), "\xB3\xF3" "d\xBC\n", "", 0},
    {"utf32le_run_on", {"-R", "UTF-32LE"}, wide("a\nb\n", 4, false, false), "a b ", "", 0},
    {"utf16_long_line_cut_in_utf8", {"UTF-16LE"}, wide(repeat("ą", 4096), 2, false, false),
     repeat('\xB1', 4095) + "??", "", 0},
    {"utf16_odd_byte_at_the_end", {"UTF-16LE"}, wide("ok\n", 2, false, false) + "a", "ok\n", kCutInput, 1},
    // a NUL byte is dropped and the rest of its line kept
    {"nul_dropped_utf8", {}, "a\0b\nc\n"s, "ab\nc\n", "", 0},
    {"nul_dropped_latin2", {"ISO-8859-2"}, "\xB1\0\xB1\n"s, "\xB1\xB1\n", "", 0},
    {"nul_dropped_utf16", {"UTF-16LE"}, wide("a", 2, false, false) + "\0\0"s + wide("b\n", 2, false, false), "ab\n", "", 0},
    {"numeric_entities_below_one_kept", {"-H"}, "&#;&#x;&#0;&#-1;\n", "&#;&#x;&#0;&#-1;\n", "", 0},
    // -R: the stand-in's run-on lines
    {"run_on_lines", {"-R"}, "a\r\nb\tc\n", "a b c ", "", 0},
    {"run_on_with_markup", {"-H", "-R"}, "<b>x</b>\ny\n", "x y ", "", 0},
    {"line_of_nothing_skipped", {}, "x\n\xE2\x80\x8B", "x\n", "", 0},
    // usage
    {"help_is_success", {"-h"}, "abc\n", "", kUsage, 0},
    {"rejected_option_is_an_error", {"-x"}, "abc\n", "", "{bin}: invalid option -- 'x'\n" + kUsage, 2},
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Case &row, std::ostream *os) { *os << row.name; }

class Program : public testing::TestWithParam<Case> {};

TEST_P(Program, Runs) {
  const Case &c = GetParam();
  const Result r = run_prep(c.args, c.in);
  std::string err = c.err;
  for (std::size_t at; (at = err.find("{bin}")) != std::string::npos;) err.replace(at, 5, VELMIRA_PREP_BIN);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Standard input and output as a user may hand them over: a folder to read,
// a full device or a closed descriptor to write.
struct Streams {
  std::string in;   // path opened for reading
  std::string out;  // path opened for writing, empty for a closed descriptor
};

struct Outcome {
  int status;
  std::string err;
  long max_rss_kib;
};

Outcome run_with(const std::vector<std::string> &args, const Streams &streams) {
  Scratch s;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, streams.in.c_str(), O_RDONLY, 0);
  if (streams.out.empty())
    posix_spawn_file_actions_addclose(&fa, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, s.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char *> argv{const_cast<char *>(VELMIRA_PREP_BIN)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::string home = "HOME=" + s.dir();
  std::vector<char *> envp{home.data(), const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, VELMIRA_PREP_BIN, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return {-1, "spawn failed", 0};
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), read_file(s.path("err")),
          usage.ru_maxrss};
}

// A failed read or write is a message and status 1, never a quiet success.
TEST(ProgramStreams, ReadAndWriteErrorsAreReported) {
  Scratch s;
  std::ofstream(s.path("in"), std::ios::binary) << "abc\n";
  struct Row {
    const char *name;
    std::vector<std::string> args;
    Streams streams;
    std::string err;
  } rows[] = {
      {"full_device", {}, {s.path("in"), "/dev/full"}, "velmira-prep: blad zapisu: No space left on device\n"},
      {"full_device_markup_recoded", {"-H", "CP1250"}, {s.path("in"), "/dev/full"},
       "velmira-prep: blad zapisu: No space left on device\n"},
      {"closed_output", {}, {s.path("in"), ""}, "velmira-prep: blad zapisu: Bad file descriptor\n"},
      {"closed_output_recoded", {"ISO-8859-2"}, {s.path("in"), ""}, "velmira-prep: blad zapisu: Bad file descriptor\n"},
      {"folder_as_input", {}, {s.dir(), s.path("out")}, "velmira-prep: blad odczytu: Is a directory\n"},
      {"folder_as_input_recoded", {"UTF-16"}, {s.dir(), s.path("out")}, "velmira-prep: blad odczytu: Is a directory\n"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome r = run_with(row.args, row.streams);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, row.err);
  }
  // Nothing to write is no error, even with the output closed.
  std::ofstream(s.path("in"), std::ios::binary | std::ios::trunc);
  EXPECT_EQ(run_with({}, {s.path("in"), ""}).status, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
// The text is streamed: 24 MiB without a line feed, or in one set whose line
// feed is no single byte, keeps the program's memory small.
TEST(ProgramStreams, MemoryStaysSmallWhateverTheInput) {
  Scratch s;
  struct Row {
    const char *name;
    std::vector<std::string> args;
    std::string unit;
  } rows[] = {
      {"utf8_one_line", {"-H"}, "<b>zażółć</b> "},
      {"latin2_one_line", {"-H", "-R", "ISO-8859-2"}, "\xB1\xE6 &amp; "},
      {"utf16_lines", {"UTF-16LE"}, wide("gęślą jaźń\n", 2, false, false)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::ofstream in(s.path("in"), std::ios::binary | std::ios::trunc);
      const std::string block = repeat(row.unit, (1u << 20) / row.unit.size() + 1);
      for (int i = 0; i < 24; ++i) in << block;
    }
    const Outcome r = run_with(row.args, {s.path("in"), "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.max_rss_kib, 16 * 1024);
  }
}
#endif

}  // namespace
