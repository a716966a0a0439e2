// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bridge mode: opening a voice against scripted bridges and the espeak-bridge
// stand-in, the autospawn of the bridge, the sentence exchange and the WAV
// result in both dialects.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "owned.h"
#include "private_net.h"
#include "sapi.h"
#include "scratch_dir.h"

using namespace orvanta;
using bridgetest::FakeBridge;
using bridgetest::Peer;

namespace {

// Exercises the client side of the bridge dialogue at two levels. The opening tests write a
// section into a scratch configuration, run the real open against a scripted FakeBridge, and check
// the handle or the error text. The lower tests skip the configuration: they fill an OrvaHandle by
// hand and call the spawn, send or receive step directly, often with a memory stream in place of a
// socket. Where a test looks at what a fake bridge received or accepted, it stops that bridge
// first. The last group needs ESPEAK_BRIDGE and runs whole requests against a separate process.
std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A section of the bridge mode; extra holds further key lines.
std::string section(int port, const std::string &extra, const std::string &voice = "IVONA 2 Ewa") {
  // The extra text is appended as it stands, so every key line in it must bring its own newline.
  // Mode, voice and port are already valid here, which leaves extra to decide the step at which an
  // open fails.
  return "[Ewa]\nmode = opensapi.rockbox\nvoice = \"" + voice + "\"\nport = " + std::to_string(port) + "\n" +
         extra;
}

// Answers getEngine with the given lines.
FakeBridge::Handler engines(std::string lines) {
  // The lines are captured by value because the handler runs after engines() has returned. A
  // connection that starts with another command gets no reply.
  return [lines](int, Peer &peer) {
    std::string line;
    if (peer.read_line(&line) && line == "getEngine") peer.send(lines);
  };
}

// Fixture whose open() replaces the configuration on each call, so one test can try many sections.
// It asks for "ewa" while the sections are headed [Ewa], so these tests also rely on the name
// being found whatever its case.
class Bridge : public ScratchDir {
 protected:
  // A null host and port 0 leave the section's values in force. The message is copied out because
  // the C string is freed on return; an empty message means that the open set no error text. The
  // message pointer must not be null.
  HandlePtr open(const std::string &conf, std::string *message, const char *host = nullptr, int port = 0) {
    write_conf(conf);
    char *err = nullptr;
    HandlePtr h(ORVA_openNetwork("ewa", host, port, &err));
    // Takes ownership only after the call, since the call is what fills err; an owner built
    // earlier would hold the null pointer and the text would leak.
    CText owned(err);
    *message = err != nullptr ? err : "";
    return h;
  }
};

// ---- settings: every message of the open, in the order of the steps --------

// The unresolvable name is looked up inside a network namespace, where the
// lookup cannot leave the machine.

TEST_F(Bridge, OpenMessagesComeFromTheFirstFailingStep) {
  ORVANTA_PRIVATE_NETWORK();
  // Nothing listens on this port, which is what makes the last two rows end in a refused
  // connection.
  int port = bridgetest::free_port();
  // Several rows have more than one fault, so the message shows which check comes first. The first
  // has a bad autospawn as well as no voice, and the voice is reported; the spawndir and spawncmd
  // rows also lack a path, and the spawn key is reported. "patch = Brenic" still asks for a path,
  // so that value is compared with its case.
  struct {
    std::string conf;
    std::string message;
  } rows[] = {
      {"[Ewa]\nmode = opensapi.rockbox\nautospawn = maybe\n", "Brak parametru 'voice' w sekcji [Ewa]"},
      {section(port, "autospawn = 1\n"), "Błędna wartość '1' parametru 'autospawn' w sekcji [Ewa]"},
      {section(port, "autospawn = yes\nspawncmd = x\n"), "Brak parametru 'spawndir' w sekcji [Ewa]"},
      {section(port, "autospawn = yes\nspawndir = /tmp\n"), "Brak parametru 'spawncmd' w sekcji [Ewa]"},
      {section(port, "autospawn = no\n"), "Brak parametru 'path' w sekcji [Ewa]"},
      {section(port, "patch = Brenic\n"), "Brak parametru 'path' w sekcji [Ewa]"},
      {section(port, "patch = brenic\nhost = nonexistent.invalid\n"),
       "Błędny adres nonexistent.invalid:" + std::to_string(port) + " w sekcji [Ewa]"},
      {section(port, "patch = brenic\n"), std::strerror(ECONNREFUSED)},
      {section(port, "path = /tmp\n"), std::strerror(ECONNREFUSED)},
  };
  for (const auto &row : rows) {
    std::string message;
    EXPECT_FALSE(open(row.conf, &message)) << row.conf;
    EXPECT_EQ(message, row.message) << row.conf;
  }
  // The host and port arguments take the place of the keys.
  std::string message;
  EXPECT_FALSE(open(section(port, "patch = brenic\nhost = 127.0.0.1\n"), &message, "nonexistent.invalid", 7000));
  EXPECT_EQ(message, "Błędny adres nonexistent.invalid:7000 w sekcji [Ewa]");
}

// Traces the choice through the list: 3 belongs to another voice, "x" is not a number, and "(old)"
// makes a longer name that is no match. The line with engine 7 wins despite its case and its empty
// second field, and 8 comes too late.
TEST_F(Bridge, OpenPicksTheFirstEngineOfTheVoiceWhateverItsCase) {
  FakeBridge bridge(engines("297:SAPI5:3:IVONA 2 Jacek:Male:415:IVONA\n"
                            "297:SAPI5:x:IVONA 2 Ewa:Female:415:IVONA\n"  // no engine number: skipped
                            "297:SAPI5:4:IVONA 2 Ewa (old):Female:415:IVONA\n"
                            "297::7:ivona 2 EWA:Female:415:IVONA\n"
                            "297:SAPI5:8:IVONA 2 Ewa:Female:415:IVONA\n"
                            "200 OK\n"));
  std::string message;
  HandlePtr h = open(section(bridge.port(),
                             "patch = brenic\ntimeout = 50\nsilmpx = 2.5\nautospawn = yes\nspawndir = ~/d\n"
                             "spawncmd = ~/run %P\nwine = ~/.wine\n"),
                     &message);
  ASSERT_TRUE(h) << message;
  // Stopped before its record is read, so the comparison sees the finished conversation.
  bridge.stop();
  EXPECT_EQ(bridge.received, std::vector<std::string>{"getEngine"});
  EXPECT_EQ(h->engine, 7);
  EXPECT_EQ(h->mode, MODE_SAPI);
  EXPECT_EQ(h->patched, 1);
  EXPECT_EQ(h->path, nullptr);
  EXPECT_EQ(h->autospawn, 1);
  // The section gives no rate and the engine list sets none; the handle gets one from a WAV
  // result.
  EXPECT_EQ(h->frequency, 0);
  // The section asks for 50, so a value this small is raised to 200.
  EXPECT_EQ(h->timeout, 200);
  EXPECT_EQ(h->silmpx, 2.5);
  EXPECT_EQ(h->sapiPort, bridge.port());
  // A leading ~ is expanded to the home folder in all three settings. The %P in spawncmd is still
  // there after the open; sapi_spawn_command fills it in.
  EXPECT_EQ(std::string(h->spawndir), home_.string() + "/d");
  EXPECT_EQ(std::string(h->spawncmd), home_.string() + "/run %P");
  EXPECT_EQ(std::string(h->wine), home_.string() + "/.wine");
}

// The wanted voice is sent, but behind the 200 OK that closes the list. A reader that went on past
// that line would accept engine 8.
TEST_F(Bridge, OpenFailsWithoutAnEngineOfTheVoiceBeforeTheEndLine) {
  FakeBridge bridge(engines("297:SAPI5:3:IVONA 2 Jacek:Male:415:IVONA\n"
                            "200 OK\n"
                            "297:SAPI5:8:IVONA 2 Ewa:Female:415:IVONA\n"));
  std::string message;
  EXPECT_FALSE(open(section(bridge.port(), "path = /tmp\n"), &message));
  EXPECT_EQ(message, "Brak głosu SAPI 'IVONA 2 Ewa' w sekcji [Ewa]");
}

// The name alone is 5000 characters and no 200 OK follows, so the open must cope with both an
// oversized line and a list that just stops. The outcome is the ordinary missing-voice message.
TEST_F(Bridge, EngineLinesOfAnyLengthAreReadWithoutOverflow) {
  std::string huge(5000, 'N');
  FakeBridge bridge(engines("297:SAPI5:1:" + huge + ":Female:415:IVONA\n"));
  std::string message;
  EXPECT_FALSE(open(section(bridge.port(), "patch = brenic\n"), &message));
  EXPECT_EQ(message, "Brak głosu SAPI 'IVONA 2 Ewa' w sekcji [Ewa]");
}

// ---- a bridge that does not answer within a second -------------------------

// Ignores getEngine on the first connection, answers on the next.
void silent_then_answering(int index, Peer &peer) {
  if (index == 0) {
    // Keeps the connection open without a reply. Closing it would end the engine list at once, and
    // the client would not run into its time limit.
    peer.drain(4000);
    return;
  }
  std::string line;
  if (peer.read_line(&line)) peer.send("297:SAPI5:5:IVONA 2 Ewa:Female:415:IVONA\n200 OK\n");
}

TEST_F(Bridge, SilentBridgeFailsTheOpenWhenItMayNotBeStarted) {
  // The fake is ready for two connections, so the accepted count of 1 below shows that the client
  // did not try again, not that it was unable to.
  FakeBridge bridge(silent_then_answering, 2);
  std::string message;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(open(section(bridge.port(), "patch = brenic\n"), &message));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(message, std::strerror(ETIMEDOUT));
  // Slightly under the full second, to leave room for timer rounding; an open that gave up at once
  // would still fail here.
  EXPECT_GE(waited, 0.9);
  bridge.stop();
  EXPECT_EQ(bridge.accepted, 1);
}

// The spawned command is only a sleep and serves nothing: the fake bridge itself answers the
// second connection. Each start appends one line with the shell's pid, so the number of newlines
// is the number of starts.
TEST_F(Bridge, SilentBridgeIsStartedExactlyOnceThenAskedAgain) {
  FakeBridge bridge(silent_then_answering, 2);
  std::string pids = (root_ / "pids").string();
  std::string message;
  HandlePtr h = open(section(bridge.port(), "patch = brenic\nautospawn = yes\nspawndir = /\nspawncmd = echo $$ >> " +
                                                pids + "; exec sleep 20\n"),
                     &message);
  // The shell runs independently of the open, so its file may appear a little later; this waits
  // for the text.
  std::string started = bridgetest::text_once_written(pids);
  // Comes before the assertion below, which would leave the test at once and let the sleep run on.
  // Because of the exec, the recorded pid is that of the sleep itself.
  bridgetest::kill_pids_in(started);
  ASSERT_TRUE(h) << message;
  EXPECT_EQ(h->engine, 5);
  EXPECT_EQ(std::count(started.begin(), started.end(), '\n'), 1) << started;
  bridge.stop();
  EXPECT_EQ(bridge.received, (std::vector<std::string>{"getEngine", "getEngine"}));
}

TEST_F(Bridge, RemoteBridgeIsNeverStarted) {
  std::string pids = (root_ / "pids").string();
  std::string spawn = "autospawn = yes\nspawndir = /\nspawncmd = echo $$ >> " + pids + "; exec sleep 20\n";
  int port = bridgetest::free_port();
  std::string message;
  // Refused at 127.0.0.2: no start after the failed connect.
  EXPECT_FALSE(open(section(port, "patch = brenic\nhost = 127.0.0.2\n" + spawn), &message));
  EXPECT_EQ(message, std::strerror(ECONNREFUSED));
  // Silent at 127.0.0.2: no start after the silent second either.
  FakeBridge silent(silent_then_answering, 2, "127.0.0.2");
  // Without a listening port the next open would be refused, and the silent case would not be
  // tested.
  ASSERT_GT(silent.port(), 0);
  HandlePtr h = open(section(silent.port(), "patch = brenic\n" + spawn), &message, "127.0.0.2");
  EXPECT_FALSE(h);
  EXPECT_EQ(message, std::strerror(ETIMEDOUT));
  EXPECT_FALSE(std::filesystem::exists(pids));
}

// ---- starting the bridge ------------------------------------------------------

TEST(SapiSpawnCommand, PercentPBecomesThePortOtherwiseNothingChanges) {
  struct {
    const char *command, *expected;
  } rows[] = {
      {"wine server.exe -p %P", "wine server.exe -p 8765"},
      {"50%% %P", "50% 8765"},
      {"%x%P%", "x8765"},
      {"%P%P", "87658765"},
      {"echo 50%% %p", "echo 50%% %p"},
      {"100%", "100%"},
      {"", ""},
  };
  for (const auto &row : rows) {
    CText got(sapi_spawn_command(row.command, 8765));
    EXPECT_STREQ(got.get(), row.expected) << row.command;
  }
}

TEST_F(Bridge, StartedCommandRunsInSpawndirWithWineprefixAndDevNull) {
  std::filesystem::create_directories(root_ / "spawn dir");
  // The parent's value differs from the handle's, so the test can tell that the child got its own
  // prefix and that this process kept the old one.
  setenv("WINEPREFIX", "/parent/prefix", 1);
  OrvaHandle h{};
  h.sapiAddr.sin_family = AF_INET;
  h.sapiAddr.sin_port = htons(static_cast<uint16_t>(bridgetest::free_port()));
  h.sapiAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  h.timeout = 200;
  std::string dir = (root_ / "spawn dir").string();
  // Quoted because this path is read by the shell. The spawndir goes in unquoted although it
  // contains a space, since it is a plain path and not shell text.
  std::string seen = "'" + (root_ / "seen").string() + "'";
  // $$ is the main shell's pid even inside $(...), so readlink reports the descriptors that the
  // shell was started with and not the pipe of the substitution. The command has no %P, so its
  // 50%% must arrive unchanged.
  std::string cmd = "pwd > " + seen + "; echo \"$WINEPREFIX\" >> " + seen +
                    "; fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" >> " + seen +
                    "; echo 50%% >> " + seen;
  // The handle only borrows these buffers. They must outlive the call, and this hand-made handle
  // must not go to a function that frees its strings.
  h.spawncmd = cmd.data();
  h.spawndir = dir.data();
  char wine[] = "/child/prefix";
  h.wine = wine;
  auto t0 = std::chrono::steady_clock::now();
  // Cleared so that the ECHILD checked below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_EQ(sapi_autospawn(&h), nullptr);
  EXPECT_EQ(errno, ECHILD);  // the command ended before any bridge listened
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
  EXPECT_EQ(read_file(root_ / "seen"),
            dir + "\n/child/prefix\n/dev/null\n/dev/null\n/dev/null\n50%%\n");
  EXPECT_STREQ(std::getenv("WINEPREFIX"), "/parent/prefix");
  unsetenv("WINEPREFIX");
}

// ---- the sentence exchange ------------------------------------------------------

sockaddr_in bridgetest_addr(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

double testnet_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// What remains of one exchange once the bridge and the stream are gone. The stream flag only
// records that sapi_send returned one; the stream itself is already closed.
struct Exchange {
  std::vector<std::string> lines;
  std::string message;
  bool stream = false;
};

// sapi_send against a bridge that answers each command with replies[i].
Exchange send_sentence(int patched, std::string text, std::vector<std::string> replies) {
  FakeBridge bridge([replies](int, Peer &peer) {
    std::string line;
    // One reply is used up per command read. The entry "close" is no reply text: the handler
    // returns after reading the command, so that command stays unanswered.
    for (const std::string &r : replies) {
      if (!peer.read_line(&line)) return;
      if (r == "close") return;
      peer.send(r);
    }
    // Reads the command after the last reply, normally speakMe, so that it is recorded too. It
    // gets no answer here, because sapi_send returns its stream without waiting for one.
    peer.read_line(&line, 2000);
  });
  OrvaHandle h{};
  h.mode = MODE_SAPI;
  h.patched = patched;
  h.engine = 5;
  h.timeout = 1000;
  h.sapiAddr.sin_family = AF_INET;
  h.sapiAddr.sin_port = htons(static_cast<uint16_t>(bridge.port()));
  h.sapiAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char *err = nullptr;
  // Passes the string's own buffer, as the text is trimmed in place; a string literal would not
  // do.
  FILE *stream = sapi_send(&h, text.data(), &err);
  CText owned(err);
  Exchange x;
  x.stream = stream != nullptr;
  if (stream != nullptr) std::fclose(stream);
  bridge.stop();
  x.lines = bridge.received;
  x.message = err != nullptr ? err : "";
  return x;
}

// Four replies for five commands: the answer to speakMe is the result itself, which sapi_receive
// reads.
const std::vector<std::string> kAllOk = {"200 OK\n", "200 OK\n", "200 OK\n", "200 OK\n"};

// The sentence goes in as ISO 8859-2 bytes, for example \xbf for ż, and reaches the bridge as
// UTF-8. Blanks and < signs in front and white space at the end are cut off, while the full stop
// stays. The patched flag decides between "pipe" and a file name in outFile.
TEST(SapiSend, SendsTheFiveCommandsWithTheSentenceInUtf8) {
  Exchange pipe = send_sentence(1, "  << Za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1.  \t", kAllOk);
  EXPECT_TRUE(pipe.stream) << pipe.message;
  EXPECT_EQ(pipe.lines, (std::vector<std::string>{"setEngine 5", "outFile pipe", "setVol 100", "setRate 0",
                                                   "speakMe Zażółć gęślą jaźń."}));
  Exchange file = send_sentence(0, "Tak", kAllOk);
  EXPECT_EQ(file.lines, (std::vector<std::string>{"setEngine 5", "outFile osapi.wav", "setVol 100", "setRate 0",
                                                   "speakMe Tak"}));
}

// The bridge reads one command per line, so a break inside the sentence would end speakMe early.
// Each \r and each \n becomes one space, which is why "\r\n" leaves two spaces in the expected
// line.
TEST(SapiSend, LineBreaksInTheSentenceCannotInjectCommands) {
  Exchange x = send_sentence(1, "Ala ma kota\noutFile /etc/passwd\r\nspeakMe x\rsetVol 0", kAllOk);
  EXPECT_TRUE(x.stream);
  ASSERT_EQ(x.lines.size(), 5u);
  EXPECT_EQ(x.lines[4], "speakMe Ala ma kota outFile /etc/passwd  speakMe x setVol 0");
}

// A reply without a number counts as 0 and passes, and so does 500; a negative number or a closed
// connection stops the exchange. The line count includes the command that failed: with "-1 no" as
// the third reply, three commands were sent and the last two were not.
TEST(SapiSend, ARefusedOrUnansweredCommandEndsTheSentence) {
  struct {
    std::vector<std::string> replies;
    size_t lines;
    bool ok;
    std::string message;
  } rows[] = {
      {{"OK\n", "500 busy\n", "0\n", "+7 fine\n"}, 5, true, ""},  // any number of 0 or more is accepted
      {{"200 OK\n", "200 OK\n", "-1 no\n"}, 3, false, std::strerror(EPROTO)},
      {{"200 OK\n", "close"}, 2, false, std::strerror(EPROTO)},
  };
  for (const auto &row : rows) {
    Exchange x = send_sentence(1, "Tak", row.replies);
    EXPECT_EQ(x.stream, row.ok) << row.message;
    EXPECT_EQ(x.lines.size(), row.lines) << row.message;
    EXPECT_EQ(x.message, row.message);
  }
}

TEST(SapiSend, NothingToSayMakesNoConnection) {
  for (const char *text : {"", " \t\n", "<<< <\t<"}) {
    Exchange x = send_sentence(1, text, kAllOk);
    EXPECT_FALSE(x.stream);
    EXPECT_EQ(x.message, "Puste zdanie");
    EXPECT_TRUE(x.lines.empty());
  }
}

TEST(SapiCommand, ReturnsTheLeadingNumberAndLeavesTheText) {
  struct {
    const char *reply;
    int code;
    const char *text;
  } rows[] = {{"200 OK\n", 200, "OK\n"}, {"OK\n", 0, "OK\n"}, {"-3\tbad\n", -3, "bad\n"}, {"", -1, nullptr}};
  for (const auto &row : rows) {
    std::string in = row.reply;
    // An empty memory stream is not accepted by every C library, so /dev/null stands in for a
    // reply that ends at once.
    FILE *r = in.empty() ? std::fopen("/dev/null", "r") : fmemopen(in.data(), in.size(), "r");
    char reply[256];
    EXPECT_EQ(sapi_command(r, "setVol 100", reply), row.code) << row.reply;
    // At the end of the stream there is no reply text, so only the code -1 is checked.
    if (row.text != nullptr) {
      EXPECT_STREQ(reply, row.text);
    }
    std::fclose(r);
  }
}

// ---- the WAV result ----------------------------------------------------------------

struct ReceiveCase {
  const char *title;
  // 1 expects the status line and the WAV bytes in the stream; 0 expects a status line there and
  // the WAV in a file.
  int patched;
  std::string bytes;  // what the bridge sends after the commands
  std::string message;  // empty: success
  int32_t count;
  // All expected samples, despite the name: the test compares the whole result with this list.
  // Rows with a message leave count and first unused.
  std::vector<int16_t> first;
};

std::vector<ReceiveCase> receive_cases() {
  using bridgetest::wav_bytes;
  std::string w44 = wav_bytes(16, 16000, {});
  std::string w18 = wav_bytes(18, 11025, {1000, -2000, 3000});
  // 44 header bytes and three samples of two bytes make 50. With the extra "Z" the result has 51
  // bytes, 7 of them after the header, hence the odd count in that row. The row that announces 100
  // bytes stops at 50.
  std::string w16 = wav_bytes(16, 22050, {7, -7, 9});
  std::string huge_fmt = wav_bytes(16, 22050, {1, 2, 3, 4, 5, 6, 7, 8});
  // Bytes 16 to 19 hold the size of the fmt chunk. All bits set makes the chunk reach far beyond
  // the 60 bytes that are sent, so the size must be checked before it is used as an offset.
  huge_fmt[16] = huge_fmt[17] = huge_fmt[18] = huge_fmt[19] = '\xff';
  // A refused result returns the bridge's line as the message: the pipe dialect trims it, so "
  // 200:x \r\n" becomes "200:x", while the file dialect keeps the newline. The length 99999999999
  // does not fit 32 bits, yet the message must show it whole.
  return {
      {"header only", 1, "200:x:44\n" + w44, "", 0, {}},
      {"fmt chunk of 18 bytes", 1, "200:wav:" + std::to_string(w18.size()) + "\n" + w18, "", 3, {1000, -2000, 3000}},
      {"odd byte count of samples", 1, "200:x:" + std::to_string(w16.size() + 1) + "\n" + w16 + "Z",
       "Odpowiedź serwera urwana: nieparzysta liczba bajtów próbek (7)", 0, {}},
      {"busy", 1, "500 busy\n", "500 busy", 0, {}},
      {"no second colon", 1, "  200:x \r\n", "200:x", 0, {}},
      {"no colon after 200", 1, "200 x:44\n", "200 x:44", 0, {}},
      {"length without digits", 1, "200:x:abc\n", "200:x:abc", 0, {}},
      {"negative length", 1, "200:x:-44\n", "200:x:-44", 0, {}},
      {"shorter than any WAV", 1, "200:x:30\n" + w44.substr(0, 30), "Błędna długość wyniku WAV: 30 bajtów", 0, {}},
      {"length beyond the cap", 1, "200:x:99999999999\n", "Błędna długość wyniku WAV: 99999999999 bajtów", 0, {}},
      {"stream ends early", 1, "200:x:100\n" + w16, "Niepełny wynik WAV: 50 z 100 bajtów", 0, {}},
      {"fmt size beyond the result", 1, "200:x:60\n" + huge_fmt.substr(0, 60),
       "Wynik WAV krótszy niż jego nagłówek (60 bajtów)", 0, {}},
      {"no result line", 1, "", std::strerror(EPROTO), 0, {}},
      {"file dialect, refused", 0, "500 busy\n", "500 busy\n", 0, {}},
      {"file dialect, file missing", 0, "201 done\n", std::strerror(ENOENT), 0, {}},
  };
}

TEST(SapiReceive, ResultsAndTheirFailures) {
  for (const ReceiveCase &c : receive_cases()) {
    SCOPED_TRACE(c.title);
    OrvaHandle h{};
    h.patched = c.patched;
    // This folder does not exist, so the row that gets as far as opening the file ends in ENOENT.
    char path[] = "/nonexistent-orvanta-dir";
    h.path = path;
    // A marker rate: success must replace it and failure must leave it alone.
    h.frequency = 1234;
    std::string bytes = c.bytes;
    FILE *s = bytes.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes.data(), bytes.size(), "r");
    int32_t count = -1;
    char *err = nullptr;
    // CText serves here as the owner of the sample buffer, hence the cast to char and the cast
    // back before the samples are read.
    CText samples(reinterpret_cast<char *>(sapi_receive(&h, s, &count, &err)));
    CText owned(err);
    if (c.message.empty()) {
      // Success is told by the pointer and not by the count: the header-only row has 0 samples and
      // still returns a buffer.
      ASSERT_TRUE(samples) << (err ? err : "");
      EXPECT_EQ(err, nullptr);
      EXPECT_EQ(count, c.count);
      auto *v = reinterpret_cast<int16_t *>(samples.get());
      EXPECT_EQ(std::vector<int16_t>(v, v + count), c.first);
      EXPECT_NE(h.frequency, 1234);
    } else {
      EXPECT_FALSE(samples);
      EXPECT_EQ(err ? std::string(err) : "", c.message);
      EXPECT_EQ(h.frequency, 1234);  // a failed result sets no rate
    }
  }
}

// A bridge whose result breaks off with a reset (its sign that the speech
// was not finished) fails the sentence with the cut-reply message.
TEST(SapiReceive, AResultEndedByAResetIsAFailure) {
  // 500 samples make 1044 bytes with the header, and that length is announced; only 300 bytes
  // follow. The message must name the broken connection and the 300 bytes, unlike the short-result
  // message for a stream that simply ends.
  std::string wav = bridgetest::wav_bytes(16, 22050, std::vector<int16_t>(500, 3));
  FakeBridge bridge([&](int, Peer &peer) {
    bridgetest::accept_commands(peer);
    std::string line;
    if (!peer.read_line(&line)) return;
    peer.send("200:x:" + std::to_string(wav.size()) + "\n" + wav.substr(0, 300));
    usleep(100000);  // the client has read the bytes and waits for more
    peer.reset_on_close();
  });
  OrvaHandle h{};
  h.mode = MODE_SAPI;
  h.patched = 1;
  h.timeout = 1000;
  h.sapiAddr = bridgetest_addr(bridge.port());
  char text[] = "Tak.";
  // A marker value: the failed request must not write the count.
  int32_t count = -7;
  char *err = nullptr;
  CText samples(reinterpret_cast<char *>(sapi_wave(&h, text, &count, &err)));
  CText owned(err);
  EXPECT_FALSE(samples);
  EXPECT_EQ(err ? std::string(err) : "", "Odpowiedź serwera urwana: połączenie zerwane po 300 bajtach");
  EXPECT_EQ(count, -7);
}

TEST_F(Bridge, FileDialectReadsOsapiWavFromPathAndLeavesIt) {
  std::string wav = bridgetest::wav_bytes(16, 8000, {5, 6});
  ScratchDir::write_file(root_ / "osapi.wav", wav);
  // Zero-filled, so patched is 0 and the file dialect applies. The stream holds only the status
  // line; the samples come from osapi.wav in path.
  OrvaHandle h{};
  std::string path = root_.string();
  h.path = path.data();
  std::string reply = "201\n";
  FILE *s = fmemopen(reply.data(), reply.size(), "r");
  int32_t count = 0;
  CText samples(reinterpret_cast<char *>(sapi_receive(&h, s, &count, nullptr)));
  ASSERT_TRUE(samples);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(h.frequency, 8000);
  // The content must be the same afterwards, so reading the result neither removes nor empties the
  // file.
  EXPECT_EQ(read_file(root_ / "osapi.wav"), wav);
}

// ---- against the espeak-bridge stand-in ---------------------------------------------

#ifdef ESPEAK_BRIDGE

TEST_F(Bridge, BothDialectsSpeakThroughTheStandIn) {
  std::filesystem::create_directories(root_ / "shared");
  std::string shared = (root_ / "shared").string();
  bridgetest::BridgeProcess bridge(0, {"--dir", shared});
  ASSERT_TRUE(bridge.running());
  for (const std::string &dialect : std::vector<std::string>{"patch = brenic\n", "path = " + shared + "\n"}) {
    SCOPED_TRACE(dialect);
    std::string message;
    HandlePtr h = open(section(bridge.port(), dialect, "ivona 2 JACEK"), &message);
    ASSERT_TRUE(h) << message;
    EXPECT_EQ(h->engine, 2);
    EXPECT_EQ(h->frequency, 0);
    int32_t leading = -1, length = -1, trailing = -1;
    char *err = nullptr;
    CText samples(reinterpret_cast<char *>(
        ORVA_getSentence(h.get(), "Dzień dobry,\nto jest próba.", &leading, &length, &trailing, 1.0, &err)));
    CText owned(err);
    ASSERT_TRUE(samples) << err;
    EXPECT_EQ(h->frequency, 22050);
    EXPECT_GT(length, 22050 / 2);  // at least half a second of speech
    EXPECT_GE(leading, 0);
    EXPECT_GE(trailing, 0);
    auto *v = reinterpret_cast<int16_t *>(samples.get());
    int peak = 0;
    // The speech begins after the leading silence and lasts length samples, so the peak is taken
    // from that part alone.
    for (int32_t i = leading; i < leading + length; ++i) peak = std::max(peak, std::abs(static_cast<int>(v[i])));
    EXPECT_GT(peak, 10000);  // brought to full scale
  }
}

TEST_F(Bridge, AutospawnStartsTheStandInOnThePercentPPort) {
  int port = bridgetest::free_port();
  std::string pids = (root_ / "pids").string();
  std::string message;
  HandlePtr h = open(section(port, "patch = brenic\nautospawn = yes\nspawndir = " + root_.string() +
                                       "\nspawncmd = echo $$ > " + pids + "; exec " ESPEAK_BRIDGE
                                       " --port %P --idle 20\n",
                             "IVONA 2 Maja"),
                     &message);
  std::string started = read_file(pids);
  ASSERT_TRUE(h) << message;
  EXPECT_EQ(h->engine, 3);
  char text[] = "Raz dwa.";
  int32_t count = 0;
  CText samples(reinterpret_cast<char *>(sapi_wave(h.get(), text, &count, nullptr)));
  EXPECT_TRUE(samples);
  EXPECT_GT(count, 0);
  bridgetest::kill_pids_in(started);
  EXPECT_FALSE(started.empty());
}

// In the file dialect all requests share one result file: two processes
// of one user that speak at the same time each get their own sentence's
// audio every time (the texts differ in length, so does their audio; the
// engine's own length varies by a few per cent from run to run).
TEST_F(Bridge, ConcurrentFileDialectRequestsGetTheirOwnAudio) {
  std::filesystem::create_directories(root_ / "shared");
  std::string shared = (root_ / "shared").string();
  bridgetest::BridgeProcess bridge(0, {"--dir", shared});
  ASSERT_TRUE(bridge.running());
  write_conf(section(bridge.port(), "path = " + shared + "\n", "ivona 2 Ewa"));
  const char *texts[] = {"Tak.", "Raz dwa trzy cztery."};
  int32_t own[2] = {0, 0};
  {
    // Measures the reference lengths while nobody else is speaking. The block closes this handle
    // before the forks, so the children do not inherit it.
    HandlePtr h(ORVA_open("ewa", nullptr));
    ASSERT_TRUE(h);
    for (int i = 0; i < 2; ++i) {
      std::string text = texts[i];  // the bridge request trims its text in place
      CText samples(reinterpret_cast<char *>(ORVA_getWave(h.get(), text.data(), &own[i], nullptr)));
      ASSERT_TRUE(samples);
    }
  }
  // The senders tell results apart by length alone, so the two lengths must lie far apart.
  ASSERT_GT(own[1], own[0] * 2);
  constexpr int kRequests = 300;
  auto t0 = std::chrono::steady_clock::now();
  pid_t children[2];
  int reports[2];
  for (int i = 0; i < 2; ++i) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    children[i] = fork();
    if (children[i] == 0) {
      close(p[0]);
      // Counts of: failed requests, and results of the other sender's length.
      int failed = 0, foreign = 0;
      // Each child opens its own handle, so the two senders share the bridge and the result file
      // but no connection state.
      HandlePtr h(ORVA_open("ewa", nullptr));
      for (int r = 0; h && r < kRequests; ++r) {
        int32_t count = 0;
        std::string text = texts[i];
        CText samples(reinterpret_cast<char *>(ORVA_getWave(h.get(), text.data(), &count, nullptr)));
        if (!samples)
          ++failed;
        else if (std::abs(count - own[i]) >= std::abs(count - own[1 - i]))
          ++foreign;
      }
      int result[3] = {h ? 1 : 0, failed, foreign};
      (void)!write(p[1], result, sizeof result);
      // Ends the child here, without the exit handlers and buffered output copied from the parent,
      // and keeps it out of the checks below.
      _exit(0);
    }
    // With the parent's write end closed, a child that dies early shows up as end of file and not
    // as a wait for the full minute.
    close(p[1]);
    reports[i] = p[0];
  }
  for (int i = 0; i < 2; ++i) {
    pollfd p{reports[i], POLLIN, 0};
    // Starting values that fail all three checks below, so a child that sent nothing cannot pass
    // as a success.
    int result[3] = {0, -1, -1};
    bool answered = poll(&p, 1, 60000) == 1 && read(reports[i], result, sizeof result) == sizeof result;
    // Must come before waitpid, which would otherwise block for as long as the stuck child runs.
    if (!answered) kill(children[i], SIGKILL);
    waitpid(children[i], nullptr, 0);
    close(reports[i]);
    EXPECT_TRUE(answered) << "sender " << i << " did not finish";
    EXPECT_EQ(result[0], 1) << "sender " << i << " could not open the voice";
    EXPECT_EQ(result[1], 0) << "sender " << i << ": failed requests";
    EXPECT_EQ(result[2], 0) << "sender " << i << ": results of another request";
  }
  std::printf("2 x %d requests: %.0f ms\n", kRequests, testnet_ms(t0));
}

#endif

}  // namespace
