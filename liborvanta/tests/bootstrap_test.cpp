// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bootstrap of a missing "orvanta.cfg" from a local bridge's engine lines,
// and the voice listing.  Everything on the fixed port 8765 runs in a private
// network namespace, so no bridge of the machine is ever asked.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bootstrap.h"
#include "bridge.h"
#include "bridge_fixture.h"
#include "conf.h"
#include "net.h"
#include "owned.h"
#include "private_net.h"
#include "sapi.h"
#include "scratch_dir.h"

using namespace orvanta;

namespace {

std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string generated(const std::string &section, const std::string &voice, const char *silmpx) {
  return "[" + section + "]\nmode = opensapi.rockbox\npatch = brenic\nport = 8765\nhost = 127.0.0.1\nvoice = \"" +
         voice + "\"\nsilmpx = " + silmpx + "\n\n";
}

TEST(NextColonField, SplitsAtEveryColonAndKeepsTheRestWhole) {
  char line[] = "297::3:Ewa\n";
  char *cursor = line;
  EXPECT_STREQ(next_colon_field(&cursor), "297");
  EXPECT_STREQ(next_colon_field(&cursor), "");
  EXPECT_STREQ(next_colon_field(&cursor), "3");
  EXPECT_STREQ(next_colon_field(&cursor), "Ewa\n");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(next_colon_field(&cursor), nullptr);
}

class Bootstrap : public ScratchDir {
 protected:
  // Runs the bootstrap over the bridge's reply; the file's text, or "(no file)".
  std::string from_reply(std::string reply, int *written = nullptr) {
    path_ = (home_ / ".orvanta.cfg").string();
    FILE *bridge = fmemopen(reply.data(), reply.size(), "r");
    int w = bootstrap_from_stream(bridge, path_.c_str());
    std::fclose(bridge);
    if (written != nullptr) *written = w;
    if (!std::filesystem::exists(path_)) return w == 0 ? "(no file)" : "(missing file, but 1 returned)";
    return read_file(path_);
  }
  std::string path_;
};

TEST_F(Bootstrap, AcceptedAndSkippedEngineLines) {
  const std::string ewa = "297:SAPI5:3:IVONA Ewa Nowa:F:415:IVONA Software\n";
  struct {
    const char *title;
    std::string reply;
    std::string file;
  } rows[] = {
      {"female, three words", ewa, generated("Nowa", "IVONA Ewa Nowa", "10.0")},
      {"male", "297:a:1:IVONA Jacek:M:415:IVONA\n", generated("Jacek", "IVONA Jacek", "1.0")},
      {"lower-case female, one word, vendor case, 415 prefix", "297:a:1:Maja:female:41500:iVoNa x:y\n",
       generated("Maja", "Maja", "10.0")},
      {"empty name after the last space", "297:a:1:Jan :M:415:IVONA\n", "(no file)"},
      {"English", "297:a:1:IVONA Ewa:F:409:IVONA\n", "(no file)"},
      {"another vendor", "297:a:1:IVONA Ewa:F:415:Microsoft IVONA\n", "(no file)"},
      {"six fields skipped, next read", "297:a:1:IVONA Ewa:F:415\n" + ewa,
       generated("Nowa", "IVONA Ewa Nowa", "10.0")},
      {"stop at the first other code", ewa + "200 OK\n297:a:2:IVONA Jan:M:415:IVONA\n",
       generated("Nowa", "IVONA Ewa Nowa", "10.0")},
      {"code must be exactly 297", "2970:a:1:IVONA Ewa:F:415:IVONA\n" + ewa, "(no file)"},
      {"missing fields stop the reading", "297:a:1:IVONA Ewa\n" + ewa, "(no file)"},
      {"stream ends inside a line", ewa + "297:a:4:IVONA Jan:M:4",
       generated("Nowa", "IVONA Ewa Nowa", "10.0")},
      {"bridge order kept", "297:a:1:IVONA Jacek:M:415:IVONA\n" + ewa,
       generated("Jacek", "IVONA Jacek", "1.0") + generated("Nowa", "IVONA Ewa Nowa", "10.0")},
  };
  for (const auto &row : rows) {
    std::filesystem::remove(home_ / ".orvanta.cfg");
    int written = -1;
    EXPECT_EQ(from_reply(row.reply, &written), row.file) << row.title;
    EXPECT_EQ(written, row.file == "(no file)" ? 0 : 1) << row.title;
  }
}

TEST_F(Bootstrap, AFileThatCannotBeCreatedIsNotWrittenAndKeepsItsError) {
  write_file(root_ / "plain", "");
  const std::string path = (root_ / "plain" / ".orvanta.cfg").string();
  std::string reply = "297:a:1:IVONA Ewa:F:415:IVONA\n";
  FILE *bridge = fmemopen(reply.data(), reply.size(), "r");
  ASSERT_NE(bridge, nullptr);
  errno = 0;
  EXPECT_EQ(bootstrap_from_stream(bridge, path.c_str()), 0);
  EXPECT_EQ(errno, ENOTDIR);
  std::fclose(bridge);
}

TEST_F(Bootstrap, QuotesAndBackslashesInTheNameSurviveTheFile) {
  const std::string name = "IVONA 2 O\"Hara\\n \\\"x";
  from_reply("297:a:1:" + name + ":F:415:IVONA\n");
  OrvaConf *conf = read_conf(path_.c_str());
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 0) << conf->error;
  ASSERT_NE(conf->sections, nullptr);
  EXPECT_STREQ(conf->sections->name, "\\\"x");
  EXPECT_STREQ(conf_get(conf->sections, "voice"), name.c_str());
  orva_FreeConf(conf);
}

