// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Many threads of one host that find a voice's engine missing at the same
// moment: none of them hangs, the engine is started once, and no helper or
// zombie of the host is left behind.  Each trial runs in a child process of
// the test, so that a trial that hangs is ended (and seen) instead of
// holding the whole test.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "orvanta.h"
#include "owned.h"
#include "scratch_dir.h"
#include "spawn.h"

namespace {

struct Process {
  pid_t pid;
  char state;        // R, S, Z ...
  std::string name;  // the program's name, kept by a zombie too
};

// The processes whose parent is pid.
std::vector<Process> children_of(pid_t parent) {
  std::vector<Process> found;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent *e = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    // read(2), not a stream: a process that ends meanwhile fails the read.
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) continue;
    std::string stat(buf, static_cast<size_t>(n));
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = '?';
    int ppid = 0;
    size_t open_paren = stat.find('(');
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
        open_paren != std::string::npos)
      found.push_back({pid, state, stat.substr(open_paren + 1, paren - open_paren - 1)});
  }
  closedir(proc);
  return found;
}

int lines_of(const std::string &path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Runs body in a child process, which exits 0 when body returns true; the
// child is killed when it takes longer than limit_ms.  Returns what went
// wrong, "" when nothing did.
template <typename Body>
std::string in_child(int limit_ms, Body body) {
  std::fflush(nullptr);
  int said[2];
  if (pipe(said) != 0) return std::strerror(errno);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a group of its own, so that what a hung trial leaves is ended with it
    close(said[0]);
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception &e) {
      (void)!write(said[1], e.what(), std::strlen(e.what()));
    }
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  close(said[1]);
  if (pid < 0) return std::strerror(errno);
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd p = {pidfd, POLLIN, 0};
  bool ended = pidfd >= 0 && poll(&p, 1, limit_ms) == 1;
  if (!ended) kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (pidfd >= 0) close(pidfd);
  char what[512];
  ssize_t n = read(said[0], what, sizeof what);
  close(said[0]);
  if (!ended) return "hung (killed after " + std::to_string(limit_ms) + " ms)";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "failed (status " + std::to_string(status) + ")" + (n > 0 ? ": " + std::string(what, static_cast<size_t>(n)) : "");
}

class Starts : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // The start locks in a folder of the test's own.
    runtime_ = root_ / "run";
    std::filesystem::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_runtime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    ScratchDir::TearDown();
  }
  std::filesystem::path runtime_;
  std::string old_runtime_;
};

