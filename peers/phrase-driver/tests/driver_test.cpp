// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// phrase-driver as a user runs it: the built program, its options and input,
// its exit status and streams; its output must equal the module's output
// made in this process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmira_mbrola.h"

// Runs the built driver as a child process and checks its exit status and what it wrote to its
// output files. The fixture's run() writes the input file, spawns the program with its streams
// redirected into a temporary directory, waits, and reads the files back into a Result. Expected
// text comes from in_process(), which calls the module's functions directly on the same phrases,
// so no listings are stored here. A later run() in the same test overwrites the files, but earlier
// Results keep their own copies.
extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  // Stays -1 when the program could not be started, a value no exit status can take.
  int status = -1;
  std::string out, err;
  long max_rss_kib = 0;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/phrase-driver-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program with stdin from a file and both outputs to files; the
  // environment is this process's, with LD_LIBRARY_PATH as given (unset when empty).
  Result run(const std::string &program, std::vector<std::string> args, const std::string &input,
             const std::string &library_path = "", const std::string &input_path = "") {
    // The temporary stream closes at the end of this statement, so the input is flushed before the
    // child opens it.
    std::ofstream(dir_ / "in") << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in = input_path.empty() ? (dir_ / "in").string() : input_path;
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // O_TRUNC matters when a test runs the program twice: a shorter second output would otherwise
    // keep the tail of the first.
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> env;
    // An inherited LD_LIBRARY_PATH must not decide which module a test loads. The 16 characters
    // compared include the '=', so a longer variable name with this beginning is kept.
    for (char **e = environ; *e; ++e)
      if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.emplace_back(*e);
    if (!library_path.empty()) env.push_back("LD_LIBRARY_PATH=" + library_path);
    std::vector<char *> envp, argv{const_cast<char *>(program.c_str())};
    // Pointers are taken once env is complete: growing the vector could move its strings and leave
    // earlier pointers dangling.
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Result r;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // must return a Result.
    EXPECT_EQ(rc, 0) << "cannot start " << program;
    if (rc != 0) return r;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the peak memory of an earlier run does not
    // leak into the figure. The output files are read after it because the child has finished
    // writing by then.
    wait4(pid, &status, 0, &usage);
    // Death by a signal maps as in a shell, so SIGSEGV (11) gives 139 and cannot pass for the
    // statuses 0, 1 and 2 that the tests expect.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.max_rss_kib = usage.ru_maxrss;
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
    return r;
  }
  Result driver(std::vector<std::string> args, const std::string &input) { return run(DRIVER_PATH, args, input); }

  fs::path dir_;
};

struct Phrase {
  int32_t mode;
  const char *text;
};

// The module's text for the phrases, made in this process.
std::string in_process(const std::vector<Phrase> &phrases, uint32_t flags = 0, int pause = 0, int stretch = -1) {
  ModMbrola *mod = velmira_InitModMbrola(nullptr);
  velmira_ModMbrolaSetFlag(mod, flags, 0xFFFFFFFFu);
  if (stretch >= 0) velmira_ModMbrolaSetVoice(mod, 3, stretch);
  OutBuf buf{};
  for (size_t i = 0; i < phrases.size(); ++i) {
    // The pause goes between phrases, not before the first or after the last: two phrases get one.
    if (i > 0 && pause) velmira_ModMbrolaBreakP(mod, &buf, pause);
    velmira_ModMbrolaGenPhraseP(mod, phrases[i].text, &buf, phrases[i].mode);
  }
  // buf.data stays null if nothing was written, and a std::string must not be built from null.
  std::string out = buf.data ? std::string(buf.data, static_cast<size_t>(buf.length)) : "";
  std::free(buf.data);
  velmira_CloseModMbrola(mod);
  return out;
}

const std::vector<Phrase> kPhrases = {
    {0, "ma"}, {7, "ma"}, {2, "t!o jest [b] d!om"}, {0x11, "m!ama ma k!ota"}, {3, "{2}pr?aca:"}, {0, "kt"},
};

// Modes are written in decimal whatever their form in the source: {0x11, "m!ama ma k!ota"} becomes
// 17, a tab and the text.
std::string as_input(const std::vector<Phrase> &phrases) {
  std::string in;
  for (const auto &p : phrases) in += std::to_string(p.mode) + "\t" + p.text + "\n";
  return in;
}

TEST_F(DriverTest, StreamAndBufferCallsEqualTheInProcessOutput) {
  const std::string want = in_process(kPhrases);
  // Without this check, a module that produced nothing would match a driver that printed nothing.
  ASSERT_FALSE(want.empty());
  for (std::vector<std::string> extra : {std::vector<std::string>{}, std::vector<std::string>{"-P"}}) {
    std::vector<std::string> args{"-l", MODULE_PATH};
    args.insert(args.end(), extra.begin(), extra.end());
    Result r = driver(args, as_input(kPhrases));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, want);
  }
}

