// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces both stand-ins share: the marker rule and the peer's user.
#include <cerrno>

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "standin.h"

TEST(Markers, TildeMarkersAreNeverReadButALoneTildeIs) {
  struct Row { const char *in, *out; } rows[] = {
      {"Stras~'e", "Stras'e"},        // letters kept apart: espeak-ng's apostrophe
      {" k~!opyrajt ", " kopyrajt "},  // stress mark: dropped
      {"a ~ b", "a ~ b"},
      {"~", "~"},
      {"koniec~", "koniec~"},
      {"~~'", "~'"},                   // the first tilde is lone, the second marks
      {"~!~'x", "'x"},
      {"~\"", "~\""},
      {"", ""},
  };
  for (const Row &r : rows) EXPECT_EQ(standin::speakable(r.in), r.out) << r.in;
}

TEST(PeerUser, TheKernelNamesTheUserAtTheOtherEnd) {
  int port = 0;
  int listener = testnet::listen_loopback(4, &port);
  ASSERT_GE(listener, 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = testnet::loopback(port);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  int served = accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  EXPECT_EQ(standin::peer_user(served), static_cast<long>(geteuid()));
  EXPECT_TRUE(standin::peer_allowed("test", served, false));
  close(served);
  close(client);
  close(listener);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(standin::peer_user(pair[0]), -1);
  EXPECT_FALSE(standin::peer_allowed("test", pair[0], false));
  EXPECT_TRUE(standin::peer_allowed("test", pair[0], true));
  close(pair[0]);
  close(pair[1]);
}

// The default pool: one worker per usable processor up to 16, fewer when
// the memory available would not hold them.
TEST(DefaultWorkers, FollowTheProcessorsUpTo16AndTheMemory) {
  const long gib = 1024L * 1024;
  struct Row { int cpus; long kib; int workers; } rows[] = {
      {1, 8 * gib, 1},   {4, 8 * gib, 4},   {15, 8 * gib, 15}, {16, 8 * gib, 16}, {64, 64 * gib, 16},
      {0, 8 * gib, 1},   {8, -1, 8},        {8, 256 * 1024, 4}, {8, 64 * 1024 - 1, 1}, {8, 0, 1},
  };
  for (const Row &r : rows) EXPECT_EQ(standin::workers_for(r.cpus, r.kib), r.workers) << r.cpus << " " << r.kib;
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(standin::default_workers(), standin::workers_for(CPU_COUNT(&set), standin::mem_available_kib()));
  EXPECT_GT(standin::mem_available_kib(), 0);
}