// The lock files go only into a folder that is certainly the user's own:
// $XDG_RUNTIME_DIR when it is that, else /tmp/orvanta-UID (mode 0700).
TEST_F(Starts, LockFilesStayInAFolderOfTheUsersOwn) {
  EXPECT_EQ(orvanta::runtime_folder(), runtime_.string());
  std::string fallback = "/tmp/orvanta-" + std::to_string(geteuid());
  chmod(runtime_.c_str(), 0777);  // others could plant or remove lock files there
  EXPECT_EQ(orvanta::runtime_folder(), fallback);
  chmod(runtime_.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(orvanta::runtime_folder(), fallback);
  struct stat st{};
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

#ifdef ENGINE_PATH

// One trial: threads open a voice and speak at once with no engine
// running; with one_voice all open the same voice, else each its own (on a
// port of its own).  In the trial's process: every thread got speech, each
// voice's engine was started once, and nothing of the trial's process is
// left as its child.
bool one_trial(const std::filesystem::path &root, int threads, bool one_voice, std::string *report) {
  std::string starts = (root / "starts").string();
  std::remove(starts.c_str());
  std::string client = (root / "client").string();
  {
    // Each start of an engine leaves its pid in starts.
    std::ofstream(client) << "#!/bin/sh\necho $$ >> " << starts << "\nexec " << ENGINE_PATH << " \"$@\"\n";
    chmod(client.c_str(), 0755);
    std::ofstream(root / "ewa") << "voice = pl\nsamplerate = 22050\nidle = 3\n";
    // Ports held together while they are chosen, so that no two voices share one.
    std::vector<int> held;
    std::ofstream conf("orvanta.cfg");
    for (int v = 0; v < (one_voice ? 1 : threads); ++v) {
      int port = 0;
      held.push_back(testnet::listen_loopback(1, &port));
      conf << "[v" << v << "]\nmode = native\nfrequency = 22050\ntimeout = 1000\nport = " << port
           << "\nrespawn = yes\nivonacl = " << client << "\nvoice = " << (root / "ewa").string() << "\n";
    }
    for (int fd : held) close(fd);
  }
  std::atomic<int> spoken{0};
  std::vector<pid_t> started(static_cast<size_t>(threads), 0);
  std::vector<std::string> errors(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      char *err = nullptr;
      std::string voice = "v" + std::to_string(one_voice ? 0 : t);
      HandlePtr h(ORVA_open(voice.c_str(), &err));
      int32_t count = 0;
      Owned<int16_t> samples(h ? ORVA_getWave(h.get(), const_cast<char *>("Ala ma kota."), &count, &err) : nullptr);
      CText owned(err);
      if (samples && count > 0) ++spoken;
      if (err != nullptr) errors[static_cast<size_t>(t)] = err;
      if (h) started[static_cast<size_t>(t)] = h->pid;
    });
  }
  for (auto &t : pool) t.join();
  std::ostringstream out;
  std::set<pid_t> engines;
  for (pid_t p : started)
    if (p > 0) engines.insert(p);
  int start_count = lines_of(starts);
  auto left = children_of(getpid());
  for (pid_t p : engines) kill(p, SIGKILL);  // the engines are the trial's to end
  if (spoken != threads) {
    out << spoken << " of " << threads << " threads got speech;";
    for (auto &e : errors)
      if (!e.empty()) out << " '" << e << "'";
  }
  int voices = one_voice ? 1 : threads;
  if (start_count != voices || static_cast<int>(engines.size()) != voices)
    out << " " << start_count << " engines started for " << voices << " voices;";
  for (const Process &c : left) out << " child " << c.pid << " (" << c.name << ") left in state " << c.state << ";";
  *report = out.str();
  return report->empty();
}

// Runs the trials, each in a child of the test bounded in time.
void run_trials(const std::filesystem::path &root, std::initializer_list<int> thread_counts, int trials,
                bool one_voice) {
  auto t0 = std::chrono::steady_clock::now();
  for (int threads : thread_counts) {
    for (int trial = 0; trial < trials; ++trial) {
      std::string report_file = (root / "report").string();
      // A hang is for ever: the bound only has to outlast a slow start of 16
      // engines on a machine busy with other builds.
      std::string outcome = in_child(30000, [&] {
        std::string report;
        bool ok = one_trial(root, threads, one_voice, &report);
        std::ofstream(report_file) << report;
        return ok;
      });
      std::ifstream in(report_file);
      std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!outcome.empty()) {
        // The trial did not end its engines itself.
        std::ifstream pids(root / "starts");
        for (pid_t pid; pids >> pid;) kill(pid, SIGKILL);
      }
      ASSERT_EQ(outcome, "") << threads << " threads, trial " << trial << ": " << report;
    }
  }
  std::printf("%d trials each: %.0f ms\n", trials, testnet::ms_since(t0));
}

// Starts of different voices' engines run at the same time: the helper of
// one start must not keep another's waiting.
TEST_F(Starts, ThreadsStartingTheirOwnEnginesAtOnceNeverHang) { run_trials(root_, {2, 4, 8, 16}, 20, false); }

// Threads that all find the same engine missing start it once.
TEST_F(Starts, SixteenThreadsStartOneEngine) { run_trials(root_, {16}, 10, true); }

