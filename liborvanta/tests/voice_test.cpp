// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a voice: the section search, every native-setup message and clamp,
// and the address routine.  No server listens anywhere: an open never connects.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "conf.h"
#include "native.h"
#include "orvanta.h"
#include "owned.h"
#include "private_net.h"
#include "scratch_dir.h"

using namespace orvanta;

namespace {

std::string address_of(const sockaddr_in &a) {
  char buf[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
  return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

// Each call of open() writes the configuration afresh, so one test can run a whole table of cases
// in turn without a case seeing the keys of the one before.
class OpenVoice : public ScratchDir {
 protected:
  // Opens name from a file holding text; the message, if any, goes to *message.
  HandlePtr open(const std::string &text, const char *name, const char *host, int port,
                 std::string *message) {
    write_conf(text);
    char *err = nullptr;
    HandlePtr h(ORVA_openNetwork(name, host, port, &err));
    // Takes over the message text and must live past the copy into *message on the next line,
    // which still reads through err.
    CText owned(err);
    *message = err ? err : "";
    // err started as null, so a non-null value here means the library stored a message although it
    // also returned a handle. Each successful open made through this helper checks that.
    if (h) {
      EXPECT_EQ(err, nullptr) << "a message was stored on success";
    }
    return h;
  }
};

// ---- failures: the first failing step decides the message -------------------------

struct FailCase {
  const char *title;
  const char *file;
  // Often spelled in another case than the section in the file, which shows both that the search
  // ignores case and whose spelling the message quotes.
  const char *name;
  // nullptr leaves the host key, or the default address, in charge.
  const char *host;
  // 0 leaves the port key, or the default 9123, in charge.
  int port;
  // Compared as a whole, so the wording, spacing and quoted values must agree exactly.
  const char *message;
};

// Many rows hold two faults at once, and the expected message shows which step runs first: syntax,
// section, mode, frequency or readtimeout, address, sex, respawn and its paths. With [Ewa] in the
// file and "EWA" from the caller, the missing-mode message quotes [EWA], while the
// missing-frequency message quotes [Ewa]. Messages up to the mode step use the caller's spelling
// and later ones the section's. A new check in the native setup needs a row that fixes its place
// in this order.
const FailCase kFailures[] = {
    {"syntax error after the section", "[ewa]\nmode = native\nfrequency = 8000\nbroken\n", "ewa", nullptr, 0,
     "Syntax error w linii 4"},
    {"repeated name", "[Ewa]\nmode = native\n[EWA]\n", "Ewa", nullptr, 0, "Powtórzona nazwa w linii 3"},
    {"no such section", "[ewa]\nmode = native\n", "Jacek", nullptr, 0, "Brak sekcji [Jacek] w konfiguracji"},
    {"no mode, caller's name", "[Ewa]\nfrequency = 8000\n", "EWA", nullptr, 0, "Brak parametru 'mode' w sekcji [EWA]"},
    {"unknown mode, caller's name", "[Ewa]\nmode = Festival\n", "eWa", nullptr, 0,
     "Nieznany tryb 'Festival' w sekcji [eWa]"},
    {"mode is not a prefix match", "[Ewa]\nmode = nat\n", "ewa", nullptr, 0, "Nieznany tryb 'nat' w sekcji [ewa]"},
    {"no frequency, section's name", "[Ewa]\nmode = native\n", "EWA", nullptr, 0,
     "Brak parametru 'frequency' w sekcji [Ewa]"},
    {"frequency that is no rate, before the address",
     "[Ewa]\nmode = native\nfrequency = abc\nhost = nonexistent.invalid\n", "ewa", nullptr, 0,
     "Błędna wartość 'abc' parametru 'frequency' w sekcji [Ewa], dopuszczalna jest liczba całkowita 8000..96000"},
    {"readtimeout that is no number, before the address",
     "[Ewa]\nmode = native\nfrequency = 8000\nreadtimeout = 2s\nhost = nonexistent.invalid\n", "ewa", nullptr, 0,
     "Błędna wartość '2s' parametru 'readtimeout' w sekcji [Ewa], dopuszczalna jest liczba milisekund"},
    {"frequency before the address", "[Ewa]\nmode = native\nhost = nonexistent.invalid\nsex = x\n", "ewa",
     nullptr, 0, "Brak parametru 'frequency' w sekcji [Ewa]"},
    {"unresolvable host key", "[Ewa]\nmode = native\nfrequency = 8000\nhost = nonexistent.invalid\nport = 9200\n",
     "ewa", nullptr, 0, "Błędny adres nonexistent.invalid:9200 w sekcji [Ewa]"},
    {"unresolvable host argument over a good key, port argument",
     "[Ewa]\nmode = native\nfrequency = 8000\nhost = 127.0.0.1\nport = 9200\n", "ewa", "nonexistent.invalid", 7000,
     "Błędny adres nonexistent.invalid:7000 w sekcji [Ewa]"},
    {"address before sex", "[Ewa]\nmode = native\nfrequency = 8000\nhost = nonexistent.invalid\nsex = x\n", "ewa",
     nullptr, 0, "Błędny adres nonexistent.invalid:9123 w sekcji [Ewa]"},
    {"sex x", "[Ewa]\nmode = native\nfrequency = 8000\nsex = x\n", "ewa", nullptr, 0,
     "Błędna wartość 'x' parametru 'sex' w sekcji[Ewa], dopuszczalne są 'male' lub 'female'"},
    {"sex empty", "[Ewa]\nmode = native\nfrequency = 8000\nsex = ''\n", "ewa", nullptr, 0,
     "Błędna wartość '' parametru 'sex' w sekcji[Ewa], dopuszczalne są 'male' lub 'female'"},
    {"sex longer than the word", "[Ewa]\nmode = native\nfrequency = 8000\nsex = males\n", "ewa", nullptr, 0,
     "Błędna wartość 'males' parametru 'sex' w sekcji[Ewa], dopuszczalne są 'male' lub 'female'"},
    {"sex before respawn", "[Ewa]\nmode = native\nfrequency = 8000\nsex = x\nrespawn = maybe\n", "ewa", nullptr, 0,
     "Błędna wartość 'x' parametru 'sex' w sekcji[Ewa], dopuszczalne są 'male' lub 'female'"},
    {"respawn maybe", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = maybe\n", "ewa", nullptr, 0,
     "Błędna wartość 'maybe' parametru 'respawn' w sekcji [Ewa]"},
    {"respawn 1", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = 1\n", "ewa", nullptr, 0,
     "Błędna wartość '1' parametru 'respawn' w sekcji [Ewa]"},
    {"respawn without ivonacl", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = yes\nvoice = /v\n", "ewa", nullptr,
     0, "Brak parametru 'ivonacl' w sekcji [Ewa]"},
    {"relative ivonacl", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = yes\nivonacl = bin/cl\n", "ewa", nullptr,
     0, "Ścieżka podana w 'ivonacl' nie jest absolutna w sekcji [Ewa]"},
    {"respawn without voice", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = yes\nivonacl = /bin/cl\n", "ewa",
     nullptr, 0, "Brak parametru 'voice' w sekcji [Ewa]"},
    {"relative voice", "[Ewa]\nmode = native\nfrequency = 8000\nrespawn = yes\nivonacl = ~/cl\nvoice = ~v\n", "ewa",
     nullptr, 0, "Ścieżka podana w 'voice' nie jest absolutna w sekcji [Ewa]"},
};

// The unresolvable names are looked up inside a network namespace, where
// the lookup cannot leave the machine.
TEST_F(OpenVoice, FailureMessages) {
  ORVANTA_PRIVATE_NETWORK();
  for (const FailCase &c : kFailures) {
    std::string message;
    HandlePtr h = open(c.file, c.name, c.host, c.port, &message);
    EXPECT_EQ(h, nullptr) << c.title;
    EXPECT_EQ(message, c.message) << c.title;
    // Without an out-parameter the open fails the same way and stores nothing.
    EXPECT_EQ(ORVA_openNetwork(c.name, c.host, c.port, nullptr), nullptr) << c.title;
  }
}

// This test writes no configuration file, so the search in the current directory comes up empty as
// well. The message is then the system's text for ENOENT and not one of the Polish messages from
// the table above.
TEST_F(OpenVoice, NoFileAnywhereGivesTheSystemText) {
  unsetenv("HOME");  // no per-user file and no bootstrap
  char *err = nullptr;
  EXPECT_EQ(ORVA_open("ewa", &err), nullptr);
  CText owned(err);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, std::strerror(ENOENT));
}

// The section is [home] and the caller asks for "HOME", so the case-blind search holds for the
// per-user file too.
TEST_F(OpenVoice, TheHomeFileIsUsedWhenTheCurrentDirectoryHasNone) {
  write_file(home_ / ".orvanta.cfg", "[home]\nmode = native\nfrequency = 8000\n");
  char *err = nullptr;
  HandlePtr h(ORVA_open("HOME", &err));
  CText owned(err);
  ASSERT_NE(h, nullptr) << (err ? err : "");
  EXPECT_EQ(h->frequency, 8000);
  // The current directory's file wins, even without the section.
  write_conf("[here]\nmode = native\nfrequency = 8000\n");
  // The home file still has [home] at this point, yet the open fails: the two files are not
  // merged, and a missing section does not send the search on to the second file.
  EXPECT_EQ(ORVA_open("home", nullptr), nullptr);
}

TEST_F(OpenVoice, BridgeModeIsMatchedWithoutRegardToCase) {
  // A closed port and the shortest budget keep this quick whatever the
  // bridge setup does with it.
  std::string message;
  // Either outcome of the open is accepted, since the test is only about the mode being
  // recognised. A handle must carry MODE_SAPI, and a failure must have some other cause than an
  // unknown mode.
  HandlePtr h = open("[Ewa]\nmode = OpenSAPI.Rockbox\nvoice = x\nport = 1\ntimeout = 200\n", "ewa", nullptr, 0,
                     &message);
  if (h) {
    EXPECT_EQ(h->mode, MODE_SAPI);
  }
  // On success the message is empty, find() gives npos, and the check holds without a branch.
  EXPECT_EQ(message.find("Nieznany tryb"), std::string::npos) << message;
}

// ---- successes: the values and clamps of the native setup ------------------------

struct Expect {
  // This is the frequency that NativeSettings writes into each section, not a default of the
  // library.
  int frequency = 22050;
  int timeout = 1000;
  std::string address = "127.0.0.1:9123";
  int port = 9123;
  // 0 for male, which is also the result when the key is absent, and 1 for female.
  int sex = 0;
  int respawn = 0;
  double silmpx = 1.0;
  const char *ivonacl = nullptr;  // "~" stands for HOME
  const char *voice = nullptr;
};

struct OkCase {
  const char *title;
  std::string keys;  // added to a minimal native section [ewa]
  const char *host;
  int port;
  Expect expect;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Expect with(void (*edit)(Expect &)) {
  Expect e;
  edit(e);
  return e;
}

// The timeout is held to 200..5000 and never fails the open: 50 becomes 200, 99999 becomes 5000,
// "soon" has no digits and ends at 200, and "3000ms" is read as 3000 with the rest ignored. Host
// and port arguments win over their keys, each independently of the other. With respawn off, the
// relative ivonacl path is accepted and not stored, because the path checks belong to respawn
// alone.
const OkCase kOpens[] = {
    {"defaults", "", nullptr, 0, {}},
    {"timeout 50 is raised", "timeout = 50\n", nullptr, 0, with([](Expect &e) { e.timeout = 200; })},
    {"timeout 99999 is lowered", "timeout = 99999\n", nullptr, 0, with([](Expect &e) { e.timeout = 5000; })},
    {"timeout without digits", "timeout = soon\n", nullptr, 0, with([](Expect &e) { e.timeout = 200; })},
    {"timeout too large for an int", "timeout = 99999999999999\n", nullptr, 0,
     with([](Expect &e) { e.timeout = 5000; })},
    {"timeout in range", "timeout = 3000ms\n", nullptr, 0, with([](Expect &e) { e.timeout = 3000; })},
    {"port key", "port = 9200\n", nullptr, 0, with([](Expect &e) { e.port = 9200; e.address = "127.0.0.1:9200"; })},
    {"port argument overrides the key", "port = 9200\n", nullptr, 7000,
     with([](Expect &e) { e.port = 7000; e.address = "127.0.0.1:7000"; })},
    {"host key", "host = 10.1.2.3\n", nullptr, 0, with([](Expect &e) { e.address = "10.1.2.3:9123"; })},
    {"host argument overrides the key", "host = 10.1.2.3\n", "127.0.0.2", 0,
     with([](Expect &e) { e.address = "127.0.0.2:9123"; })},
    {"host name", "host = localhost\n", nullptr, 0, {}},
    {"sex F", "sex = F\n", nullptr, 0, with([](Expect &e) { e.sex = 1; })},
    {"sex Fem", "sex = Fem\n", nullptr, 0, with([](Expect &e) { e.sex = 1; })},
    {"sex MA", "sex = MA\n", nullptr, 0, {}},
    {"sex male", "sex = male\n", nullptr, 0, {}},
    {"silmpx", "silmpx = 2.5\n", nullptr, 0, with([](Expect &e) { e.silmpx = 2.5; })},
    {"respawn no ignores the paths", "respawn = no\nivonacl = rel\n", nullptr, 0, {}},
    {"respawn with paths", "respawn = TRUE\nivonacl = ~/bin/cl\nvoice = /v/ewa.dat\n", nullptr, 0,
     with([](Expect &e) { e.respawn = 1; e.ivonacl = "~/bin/cl"; e.voice = "/v/ewa.dat"; })},
};

TEST_F(OpenVoice, NativeSettings) {
  for (const OkCase &c : kOpens) {
    std::string message;
    // The upper-case mode and caller's name make each row repeat the case-blind matching. The
    // row's keys come last and so land in the same section.
    HandlePtr h = open("[ewa]\nmode = NATIVE\nfrequency = 22050\n" + c.keys, "EWA", c.host, c.port, &message);
    // Has to stop the test, as the checks below read through the handle.
    ASSERT_NE(h, nullptr) << c.title << ": " << message;
    const Expect &e = c.expect;
    EXPECT_EQ(h->mode, MODE_NATIVE) << c.title;
    EXPECT_EQ(h->frequency, e.frequency) << c.title;
    EXPECT_EQ(h->timeout, e.timeout) << c.title;
    EXPECT_EQ(h->nativePort, e.port) << c.title;
    EXPECT_EQ(h->nativeAddr.sin_family, AF_INET) << c.title;
    EXPECT_EQ(address_of(h->nativeAddr), e.address) << c.title;
    EXPECT_EQ(h->sex, e.sex) << c.title;
    EXPECT_EQ(h->respawn, e.respawn) << c.title;
    EXPECT_DOUBLE_EQ(h->silmpx, e.silmpx) << c.title;
    // Replaces a leading "~" with the scratch home directory, so "~/bin/cl" becomes that directory
    // followed by "/bin/cl"; other paths are compared as they stand.
    auto expanded = [this](const char *s) { return s[0] == '~' ? home_.string() + (s + 1) : std::string(s); };
    if (e.ivonacl) {
      // Stops here on null, before the string comparison would read through the pointer.
      ASSERT_NE(h->ivonacl, nullptr) << c.title;
      EXPECT_EQ(h->ivonacl, expanded(e.ivonacl)) << c.title;
    } else {
      EXPECT_EQ(h->ivonacl, nullptr) << c.title;
    }
    if (e.voice) {
      ASSERT_NE(h->voice, nullptr) << c.title;
      EXPECT_EQ(h->voice, expanded(e.voice)) << c.title;
    } else {
      EXPECT_EQ(h->voice, nullptr) << c.title;
    }
    // Opening only records the paths: the row with respawn on is held to a pid of 0 as well.
    EXPECT_EQ(h->pid, 0) << c.title;
    ASSERT_NE(h->conf, nullptr);
    ASSERT_NE(h->section, nullptr);
    // The section keeps the spelling of the file, although the caller asked for "EWA".
    EXPECT_STREQ(h->section->name, "ewa") << c.title;
    // The bridge group stays zero.
    EXPECT_EQ(h->sapiPort, 0);
    EXPECT_EQ(h->sapiAddr.sin_family, 0);
    EXPECT_EQ(h->path, nullptr);
    EXPECT_EQ(h->spawncmd, nullptr);
  }
}

// A rate is a whole number of hertz that a player can take, as a bridge
// result's must be; anything else fails the open and names the value.
TEST_F(OpenVoice, FrequencyIsAWholeNumberFrom8000To96000) {
  // 7999 and 8000, and 96000 and 96001, sit on either side of the two limits. "11025Hz", "22050.5"
  // and "+22050" show that the whole text must be digits, unlike timeout, which ignores what
  // follows the number. The twenty nines exceed 64 bits and must be refused, not wrapped or
  // clamped into range.
  const struct {
    const char *value;
    int frequency;  // 0: the open fails
  } rows[] = {{"16000", 16000}, {"8000", 8000}, {"96000", 96000}, {"7999", 0},  {"96001", 0},
              {"11025Hz", 0},   {"fast", 0},    {"0", 0},         {"-22050", 0}, {"22050.5", 0},
              {"+22050", 0},    {"99999999999999999999", 0}};
  for (const auto &r : rows) {
    std::string message;
    HandlePtr h = open(std::string("[ewa]\nmode = native\nfrequency = ") + r.value + "\n", "ewa", nullptr, 0,
                       &message);
    if (r.frequency != 0) {
      ASSERT_NE(h, nullptr) << r.value << ": " << message;
      EXPECT_EQ(h->frequency, r.frequency) << r.value;
    } else {
      EXPECT_EQ(h, nullptr) << r.value;
      // The value is quoted as written in the file, with its sign or unit, and not as a parsed
      // number.
      EXPECT_EQ(message, std::string("Błędna wartość '") + r.value +
                             "' parametru 'frequency' w sekcji [ewa], dopuszczalna jest liczba całkowita 8000..96000");
    }
  }
}

TEST_F(OpenVoice, OpensTheNamedSectionAmongOthers) {
  std::string message;
  // The two sections differ in frequency, so reading 8000 proves that the keys come from the
  // matched section and not from the last one in the file.
  HandlePtr h = open("[jacek]\nmode = native\nfrequency = 8000\n[ewa]\nmode = native\nfrequency = 16000\n", "Jacek",
                     nullptr, 0, &message);
  ASSERT_NE(h, nullptr) << message;
  EXPECT_EQ(h->frequency, 8000);
  EXPECT_STREQ(h->section->name, "jacek");
}

TEST_F(OpenVoice, TheHandleKeepsItsModelAfterTheFileChanges) {
  std::string message;
  HandlePtr h = open("[ewa]\nmode = native\nfrequency = 8000\nx = kept\n", "ewa", nullptr, 0, &message);
  ASSERT_NE(h, nullptr) << message;
  write_conf("broken\n");
  // The key x means nothing to the native setup; it neither fails the open nor gets lost, and it
  // can still be read after the file has been replaced.
  EXPECT_STREQ(conf_get(h->section, "x"), "kept");
  // A fresh open fails, which confirms that the broken file is in place and that the handle above
  // does not depend on it.
  EXPECT_EQ(ORVA_open("ewa", nullptr), nullptr);
}

// ---- the helpers ------------------------------------------------------------------

TEST(PrefixOf, Table) {
  const struct {
    const char *value, *word;
    int expected;
  } rows[] = {
      {"m", "male", 1},     {"MA", "male", 1},    {"male", "male", 1},   {"MALE", "male", 1},
      {"f", "female", 1},   {"Fem", "female", 1}, {"", "male", 0},       {"x", "male", 0},
      {"males", "male", 0}, {"f", "male", 0},     {"fe male", "female", 0},
  };
  for (const auto &r : rows) EXPECT_EQ(prefix_of(r.value, r.word), r.expected) << r.value << " / " << r.word;
}

}  // namespace

// A caller's cleanup path may close a handle whose open failed.
TEST(Close, NullHandleIsIgnored) {
  // There is nothing to compare; the test passes when the call returns without crashing.
  ORVA_close(nullptr);
  SUCCEED();
}
