// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration reader: the golden parse cases, the file search and the
// value helpers.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conf.h"
#include "owned.h"
#include "scratch_dir.h"

using namespace orvanta;

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would be found at every position.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
  return s;
}

// Control characters are shown with marks in the style of the case file, whose expected part is
// compared with them undecoded. Spaces stay as they are; the angle brackets that outcome() puts
// around a value make them visible at its ends.
std::string visible(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (*p == '\t') out += "{TAB}";
    else if (*p == '\n') out += "{LF}";
    else if (*p == '\r') out += "{CR}";
    else out += *p;
  }
  return out;
}

// The caller's view of a read: the open's line message, or the model.
std::string outcome(const OrvaConf *conf) {
  if (conf->failed) return std::string(conf->error) + " w linii " + std::to_string(conf->lines);
  std::string out = "ok\n";
  // Sections come in list order, which is the reverse of file order: for [a] then [b] the text
  // starts with [b], and the expected text must follow that.
  for (const ConfSection *s = conf->sections; s; s = s->next) {
    out += "[" + std::string(s->name) + "]\n";
    for (const ConfParam *p = s->params; p; p = p->next)
      out += "  " + std::string(p->key) + "=<" + visible(p->value) + ">\n";
  }
  return out;
}

struct ParseCase {
  std::string title, file, expected;
};
// GoogleTest finds this by argument type and prints the title instead of a dump of the struct's
// bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.title; }

// Each case is a "=== title" line, the input up to "---", then the expected text up to the next
// title. Only the input has its marks decoded.
std::vector<ParseCase> load_cases() {
  std::ifstream in(TEST_SOURCE_DIR "/data/conf_cases.txt");
  std::vector<ParseCase> cases;
  std::string line;
  bool in_file = false;
  while (std::getline(in, line)) {
    // A search from the end limited to position 0 is a prefix test. It comes before the other
    // branches, so neither part of a case can hold a line starting with this marker.
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back({line.substr(4), "", ""});
      in_file = true;
    } else if (cases.empty()) {
      continue;  // the legend
    } else if (in_file && line == "---") {
      // Only the first "---" divides a case; a later one is kept as expected text.
      in_file = false;
    } else if (in_file) {
      // Marks keep tabs, carriage returns and edge spaces visible in the data file: "k ={SP}v{CR}"
      // becomes "k = v" with a carriage return before its line feed.
      line = replace_all(line, "{TAB}", "\t");
      line = replace_all(line, "{CR}", "\r");
      line = replace_all(line, "{SP}", " ");
      // Every input line gets a line feed, so a file whose last line lacks one cannot be written
      // as a case; ConfRead covers that.
      cases.back().file += line + "\n";
    } else {
      // A blank line before the next title counts as expected text too.
      cases.back().expected += line + "\n";
    }
  }
  for (auto &c : cases) {
    // A failed read is a one-line message, compared without its line feed.
    if (c.expected.rfind("ok\n", 0) != 0 && !c.expected.empty()) c.expected.pop_back();
  }
  return cases;
}

class ParseCases : public ScratchDir, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseCases, MessageOrModel) {
  const ParseCase &c = GetParam();
  std::string path = (cwd_ / "case.cfg").string();
  write_file(path, c.file);
  // A syntax error still yields a model, with failed set, so a null here means that no model was
  // made at all.
  ConfPtr conf(read_conf(path.c_str()));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(outcome(conf.get()), c.expected) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Golden, ParseCases, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<ParseCase> &info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "k = v"
                           // becomes "k___v". Titles must stay distinct after this, because
                           // duplicate names are refused.
                           for (char ch : info.param.title)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A missing or misread data file must not pass as an empty suite.
TEST(ParseCaseFile, IsRead) { EXPECT_FALSE(load_cases().empty()); }

class ConfRead : public ScratchDir {};

TEST_F(ConfRead, FailedModelKeepsWhatWasReadAndCountsLines) {
  write_file("x.cfg", "[a]\nk = 1\n\n[b]\nbroken\n[c]\n");
  ConfPtr conf(read_conf("x.cfg"));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 1);
  EXPECT_EQ(conf->lines, 5);
  EXPECT_STREQ(conf->error, "Syntax error");
  ASSERT_NE(conf->sections, nullptr);
  EXPECT_STREQ(conf->sections->name, "b");
  ASSERT_NE(conf->sections->next, nullptr);
  EXPECT_STREQ(conf_get(conf->sections->next, "k"), "1");
}

TEST_F(ConfRead, SuccessCountsEveryLineAndTakesALastLineWithoutLineFeed) {
  // The four lines are the comment, the header, the blank one and the unterminated "k = v".
  write_file("x.cfg", "# c\n[a]\n\nk = v");
  ConfPtr conf(read_conf("x.cfg"));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 0);
  EXPECT_EQ(conf->lines, 4);
  EXPECT_EQ(conf->error, nullptr);
  EXPECT_STREQ(conf_get(conf->sections, "K"), "v");
}