#ifdef SAY_BINARY
// orvanta-say reading a book with eight sentences in flight while its
// engine (started by the library) is killed mid-book: it ends by itself,
// with the book spoken or a failure, and leaves no helper or zombie behind
// (the test is the subreaper of whatever orvanta-say leaves, so an orphan
// of it shows up as the test's child).
TEST_F(Starts, ReaderWhoseEngineIsKilledMidBookEnds) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::string starts = (root_ / "starts").string();
  std::string client = (root_ / "client").string();
  std::ofstream(client) << "#!/bin/sh\necho $$ >> " << starts << "\nexec " << ENGINE_PATH << " \"$@\"\n";
  chmod(client.c_str(), 0755);
  std::ofstream(root_ / "ewa") << "voice = pl\nsamplerate = 22050\nidle = 3\n";
  {
    std::ofstream book(cwd_ / "book");
    for (int i = 0; i < 400; ++i) book << "To jest zdanie numer " << i << " tej ksiazki, czytane po kolei. ";
  }
  auto t0 = std::chrono::steady_clock::now();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::remove(starts.c_str());
    int port = testnet::free_port();
    std::ofstream("orvanta.cfg") << "[ewa]\nmode = native\nfrequency = 22050\ntimeout = 1000\nport = " << port
                                 << "\nrespawn = yes\nivonacl = " << client << "\nvoice = " << (root_ / "ewa").string()
                                 << "\n";
    std::fflush(nullptr);
    pid_t say = fork();
    if (say == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(SAY_BINARY, SAY_BINARY, "-q", "-j", "8", "-f", "book", "-o", "x.wav", static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(say, 0);
    // The engine is killed, with its workers, once it has served a while.
    pid_t engine = 0;
    for (int i = 0; i < 500 && engine == 0; ++i) {
      std::ifstream in(starts);
      in >> engine;
      usleep(10000);
    }
    ASSERT_GT(engine, 0) << "the engine was never started";
    usleep(300000);
    for (const Process &worker : children_of(engine)) kill(worker.pid, SIGKILL);
    kill(engine, SIGKILL);
    // orvanta-say ends by itself within a bound.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, say, 0));
    pollfd p = {pidfd, POLLIN, 0};
    bool ended = pidfd >= 0 && poll(&p, 1, 30000) == 1;
    if (pidfd >= 0) close(pidfd);
    if (!ended) kill(say, SIGKILL);
    int status = 0;
    waitpid(say, &status, 0);
    EXPECT_TRUE(ended) << "orvanta-say hung after its engine was killed";
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)) << status;
    // What orvanta-say left: the engines it started (a new one may have
    // come up after the kill, and the killed one's workers end as zombies
    // here) and nothing else.
    std::set<pid_t> engines;
    {
      std::ifstream in(starts);
      for (pid_t e; in >> e;) engines.insert(e);
    }
    for (pid_t e : engines)
      for (const Process &worker : children_of(e)) kill(worker.pid, SIGKILL);
    for (pid_t e : engines) kill(e, SIGKILL);
    usleep(100000);
    for (const Process &c : children_of(getpid())) {
      if (engines.count(c.pid) == 0 && c.name != "espeak-engine")
        ADD_FAILURE() << "left behind: process " << c.pid << " (" << c.name << ") in state " << c.state;
      kill(c.pid, SIGKILL);
    }
    // Reaps what came to the test.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    usleep(50000);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  std::printf("3 runs of orvanta-say -j 8 with the engine killed: %.0f ms\n", testnet::ms_since(t0));
}
#endif

#else
TEST_F(Starts, ThreadsStartingTheirOwnEnginesAtOnceNeverHang) { GTEST_SKIP() << "espeak-engine was not built"; }
TEST_F(Starts, SixteenThreadsStartOneEngine) { GTEST_SKIP() << "espeak-engine was not built"; }
#endif

}  // namespace
