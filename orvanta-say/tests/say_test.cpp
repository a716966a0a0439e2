// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// orvanta-say speaking its command line: one sentence, the options, SoX.
#include "say_fixture.h"

using namespace saytest;

namespace {

TEST_F(SayTest, WordsReachTheEngineAsOneIsoLineAndOverridesApply) {
  FakeEngine engine(tone_with_silence(16000));
  // The configured address is wrong on purpose: -H and -P must replace it.
  native_voice("ewa", 1, "127.0.0.9");
  Result r = say({"-H", "127.0.0.1", "-P", std::to_string(engine.port()), "-o", "out.wav", "Dzień", "dobry"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(engine.line(), "Dzie\xF1 dobry\n");
  WavInfo w;
  ASSERT_TRUE(read_wav(cwd_ / "out.wav", w));
  EXPECT_EQ(w.rate, 16000);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  // The located speech is written, widened to whole sounds: the second of
  // tone (and less than a block beside it), sample for sample what the
  // library gives with its edges widened.
  EXPECT_GE(w.samples.size(), 16000u);
  EXPECT_LT(w.samples.size(), 16256u);
  // The test runs in the program's working directory, with its orvanta.cfg.
  char *error = nullptr;
  OrvaHandle *h = ORVA_openNetwork("ewa", "127.0.0.1", engine.port(), &error);
  ASSERT_NE(h, nullptr) << (error ? error : "");
  int32_t lead = 0, len = 0, trail = 0;
  int16_t *s = ORVA_getSentence(h, "Dzień dobry", &lead, &len, &trail, 1.0, &error);
  ASSERT_NE(s, nullptr) << (error ? error : "");
  EXPECT_GT(lead, 0);
  EXPECT_GT(trail, 0);
  std::free(s);
  const std::string kept = kept_sound(h, "Dzień dobry");
  ASSERT_EQ(w.samples.size() * 2, kept.size());
  EXPECT_EQ(0, std::memcmp(w.samples.data(), kept.data(), kept.size()));
  ORVA_close(h);
}

TEST_F(SayTest, NoWordsSpeakTheDefaultSentence) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  Result r = say({"-o", "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(engine.line(), "Test testowy\n");
}

TEST_F(SayTest, UsageErrorsAndLibraryErrors) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;  // expected standard error, or null for the usage text
  } cases[] = {
      {{"-v", "nieznany", "x"}, 1, "Brak sekcji [nieznany] w konfiguracji\n"},
      {{""}, 1, "Puste zdanie\n"},
      {{"-t", "0.49", "x"}, 2, nullptr},
      {{"-t", "2.01", "x"}, 2, nullptr},
      {{"-t", "abc", "x"}, 2, nullptr},
      {{"-t", "nan", "x"}, 2, nullptr},
      // Each tempo is checked as it is parsed: a later good one does not excuse it.
      {{"-t", "3", "-t", "1.5", "x"}, 2, nullptr},
      {{"-t", "0.1", "-h"}, 2, nullptr},
      {{"-x", "x"}, 2, nullptr},
      {{"-v"}, 2, nullptr},
      {{"-h"}, 0, nullptr},
  };
  for (const auto &c : cases) {
    std::string label = c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    Result r = say(c.args);
    EXPECT_EQ(r.status, c.status) << label << ": " << r.err;
    if (c.err != nullptr)
      EXPECT_EQ(r.err, c.err) << label;
    else
      EXPECT_TRUE(starts_with_usage(r.err)) << label << ": " << r.err;
  }
}

TEST_F(SayTest, TempoLimitsAreInclusive) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  for (const char *t : {"0.499", "2.001"}) {
    Result r = say({"-t", t, "-o", "t.wav", "x"});
    EXPECT_EQ(r.status, 0) << t << ": " << r.err;
    EXPECT_TRUE(fs::exists(cwd_ / "t.wav")) << t;
    fs::remove(cwd_ / "t.wav");
  }
}

TEST_F(SayTest, UsageListsTheConfiguredVoices) {
  write_conf("[ewa]\nmode = native\nfrequency = 8000\n[JACEK]\nmode = native\nfrequency = 8000\n");
  Result r = say({"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Orvanta ") + ORVA_version() + "\nSposob uzycia:\n" + SAY_BINARY +
                       " [-H host] [-P port] [-v voice] [-p pauses] [-t tempo (0.5..2.0)] [-o file] [slowo...]\n"
                       "Dostepne glosy:\n  Ewa\n  Jacek\n");
}

TEST_F(SayTest, OutputNameIsOneShellWord) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  const std::string name = "it's a $(touch pwned) `touch pwned2`.wav";
  Result r = say({"-o", name, "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(cwd_ / name));
  EXPECT_FALSE(fs::exists(cwd_ / "pwned"));
  EXPECT_FALSE(fs::exists(cwd_ / "pwned2"));

  // A command far longer than a fixed buffer would hold is neither cut nor refused.
  fs::path deep = cwd_;
  for (int i = 0; i < 4; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string long_name = (deep / "mowa.wav").string();
  Result longer = say({"-o", long_name, "x"});
  ASSERT_EQ(longer.status, 0) << longer.err;
  EXPECT_TRUE(fs::exists(long_name));
}

TEST_F(SayTest, PlayerFailuresAreReported) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  // No SoX on this PATH: the shell cannot find the player.
  fs::create_directories(root_ / "emptybin");
  std::string path = (root_ / "emptybin").string();
  Result missing = say({"-o", "out.wav", "x"}, path.c_str());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("orvanta-say: "), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(cwd_ / "out.wav"));

  // SoX runs but cannot write the file.
  Result unwritable = say({"-o", "no/such/dir/out.wav", "x"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("orvanta-say: "), std::string::npos) << unwritable.err;
}

// A player on PATH in place of SoX's, which records the words it was started
// with, whether it ignores SIGPIPE, and the bytes it was fed.
class FakePlayerTest : public SayTest {
 protected:
  void SetUp() override {
    SayTest::SetUp();
    fs::create_directories(root_ / "bin");
    for (const char *name : {"play", "sox"}) {
      fs::path script = root_ / "bin" / name;
      std::ofstream(script) << "#!/bin/sh\n"
                            << "{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                            << "  grep '^SigIgn' /proc/$$/status; } > '" << (root_ / "player.args").string() << "'\n"
                            << "exec cat > '" << (root_ / "player.raw").string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    path_ = (root_ / "bin").string() + ":/usr/bin:/bin";
  }
  Result say(const std::vector<std::string> &args) { return SayTest::say(args, path_.c_str()); }
  std::string file(const char *name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string path_;
};

TEST_F(FakePlayerTest, CommandAndSamples) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  const std::string input = "[-t]\n[raw]\n[-e]\n[signed]\n[-b]\n[16]\n[-c]\n[1]\n[-r]\n[16000]\n[-]\n";
  const std::string raw = "[-q]\n" + input;
  // Only a file's writer reads in large blocks: a player's first sound must not wait for them.
  const std::string into_file = "[-q]\n[--buffer]\n[262144]\n" + input;
  struct Case {
    std::vector<std::string> args;
    std::string words;  // as the player saw them
  } cases[] = {
      {{"x"}, "play\n" + raw},
      {{"-t", "0.5", "x"}, "play\n" + raw + "[tempo]\n[-s]\n[0.50]\n"},
      {{"-o", "a b.wav", "-t", "1.5", "x"}, "sox\n" + into_file + "[a b.wav]\n[tempo]\n[-s]\n[1.50]\n"},
      {{"-t", "1.996", "-o", "o.wav", "x"}, "sox\n" + into_file + "[o.wav]\n[tempo]\n[-s]\n[2.00]\n"},
  };
  // The located speech of the same reply, widened to whole sounds.
  char *error = nullptr;
  OrvaHandle *h = ORVA_openNetwork("ewa", nullptr, 0, &error);
  ASSERT_NE(h, nullptr) << (error ? error : "");
  const std::string middle = kept_sound(h, "x");
  ASSERT_FALSE(middle.empty());
  ORVA_close(h);

  for (const auto &c : cases) {
    fs::remove(root_ / "player.args");
    fs::remove(root_ / "player.raw");
    Result r = say(c.args);
    ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    const std::string seen = file("player.args");
    const size_t ign = seen.find("SigIgn:");
    ASSERT_NE(ign, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, ign), c.words) << c.args[0];
    // The player starts with the signals a shell would give it.
    const unsigned long ignored = std::stoul(seen.substr(ign + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0ul) << seen.substr(ign);
    EXPECT_EQ(file("player.raw"), middle) << c.args[0];
  }
}

TEST_F(FakePlayerTest, RepeatedOptionsTakeTheirLastValue) {
  FakeEngine engine(tone_with_silence(16000));
  write_conf("[ewa]\nmode = native\nfrequency = 16000\nhost = 127.0.0.9\nport = 1\ntimeout = 300\n");
  Result r = say({"-v", "nieznany", "-v", "ewa", "-H", "127.0.0.8", "-H", "127.0.0.1", "-P", "2", "-P",
                  std::to_string(engine.port()), "-t", "0.7", "-t", "1.25", "-o", "a.wav", "-o", "b.wav", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string seen = file("player.args");
  EXPECT_NE(seen.find("[-]\n[b.wav]\n[tempo]\n[-s]\n[1.25]\n"), std::string::npos) << seen;
}

#ifdef ESPEAK_ENGINE
class SayEngineTest : public SayTest {
 protected:
  void SetUp() override {
    SayTest::SetUp();
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(engine_.port()) +
               "\nsilmpx = 1.0\n");
  }
  double seconds(const char *file) {
    WavInfo w;
    if (!read_wav(cwd_ / file, w) || w.rate == 0) return 0;
    return static_cast<double>(w.samples.size()) / w.rate;
  }
  RealEngine engine_;
};

const char *kSentence = "Dzień dobry, to jest próba mowy. Czy wszystko słychać wyraźnie?";

TEST_F(SayEngineTest, WritesTheLocatedSpeechAsWav) {
  Result r = say({"-o", "out.wav", kSentence});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(soxi("-r", cwd_ / "out.wav"), "22050");
  EXPECT_EQ(soxi("-c", cwd_ / "out.wav"), "1");
  EXPECT_EQ(soxi("-b", cwd_ / "out.wav"), "16");
  WavInfo w;
  ASSERT_TRUE(read_wav(cwd_ / "out.wav", w));
  EXPECT_GT(w.samples.size(), 22050u / 2);

}

TEST_F(SayEngineTest, TempoAndPausesChangeTheLength) {
  ASSERT_EQ(say({"-o", "plain.wav", kSentence}).status, 0);
  ASSERT_EQ(say({"-t", "1.5", "-o", "fast.wav", kSentence}).status, 0);
  ASSERT_EQ(say({"-p", "2.0", "-o", "slow.wav", kSentence}).status, 0);
  double plain = seconds("plain.wav"), fast = seconds("fast.wav"), slow = seconds("slow.wav");
  ASSERT_GT(plain, 0.5);
  EXPECT_NEAR(plain / fast, 1.5, 0.1);
  EXPECT_GT(slow, plain + 0.05);
}
#endif

}  // namespace