// Escapes lengthen the voice line past any read buffer; the reader takes
// it whole, so its tail never becomes a key of the bridge's choosing.
TEST_F(Bootstrap, ALongEscapedVoiceLineReadsBackWhole) {
  const std::string name = std::string(120, '"') + " timeout=50";  // a 262-byte voice line
  from_reply("297:a:1:" + name + ":F:415:IVONA\n");
  ConfPtr conf(read_conf(path_.c_str()));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 0) << conf->error;
  ASSERT_NE(conf->sections, nullptr);
  EXPECT_STREQ(conf->sections->name, "timeout=50");
  EXPECT_STREQ(conf_get(conf->sections, "voice"), name.c_str());
  EXPECT_EQ(conf_get(conf->sections, "timeout"), nullptr);
}

// A second voice whose section would repeat the first one's name (case
// ignored) is skipped: the file stays one that every open can read.
TEST_F(Bootstrap, TwoNamesEndingInTheSameWordKeepTheFirst) {
  from_reply("297:a:1:IVONA Ewa:F:415:IVONA\n297:a:2:Other EWA:F:415:IVONA\n");
  ConfPtr conf(read_conf(path_.c_str()));
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(conf->failed, 0) << conf->error;
  ASSERT_NE(conf->sections, nullptr);
  EXPECT_STREQ(conf_get(conf->sections, "voice"), "IVONA Ewa");
  EXPECT_EQ(conf->sections->next, nullptr);
}

