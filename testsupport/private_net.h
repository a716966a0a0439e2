// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that need the fixed bridge port, or resolve names other than
// localhost, run again inside a network namespace of their own (`unshare
// -rn`), where nothing of the machine listens and no lookup leaves it.  With
// a hosts text, /etc/hosts is replaced inside a mount namespace as well.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace privnet {

inline bool inside() { return std::getenv("ORVANTA_NETNS") != nullptr; }

// At the top of a test's body: outside the namespace, runs this one test
// again inside a namespace of its own (with the hosts text, when given, as
// its /etc/hosts) and ends here with that run's outcome; inside, goes on.
// So each such test is one CTest entry that runs, never one that skips.
#define ORVANTA_PRIVATE_NETWORK(...)                                        \
  do {                                                                      \
    if (!privnet::inside()) {                                               \
      privnet::run_inside(privnet::this_test() __VA_OPT__(, ) __VA_ARGS__); \
      return;                                                               \
    }                                                                       \
  } while (0)

// The full name of the running test, as a filter that selects it alone.
inline std::string this_test() {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(t->test_suite_name()) + "." + t->name();
}

// Runs the tests matching filter inside a new namespace and expects them to
// pass there, none skipped; skips the caller where unshare -rn cannot work.
inline void run_inside(const std::string &filter, const std::string &hosts = "") {
  if (inside()) GTEST_SKIP() << "already inside the namespace";
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare -rn does not work on this machine: " << filter << " is skipped";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string setup = "ip link set lo up";
  std::string flags = "-rn";
  std::string hosts_file;
  if (!hosts.empty()) {
    char pattern[] = "/tmp/orvanta-hosts-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    hosts_file = pattern;
    std::ofstream(hosts_file) << hosts;
    flags = "-rnm";
    setup = "mount --bind " + hosts_file + " /etc/hosts && " + setup;
  }
  std::string cmd = "ORVANTA_NETNS=1 unshare " + flags + " sh -c '" + setup + " && exec \"$0\" --gtest_filter=" +
                    filter + "' '" + self + "' 2>&1";
  FILE *run = popen(cmd.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, run)) > 0) out.append(buf, n);
  int status = pclose(run);
  if (!hosts_file.empty()) std::remove(hosts_file.c_str());
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
}

}  // namespace privnet
