// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A host program may run in any locale: numbers in the configuration are read
// with a full stop, and names are folded as ASCII, whatever it has set.  The
// locales are compiled into a private folder (LOCPATH), since the machine
// need not have them installed.
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "owned.h"
#include "private_net.h"
#include "scratch_dir.h"

namespace {

// Compiles the locale into a folder of its own and switches the whole
// process to it; the "C" locale comes back when this goes away.
class HostLocale {
 public:
  explicit HostLocale(const std::string &name) {
    char pattern[] = "/tmp/orvanta-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    std::string input = name.substr(0, name.find('.'));
    std::string cmd = "localedef -i " + input + " -f UTF-8 '" + dir_ + "/" + name + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    setenv("LOCPATH", dir_.c_str(), 1);
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~HostLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool active() const { return active_; }

 private:
  std::string dir_;
  bool active_ = false;
};

class Locale : public ScratchDir {};

TEST_F(Locale, SilmpxIsReadWithAFullStopInAPolishHost) {
  HostLocale pl("pl_PL.UTF-8");
  if (!pl.active()) GTEST_SKIP() << "localedef cannot make pl_PL.UTF-8 here (package locales)";
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the host's locale takes a decimal comma";
  write_conf("[ewa]\nmode = native\nfrequency = 22050\nsilmpx = 1.5\n");
  HandlePtr h(ORVA_open("ewa", nullptr));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->silmpx, 1.5);
}

class LocaleOn8765 : public ScratchDir {};

// In a Turkish locale "I" and "i" are not each other's case: the vendor
// IVONA is still accepted, and IRINA is listed as Irina.
TEST_F(LocaleOn8765, BootstrapAndListingFoldAsAscii) {
  ORVANTA_PRIVATE_NETWORK();
  HostLocale tr("tr_TR.UTF-8");
  if (!tr.active()) GTEST_SKIP() << "localedef cannot make tr_TR.UTF-8 here (package locales)";
  bridgetest::FakeBridge bridge(
      [](int, bridgetest::Peer &peer) {
        std::string line;
        if (peer.read_line(&line)) peer.send("297:S:1:IVONA 2 IRINA:F:415:IVONA Software\n200 OK\n");
      },
      1, "127.0.0.1", 8765);
  ASSERT_EQ(bridge.port(), 8765);
  EXPECT_EQ(listed_voices(), std::vector<std::string>{"Irina"});
}

}  // namespace