// A disk that fills up leaves no partial file, nor the temporary one: the
// next open asks the bridge again.  The child's file size limit stands in
// for the full disk.
TEST_F(Bootstrap, AFullDiskLeavesNoFile) {
  std::string reply;
  for (int i = 0; i < 20; ++i) reply += "297:a:1:IVONA Glos" + std::to_string(i) + ":F:415:IVONA\n";
  path_ = (home_ / ".orvanta.cfg").string();
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = {300, 300};
    setrlimit(RLIMIT_FSIZE, &small);
    FILE *bridge = fmemopen(reply.data(), reply.size(), "r");
    int written = bootstrap_from_stream(bridge, path_.c_str());
    _exit(written == 0 && errno == EFBIG ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the bootstrap reported success or another error";
  EXPECT_TRUE(std::filesystem::is_empty(home_)) << "a file was left behind";
}

// The bootstrap has no section, hence no readtimeout: each reply line may
// take its own while, the whole reply a longer one (both shortened here).
// Running out writes nothing, and reports ETIMEDOUT.
TEST_F(Bootstrap, ASlowBridgeRunsOutOfPatience) {
  path_ = (home_ / ".orvanta.cfg").string();
  struct {
    const char *title;
    int pause_ms;  // between the bridge's lines
    BootstrapPatience patience;
  } rows[] = {{"a line too slow", 600, {300, 5000}}, {"the whole reply too slow", 200, {400, 1000}}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.title);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int pause_ms = row.pause_ms;
    std::thread bridge_side([&] {
      for (int i = 0; i < 12; ++i) {
        std::string line = "297:a:1:IVONA Glos" + std::to_string(i) + ":F:415:IVONA\n";
        if (send(sv[1], line.data(), line.size(), MSG_NOSIGNAL) < 0) break;
        usleep(pause_ms * 1000);
      }
      close(sv[1]);
    });
    ReadLimit *limit = nullptr;
    FILE *bridge = socket_stream(sv[0], {}, &limit);
    ASSERT_NE(bridge, nullptr);
    errno = 0;
    EXPECT_EQ(bootstrap_from_stream(bridge, path_.c_str(), limit, row.patience), 0);
    EXPECT_EQ(errno, ETIMEDOUT);
    std::fclose(bridge);
    bridge_side.join();
    EXPECT_TRUE(std::filesystem::is_empty(home_));
  }
}

TEST_F(Bootstrap, VoiceListFoldsCaseAndKeepsFirstAppearance) {
  struct {
    std::string file;
    std::vector<std::string> names;
  } rows[] = {
      {"[ewa]\nmode = x\n[JACEK]\n[Ewa]\n", {"Ewa", "Jacek"}},
      // A header line as the reader takes it: text after the "]" makes it none.
      {"  [mAJA]  \n[ewa] ; primary\n# [skipped]\n[no close\n[ a b ]\n[]\n", {"Maja", " a b ", ""}},
      {"# only a comment\nkey = value\n", {}},
  };
  for (const auto &row : rows) {
    write_conf(row.file);
    EXPECT_EQ(listed_voices(), row.names) << row.file;
  }
}

// ---- on 127.0.0.1:8765, inside a private network namespace ------------------------

class BootstrapOn8765 : public ScratchDir {};

TEST_F(BootstrapOn8765, MissingFileIsWrittenFromTheLocalBridge) {
  ORVANTA_PRIVATE_NETWORK();
  bridgetest::FakeBridge bridge(
      [](int, bridgetest::Peer &peer) {
        std::string line;
        if (peer.read_line(&line))
          peer.send("297:SAPI5:1:IVONA 2 Ewa:Female:415:IVONA Software\n"
                    "297:SAPI5:2:IVONA 2 Carmen:Female:1034:IVONA Software\n"
                    "297:SAPI5:3:IVONA 2 Jacek:Male:415:IVONA Software\n"
                    "200 OK\n");
      },
      1, "127.0.0.1", 8765);
  ASSERT_EQ(bridge.port(), 8765);
  EXPECT_EQ(listed_voices(), (std::vector<std::string>{"Ewa", "Jacek"}));
  bridge.stop();
  EXPECT_EQ(bridge.received, std::vector<std::string>{"getEngine"});
  EXPECT_EQ(read_file(home_ / ".orvanta.cfg"),
            generated("Ewa", "IVONA 2 Ewa", "10.0") + generated("Jacek", "IVONA 2 Jacek", "1.0"));
  // Once written, the file is found without asking the bridge again.
  EXPECT_EQ(listed_voices(), (std::vector<std::string>{"Ewa", "Jacek"}));
}