TEST_F(DriverTest, OptionsReachTheModule) {
  const std::vector<Phrase> marked = {{0, "m!ama"}, {0, "t!a [s]ta ta ta ta ta ta ta"}};
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string want;
  } cases[] = {
      // A transcription alone takes the mode of -m.
      {{"-m", "0x10"}, "ma\nm!ama\n", in_process({{0x10, "ma"}, {0x10, "m!ama"}})},
      {{"-f", "7"}, as_input(marked), in_process(marked, 7)},
      {{"-b", "1", "-P"}, as_input(marked), in_process(marked, 0, 1)},
      {{"-b", "5"}, as_input(marked), in_process(marked, 0, 5)},
      {{"-s", "20"}, "0\tm!a\n", in_process({{0, "m!a"}}, 0, 0, 20)},
  };
  for (auto &c : cases) {
    // The trace is built before -l is put in front, so a failure names the option under test.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    c.args.insert(c.args.begin(), {"-l", MODULE_PATH});
    Result r = driver(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }
  // Shows that a pause of 1 really leaves a mark in the expected text; otherwise the -b case could
  // pass with the pause ignored on both sides.
  EXPECT_NE(in_process(marked, 0, 1).find("_ 400\n"), std::string::npos);
}

TEST_F(DriverTest, FindsTheModuleBesideItselfOrAlongTheLibraryPath) {
  const std::string want = in_process({{0, "ma"}});
  fs::path module(MODULE_PATH);
  Result by_path = run(DRIVER_PATH, {}, "ma\n", module.parent_path().string());
  EXPECT_EQ(by_path.status, 0) << by_path.err;
  EXPECT_EQ(by_path.out, want);

  fs::copy_file(DRIVER_PATH, dir_ / "phrase-driver");
  // The target is made absolute because a relative one would be resolved from the link's own
  // directory. The run below passes no library path, so LD_LIBRARY_PATH is unset.
  fs::create_symlink(fs::absolute(module), dir_ / "libvelmira_mbrola.so.0");
  Result beside = run((dir_ / "phrase-driver").string(), {}, "ma\n");
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(beside.out, want);
}

TEST_F(DriverTest, LoadErrors) {
  Result missing = driver({"-l", (dir_ / "nothing.so").string()}, "ma\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // rfind with position 0 matches at the start alone, so this is a prefix test; the reason after
  // the colon is left open.
  EXPECT_EQ(missing.err.rfind("phrase-driver: nie mozna zaladowac " + (dir_ / "nothing.so").string() + ": ", 0), 0u)
      << missing.err;

  Result lacking = driver({"-l", FAKE_MODULE_PATH}, "ma\n");
  EXPECT_EQ(lacking.status, 1);
  EXPECT_EQ(lacking.out, "");
  EXPECT_EQ(lacking.err, std::string("phrase-driver: brak funkcji velmira_ModMbrolaGenPhraseP w ") + FAKE_MODULE_PATH + "\n");
}

// A read error is a message and status 1, not the end of the phrases.
TEST_F(DriverTest, ReadErrorIsReported) {
  // A directory can be opened for reading, so the program starts normally and its first read is
  // what fails.
  Result r = run(DRIVER_PATH, {"-l", MODULE_PATH}, "", "", dir_.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "phrase-driver: blad odczytu: Is a directory\n");
}

#if !defined(__SANITIZE_ADDRESS__)
// A long phrase is planned in little memory: one small slot per vowel, next
// to the driver's line.  3 MB of "ma" in less than 10 times its size.
TEST_F(DriverTest, LongPhraseKeepsMemorySmall) {
  std::string phrase;
  for (int i = 0; i < 1500000; ++i) phrase += "ma";
  Result r = driver({"-l", MODULE_PATH}, phrase + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.compare(0, 5, "m 55\n"), 0);
  // The limit is 30 MiB for the whole process, program and libraries included, against 3,000,000
  // bytes of phrase.
  EXPECT_LT(r.max_rss_kib, 30 * 1024);
}
#endif

TEST_F(DriverTest, Usage) {
  Result help = driver({"-h"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Uzycie: phrase-driver ", 0), 0u);
  EXPECT_EQ(help.err, "");
  Result long_help = driver({"--help"}, "");
  EXPECT_EQ(long_help.status, 0);
  EXPECT_EQ(long_help.out, help.out);
  // One case per kind of misuse: an unknown option, a number out of range (-b 5 is accepted above,
  // 6 is not), a value that is no number, and a stray argument.
  for (std::vector<std::string> bad : {std::vector<std::string>{"-x"}, {"-b", "6"}, {"-m", "zero"}, {"extra"}}) {
    SCOPED_TRACE(bad[0]);
    Result r = driver(bad, "ma\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(help.out), std::string::npos);
  }
}

}  // namespace