TEST_F(ConfRead, ANulByteEndsItsPiece) {
  // The length is explicit because the literal would otherwise be cut at its zero byte; 24 bytes
  // take in all but the final line feed. The rest of the line after the zero byte is dropped, and
  // reading goes on with the next line.
  write_file("x.cfg", std::string("[a]\nk = v\0junk = 1\nm = w\n", 24));
  ConfPtr conf(read_conf("x.cfg"));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 0);
  EXPECT_STREQ(conf_get(conf->sections, "k"), "v");
  EXPECT_EQ(conf_get(conf->sections, "junk"), nullptr);
  EXPECT_STREQ(conf_get(conf->sections, "m"), "w");
}

TEST_F(ConfRead, NoFileGivesNoneWithErrno) {
  // Cleared first, so that the value checked below comes from this call.
  errno = 0;
  EXPECT_EQ(read_conf("absent.cfg"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// ---- the file search --------------------------------------------------------

class ConfSearch : public ScratchDir {
 protected:
  // First line of the file the search opened, or "" when none.
  static std::string first_line_of(const char *name) {
    // The caller owns the returned stream and must close it. An empty first line would also give
    // "", so the files these tests write start with a comment that tells them apart.
    FILE *f = open_conf_file(name);
    if (f == nullptr) return "";
    char buf[256] = "";
    if (std::fgets(buf, sizeof buf, f) == nullptr) buf[0] = '\0';
    std::fclose(f);
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
};

TEST_F(ConfSearch, CurrentDirectoryWinsOverTheHomeFile) {
  write_file(cwd_ / "test.cfg", "# here\n");
  write_file(home_ / ".test.cfg", "# home\n");
  EXPECT_EQ(first_line_of("test.cfg"), "# here");
  // Each removal takes away the current winner, so the same name falls through to the home file
  // and then to nothing.
  std::filesystem::remove(cwd_ / "test.cfg");
  EXPECT_EQ(first_line_of("test.cfg"), "# home");
  std::filesystem::remove(home_ / ".test.cfg");
  errno = 0;
  EXPECT_EQ(open_conf_file("test.cfg"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(ConfSearch, NamesStartingWithSlashOrDotAreNotLookedForAtHome) {
  // "%s/.%s" would turn these into existing files under HOME or its parent.
  write_file(root_ / "rel.cfg", "# parent of home\n");
  // Under HOME this name would give "HOME/.././rel.cfg", which is the file just written in the
  // parent.
  EXPECT_EQ(first_line_of("./rel.cfg"), "");
  // The process id makes it unlikely that such a file exists in the root directory. Joined to
  // HOME, the name would give "HOME/./orvanta-test-absent-...", which does exist.
  const std::string abs = "/orvanta-test-absent-" + std::to_string(getpid()) + ".cfg";
  write_file(home_.string() + "/." + abs, "# under home\n");
  EXPECT_EQ(first_line_of(abs.c_str()), "");
}

TEST_F(ConfSearch, WithoutHomeOnlyTheCurrentDirectoryIsSearched) {
  write_file(home_ / ".test.cfg", "# home\n");
  // glibc prints a null text as "(null)": a path formed from the missing
  // HOME would find this file relative to the working directory.
  std::filesystem::create_directory(cwd_ / "(null)");
  write_file(cwd_ / "(null)" / ".test.cfg", "# formed from a missing HOME\n");
  unsetenv("HOME");
  EXPECT_EQ(first_line_of("test.cfg"), "");
  // An empty HOME is a separate case from an unset one: getenv gives a text, not null.
  setenv("HOME", "", 1);
  EXPECT_EQ(first_line_of("test.cfg"), "");
  write_file(cwd_ / "test.cfg", "# here\n");
  EXPECT_EQ(first_line_of("test.cfg"), "# here");
}

TEST_F(ConfSearch, AHomeTooLongForThePathIsNotTruncated) {
  // 5000 characters exceed Linux's path limit of 4096. A shortened path could name some other
  // file, so the search has to report the length instead.
  std::string home(5000, 'h');
  home[0] = '/';
  setenv("HOME", home.c_str(), 1);
  errno = 0;
  EXPECT_EQ(open_conf_file("test.cfg"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// ---- value helpers --------------------------------------------------------------

TEST(ParseBool, Table) {
  // Whole words count in either case; -1 marks a text that is neither true nor false, including
  // digits, on/off and the near misses "yess" and "ye".
  const struct {
    const char *text;
    int expected;
  } rows[] = {{"yes", 1}, {"TRUE", 1}, {"True", 1}, {"No", 0}, {"false", 0}, {"FALSE", 0},
              {"1", -1},  {"0", -1},   {"on", -1},  {"off", -1}, {"", -1},  {"yess", -1}, {"ye", -1}};
  for (const auto &r : rows) EXPECT_EQ(parse_bool(r.text), r.expected) << r.text;
}

TEST(TrimBlank, Table) {
  // Byte 0xa0 is a blank in some 8-bit locales but also ends UTF-8 letters such as "à" (c3 a0), so
  // it must stay.
  const struct {
    const char *in, *out;
  } rows[] = {
      {"  a b  ", "a b"}, {"\t\v\f\r\n x \r\n", "x"}, {"   ", ""}, {"", ""}, {"\xa0x\xa0", "\xa0x\xa0"},
  };
  for (const auto &r : rows) {
    // The helper takes writable text, so it gets a copy of the literal, which outlives the
    // comparison of the returned pointer.
    std::string buf = r.in;
    EXPECT_STREQ(trim_blank(buf.data()), r.out) << r.in;
  }
}

class ValueHelpers : public ScratchDir {
 protected:
  // The returned pointer owns the model; sections and values taken from it are valid only while it
  // lives.
  ConfPtr model(const std::string &text) {
    write_file("v.cfg", text);
    return ConfPtr(read_conf("v.cfg"));
  }
};

TEST_F(ValueHelpers, ConfGetIgnoresAsciiCaseOnly) {
  ConfPtr conf = model("[s]\nVoice = a\nłódź = b\n");
  ASSERT_NE(conf, nullptr);
  ASSERT_EQ(conf->failed, 0);
  EXPECT_STREQ(conf_get(conf->sections, "vOICE"), "a");
  EXPECT_STREQ(conf_get(conf->sections, "łódź"), "b");
  // The bytes of non-ASCII letters must match exactly, so the upper-case form is a different key.
  // A mere prefix, as below, does not match either.
  EXPECT_EQ(conf_get(conf->sections, "ŁÓDŹ"), nullptr);
  EXPECT_EQ(conf_get(conf->sections, "voic"), nullptr);
}

TEST_F(ValueHelpers, ConfAbsPath) {
  ConfPtr conf = model("[Ewa]\nroot = /x\nhome = ~/x\nrel = x/y\ntilde = ~x\n");
  ASSERT_NE(conf, nullptr);
  const ConfSection *s = conf->sections;
  // A leading "~/" passes as absolute and is returned unexpanded, while "~x" is refused. A missing
  // key has its own message.
  const struct {
    const char *key, *value, *message;
  } rows[] = {
      {"root", "/x", nullptr},
      {"home", "~/x", nullptr},
      {"rel", nullptr, "Ścieżka podana w 'rel' nie jest absolutna w sekcji [Ewa]"},
      {"tilde", nullptr, "Ścieżka podana w 'tilde' nie jest absolutna w sekcji [Ewa]"},
      {"ivonacl", nullptr, "Brak parametru 'ivonacl' w sekcji [Ewa]"},
  };
  for (const auto &r : rows) {
    char *err = nullptr;
    const char *v = conf_abs_path(s, r.key, &err);
    // The message belongs to the caller; this frees it at the end of each row, even when an
    // assertion leaves the test early.
    CText owned(err);
    if (r.value) {
      EXPECT_STREQ(v, r.value) << r.key;
      EXPECT_EQ(err, nullptr) << r.key;
    } else {
      EXPECT_EQ(v, nullptr) << r.key;
      ASSERT_NE(err, nullptr) << r.key;
      EXPECT_STREQ(err, r.message);
    }
    // Without an out-parameter the result is the same and nothing is stored.
    EXPECT_EQ(conf_abs_path(s, r.key, nullptr), v) << r.key;
  }
}

TEST_F(ValueHelpers, ExpandTilde) {
  setenv("HOME", "/home/ewa", 1);
  const struct {
    const char *in, *out;
  } rows[] = {{"~/v", "/home/ewa/v"}, {"~/", "/home/ewa/"}, {"~v", "~v"}, {"/v", "/v"}, {"v~/", "v~/"}};
  // The result is a new text that the caller frees, even when nothing was expanded. Only "~/" at
  // the very start is replaced.
  for (const auto &r : rows) EXPECT_STREQ(CText(expand_tilde(r.in)).get(), r.out) << r.in;
  unsetenv("HOME");
  EXPECT_STREQ(CText(expand_tilde("~/v")).get(), "~/v");
  EXPECT_EQ(expand_tilde(nullptr), nullptr);
}

// A missing closing quote is accepted, and the other kind of quote is plain text: 'a" gives a". A
// backslash keeps the next character, and one at the end vanishes.
TEST(UnquoteValue, RejectsOnlyTextAfterTheClosingQuote) {
  const struct {
    const char *in;
    int ok;
    const char *out;
  } rows[] = {
      {"\"a\"b", 0, nullptr}, {"'a'", 1, "a"}, {"'a\"", 1, "a\""}, {"\"a\\\"\"", 1, "a\""},
      {"\\", 1, ""},          {"\"", 1, ""},   {"a\\", 1, "a"},
  };
  for (const auto &r : rows) {
    std::string buf = r.in;
    EXPECT_EQ(unquote_value(buf.data()), r.ok) << r.in;
    // The text is changed in place, and its content is checked only on success; a refused row has
    // no expected text.
    if (r.ok) {
      EXPECT_STREQ(buf.c_str(), r.out) << r.in;
    }
  }
}

}  // namespace