// With no file anywhere and nothing to make one from, the open's message
// says what was looked for, why the bridge gave nothing, and where to read
// on: a bridge that answered with nothing to take, and one that nobody runs.
TEST_F(BootstrapOn8765, NothingAcceptedOrNobodyListeningLeavesNoFile) {
  ORVANTA_PRIVATE_NETWORK();
  auto open_message = [] {
    char *err = nullptr;
    std::unique_ptr<OrvaHandle, Closer> h(ORVA_open("Ewa", &err));
    std::unique_ptr<char, Freer> owned(err);
    EXPECT_FALSE(h);
    return std::string(err != nullptr ? err : "(no message)");
  };
  {
    bridgetest::FakeBridge bridge(
        [](int, bridgetest::Peer &peer) {
          std::string line;
          if (peer.read_line(&line)) peer.send("297:SAPI5:1:Microsoft Anna:Female:409:Microsoft\n200 OK\n");
        },
        2, "127.0.0.1", 8765);
    EXPECT_EQ(listed_voices(), std::vector<std::string>{"(none)"});
    EXPECT_EQ(open_message(),
              "Brak konfiguracji: nie można otworzyć ./orvanta.cfg ani ~/.orvanta.cfg, a most SAPI na "
              "127.0.0.1:8765, z którego biblioteka tworzy ją sama, nie podał żadnego polskiego głosu IVONA; "
              "zobacz man orvanta.cfg");
    bridge.stop();
    EXPECT_EQ(bridge.accepted, 2);
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / ".orvanta.cfg"));
  EXPECT_EQ(listed_voices(), std::vector<std::string>{"(none)"});  // refused at once
  EXPECT_EQ(open_message(),
            std::string("Brak konfiguracji: nie można otworzyć ./orvanta.cfg ani ~/.orvanta.cfg, a most SAPI na "
                        "127.0.0.1:8765, z którego biblioteka tworzy ją sama, nie odpowiada (") +
                std::strerror(ECONNREFUSED) + "); zobacz man orvanta.cfg");
  EXPECT_FALSE(std::filesystem::exists(home_ / ".orvanta.cfg"));
}

// Engine lines whose names would make a header that reads back wrong, or
// the same section twice, are skipped; a reply line too long for the reader
// is skipped whole, and the voices after it still come.  Every listed voice
// then opens against the same bridge.
TEST_F(BootstrapOn8765, EveryListedVoiceOpens) {
  ORVANTA_PRIVATE_NETWORK();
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
  bridgetest::FakeBridge bridge(
      [lines](int, bridgetest::Peer &peer) {
        std::string line;
        if (peer.read_line(&line) && line == "getEngine") peer.send(lines);
      },
      8, "127.0.0.1", 8765);
  ASSERT_EQ(bridge.port(), 8765);
  std::string folded31 = "Q" + std::string(30, 'q');
  ASSERT_EQ(listed_voices(), (std::vector<std::string>{"Ewa", folded31, "Jacek"}));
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
TEST_F(BootstrapOn8765, SilentBridgeEndsTheWaitAndWritesNothing) {
  ORVANTA_PRIVATE_NETWORK();
  bridgetest::FakeBridge bridge(
      [](int, bridgetest::Peer &peer) {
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
  EXPECT_EQ(err != nullptr ? std::string(err) : "",
            std::string("Brak konfiguracji: nie można otworzyć ./orvanta.cfg ani ~/.orvanta.cfg, a most SAPI na "
                        "127.0.0.1:8765, z którego biblioteka tworzy ją sama, nie odpowiada (") +
                std::strerror(ETIMEDOUT) + "); zobacz man orvanta.cfg");
  EXPECT_GE(s, 9.5);
  EXPECT_LT(s, 14.0);
  EXPECT_FALSE(std::filesystem::exists(home_ / ".orvanta.cfg"));
}

#ifdef ESPEAK_BRIDGE
TEST_F(BootstrapOn8765, TheStandInBridgeGivesAWorkingFile) {
  ORVANTA_PRIVATE_NETWORK();
  bridgetest::BridgeProcess bridge(8765);
  ASSERT_TRUE(bridge.running());
  char *err = nullptr;
  std::unique_ptr<OrvaHandle, Closer> h(ORVA_open("jacek", &err));
  std::unique_ptr<char, Freer> owned(err);
  ASSERT_TRUE(h) << err;
  EXPECT_EQ(listed_voices(), (std::vector<std::string>{"Ewa", "Jacek", "Maja", "Jan"}));
  char text[] = "Dzie\xf1 dobry.";
  int32_t count = 0;
  std::unique_ptr<int16_t, Freer> samples(sapi_wave(h.get(), text, &count, &err));
  ASSERT_TRUE(samples) << err;
  EXPECT_GT(count, 0);
  EXPECT_EQ(h->frequency, 22050);
}
#endif

}  // namespace
