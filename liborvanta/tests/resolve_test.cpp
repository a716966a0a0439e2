// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Host names are resolved safely from many threads at once.  The names come
// from a private /etc/hosts inside a network namespace of the test's own, so
// no lookup leaves the machine.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "orvanta.h"
#include "private_net.h"

namespace {

const char kHosts[] = "127.0.0.1 localhost\n127.0.0.2 glos-a\n127.0.0.3 glos-b\n";

class Resolve : public ::testing::Test {};

// Sixteen threads resolve two names over and over: each always gets its own
// name's address.
TEST_F(Resolve, ThreadsGetTheirOwnNamesAddress) {
  ORVANTA_PRIVATE_NETWORK(kHosts);
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([t, &wrong, &failed] {
      const char *name = t % 2 == 0 ? "glos-a" : "glos-b";
      in_addr_t want = inet_addr(t % 2 == 0 ? "127.0.0.2" : "127.0.0.3");
      for (int i = 0; i < 1500; ++i) {
        sockaddr_in a{};
        if (orva_InitAddr(name, 9000 + t, &a) != 1) {
          ++failed;
        } else if (a.sin_addr.s_addr != want || a.sin_port != htons(static_cast<uint16_t>(9000 + t)) ||
                   a.sin_family != AF_INET) {
          ++wrong;
        }
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failed, 0);
}

TEST_F(Resolve, UnknownNamesFailAndDottedAddressesNeedNoLookup) {
  ORVANTA_PRIVATE_NETWORK(kHosts);
  sockaddr_in a{};
  EXPECT_EQ(orva_InitAddr("nonexistent.invalid", 1, &a), 0);
  ASSERT_EQ(orva_InitAddr("10.0.0.7", 9123, &a), 1);
  EXPECT_EQ(a.sin_family, AF_INET);
  EXPECT_EQ(a.sin_port, htons(9123));
  EXPECT_EQ(a.sin_addr.s_addr, inet_addr("10.0.0.7"));
  ASSERT_EQ(orva_InitAddr("localhost", 8765, &a), 1);
  EXPECT_EQ(a.sin_addr.s_addr, inet_addr("127.0.0.1"));
}

}  // namespace
