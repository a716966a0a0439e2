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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    {"long_line_character_cut_for_iconv", {"UTF8"}, "first\n" + repeat('a', 8190) + "ą\n", "first\n", kCutInput, 1},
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

}  // namespace
