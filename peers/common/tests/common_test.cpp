// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces both stand-ins share: the marker rule and the peer's user.
#include <cerrno>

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
