// The file the bootstrap writes from a local bridge is one that the library's
// own reader accepts, every voice it lists opens, and a bridge that stalls
// leaves no file behind.  Everything on the fixed port 8765 runs in a private
// network namespace.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "owned.h"
#include "private_net.h"
#include "scratch_dir.h"

namespace {

using bridgetest::FakeBridge;
using bridgetest::Peer;

std::vector<std::string> voices() {
  std::unique_ptr<char *, Freer> list(ORVA_voices());
  if (!list) return {"(none)"};
  std::vector<std::string> names;
  for (char **p = list.get(); *p != nullptr; ++p) names.emplace_back(*p);
  return names;
}

TEST(BootstrapFileNamespace, RunsPrivately) { privnet::run_inside("BootstrapFile.*"); }

class BootstrapFile : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    ORVANTA_REQUIRE_PRIVATE_NETWORK();
  }
};

// Engine lines whose names would make a header that reads back wrong, or
// the same section twice, are skipped; a reply line too long for the reader
// is skipped whole, and the voices after it still come.  Every listed voice
// then opens against the same bridge.
TEST_F(BootstrapFile, EveryListedVoiceOpens) {
  const std::string name31(31, 'q');
  const std::string lines = "297:S:1:IVONA 2 Ewa:F:415:IVONA\n"
                            "297:S:2:IVONA Ewa]x:F:415:IVONA\n"                         // "]" in the name
                            "297:S:3:IVONA " + std::string(32, 'z') + ":M:415:IVONA\n"  // name too long
                            "297:S:4:IVONA " + name31 + ":M:415:IVONA\n"                // longest that fits
                            "297:S:5:Other EWA:F:415:IVONA\n"                           // same section again
                            "297:S:6:IVONA Jacek :M:415:IVONA\n"                        // empty name
                            "297:S:7:IVONA Maja\r:F:415:IVONA\n"                        // a control character
                            "297:S:8:IVONA 2 " + std::string(300, 'L') + ":M:415:IVONA\n"  // longer than a line
                            "297:S:9:IVONA 2 Jacek:M:415:IVONA\n"
                            "200 OK\n";
  FakeBridge bridge(
      [lines](int, Peer &peer) {
        std::string line;
        if (peer.read_line(&line) && line == "getEngine") peer.send(lines);
      },
      8, "127.0.0.1", 8765);
  ASSERT_EQ(bridge.port(), 8765);
  std::string folded31 = "Q" + std::string(30, 'q');
  ASSERT_EQ(voices(), (std::vector<std::string>{"Ewa", folded31, "Jacek"}));
  for (const std::string &name : {std::string("Ewa"), name31, std::string("Jacek")}) {
    char *err = nullptr;
    HandlePtr h(ORVA_open(name.c_str(), &err));
    CText owned(err);
    EXPECT_TRUE(h) << name << ": " << (err != nullptr ? err : "");
  }
}

// A bridge that accepts and never answers holds the open for at most the
// bootstrap's 10 s per reply line; nothing is written, so a later open asks
// again.
TEST_F(BootstrapFile, SilentBridgeEndsTheWaitAndWritesNothing) {
  FakeBridge bridge(
      [](int, Peer &peer) {
        std::string line;
        peer.read_line(&line);
        peer.drain(15000);
      },
      1, "127.0.0.1", 8765);
  ASSERT_EQ(bridge.port(), 8765);
  auto t0 = std::chrono::steady_clock::now();
  char *err = nullptr;
  HandlePtr h(ORVA_open("Ewa", &err));
  CText owned(err);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_FALSE(h);
  EXPECT_EQ(err != nullptr ? std::string(err) : "", std::strerror(ETIMEDOUT));
  EXPECT_GE(s, 9.5);
  EXPECT_LT(s, 14.0);
  EXPECT_FALSE(std::filesystem::exists(home_ / ".orvanta.cfg"));
}

}  // namespace
