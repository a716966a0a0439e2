// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Engines and bridges that stall in the middle of a reply: every call ends
// with ETIMEDOUT's text within the voice's readtimeout.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "loopback_server.h"
#include "owned.h"
#include "scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testnet::ms_since;

// Keeps the connection open, sending nothing more, until the client closes
// it or 8 s pass: long enough to outlast a readtimeout of one second, short
// enough that a library which waits for ever still ends the test.
void hold_open(int fd) {
  pollfd p = {fd, POLLIN, 0};
  char c[256];
  auto t0 = Clock::now();
  while (ms_since(t0) < 8000 && poll(&p, 1, 100) >= 0) {
    if ((p.revents & POLLIN) != 0 && recv(fd, c, sizeof c, 0) <= 0) return;
  }
}

struct Outcome {
  bool ok;
  std::string message;
  double ms;
};

class Stall : public ScratchDir {
 protected:
  HandlePtr open_native(int port, const std::string &extra) {
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(port) + "\n" + extra);
    char *err = nullptr;
    HandlePtr h(ORVA_open("ewa", &err));
    CText owned(err);
    EXPECT_TRUE(h) << (err != nullptr ? err : "");
    return h;
  }
};

enum class Call { sentence, wave, fetch };

Outcome speak(OrvaHandle *h, Call call) {
  char text[] = "Ala ma kota.";
  char *err = nullptr;
  int32_t count = 0, lead = 0, len = 0, trail = 0;
  auto t0 = Clock::now();
  Owned<int16_t> samples;
  switch (call) {
    case Call::sentence: samples.reset(ORVA_getSentence(h, text, &lead, &len, &trail, 1.0, &err)); break;
    case Call::wave: samples.reset(ORVA_getWave(h, text, &count, &err)); break;
    case Call::fetch: {
      WaveHandler w = ORVA_initWave(h, text, &err);
      if (w != reinterpret_cast<WaveHandler>(intptr_t{-1})) samples.reset(ORVA_fetchWave(h, w, &count, &err));
      break;
    }
  }
  CText owned(err);
  return {samples != nullptr, err != nullptr ? err : "", ms_since(t0)};
}

// An engine that reads the line and then sends nothing, or part of the
// speech and then nothing: each synthesis call gives up after readtimeout
// (raised to its floor of one second here) with ETIMEDOUT's text.
TEST_F(Stall, NativeEngineThatStopsSendingTimesOut) {
  struct {
    const char *title;
    std::string sent;
  } engines[] = {{"nothing after the line", ""}, {"stops in the middle", std::string(3000, '\x11')}};
  for (const auto &engine : engines) {
    for (Call call : {Call::sentence, Call::wave, Call::fetch}) {
      SCOPED_TRACE(std::string(engine.title) + ", call " + std::to_string(static_cast<int>(call)));
      std::string sent = engine.sent;
      testnet::Server server([sent](int fd) {
        testnet::read_request(fd);
        testnet::send_bytes(fd, sent);
        hold_open(fd);
        return true;
      });
      HandlePtr h = open_native(server.port(), "readtimeout = 1\n");
      ASSERT_TRUE(h);
      Outcome o = speak(h.get(), call);
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.message, std::strerror(ETIMEDOUT));
      EXPECT_GE(o.ms, 900);
      EXPECT_LT(o.ms, 5000);
    }
  }
}

// The bridge stalls at open (half an engine line), on a command's reply, or
// in the middle of an announced WAV: each fails with ETIMEDOUT's text.
TEST_F(Stall, BridgeThatStopsSendingTimesOut) {
  using bridgetest::Peer;
  const std::string engine = "297:SAPI5:3:IVONA 2 Ewa:F:415:IVONA\n";
  struct {
    const char *title;
    bool at_open;
    std::function<void(Peer &)> sentence;  // the bridge's side of a sentence
  } rows[] = {
      {"half an engine line", true, nullptr},
      {"no reply to a command", false,
       [](Peer &peer) {
         std::string line;
         peer.read_line(&line);
         peer.drain(8000);
       }},
      {"WAV shorter than announced", false,
       [](Peer &peer) {
         bridgetest::accept_commands(peer);
         std::string line;
         peer.read_line(&line);
         std::string wav = bridgetest::wav_bytes(16, 22050, std::vector<int16_t>(500, 7));
         peer.send("200:x:100000\n" + wav);
         peer.drain(8000);
       }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.title);
    auto sentence = row.sentence;
    bool at_open = row.at_open;
    bridgetest::FakeBridge bridge(
        [&](int i, Peer &peer) {
          std::string line;
          if (i == 0) {
            if (!peer.read_line(&line)) return;
            if (at_open) {
              peer.send("297:SAPI5:3:IVONA 2 E");
              peer.drain(8000);
              return;
            }
            peer.send(engine + "200 OK\n");
            return;
          }
          sentence(peer);
        },
        at_open ? 1 : 2);
    write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = \"IVONA 2 Ewa\"\nport = " +
               std::to_string(bridge.port()) + "\nreadtimeout = 1000\n");
    char *err = nullptr;
    auto t0 = Clock::now();
    HandlePtr h(ORVA_open("ewa", &err));
    CText open_error(err);
    if (at_open) {
      EXPECT_FALSE(h);
      EXPECT_EQ(err != nullptr ? std::string(err) : "", std::strerror(ETIMEDOUT));
      EXPECT_LT(ms_since(t0), 5000);
      continue;
    }
    ASSERT_TRUE(h) << (err != nullptr ? err : "");
    Outcome o = speak(h.get(), Call::wave);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, std::strerror(ETIMEDOUT));
    EXPECT_GE(o.ms, 900);
    EXPECT_LT(o.ms, 5000);
  }
}

}  // namespace
