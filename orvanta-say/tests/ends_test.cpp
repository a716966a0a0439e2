// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How a run ends: by a signal, on a full disk, with a writer that lost
// sound.  Each leaves a valid file or says what went wrong.
#include "say_fixture.h"

using namespace saytest;

namespace {

uint32_t u32_at(const std::string &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A WAV whose header sizes agree with the file: the RIFF size and the data
// chunk's size.  Returns the data's samples, or -1.
long valid_wav_samples(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || u32_at(b, 4) != b.size() - 8) return -1;
  for (size_t off = 12; off + 8 <= b.size();) {
    uint32_t size = u32_at(b, off + 4);
    if (b.compare(off, 4, "data") == 0) return off + 8 + size == b.size() ? static_cast<long>(size / 2) : -1;
    off += 8 + size + (size & 1);
  }
  return -1;
}

std::string many_sentences(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Zdanie numer " + std::to_string(i) + ". ";
  return text;
}

class EndsTest : public SayTest {};

TEST_F(EndsTest, SignalsEndTheRunWithAValidFileAndTheShellsStatus) {
  const std::vector<int16_t> tone = tone_with_silence(16000);
  FakeEngine engine([&](const std::string &) { return tone; }, [](const std::string &) { return 60; });
  native_voice("ewa", engine.port());
  const std::string text = many_sentences(100);
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 143}};
  for (const Case &c : cases) {
    fs::remove(cwd_ / "out.wav");
    RunOptions options;
    options.input = &text;
    options.stderr_terminal = true;
    options.signal = c.signal;
    options.signal_after_ms = 900;
    Result r = say_with({"-j", "1", "-o", "out.wav"}, options);
    // Handled: the program exits with the status, it is not killed.
    EXPECT_FALSE(r.signalled) << strsignal(c.signal);
    EXPECT_EQ(r.status, c.status) << strsignal(c.signal) << ": " << r.err;
    // The progress line was drawn, and removed at the end.
    EXPECT_NE(r.err.find("\rzdania "), std::string::npos) << r.err;
    ASSERT_GE(r.err.size(), 4u);
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << r.err;
    long samples = valid_wav_samples(cwd_ / "out.wav");
    EXPECT_GT(samples, 16000) << strsignal(c.signal);
    EXPECT_EQ(soxi("-s", cwd_ / "out.wav"), std::to_string(samples));
    EXPECT_LT(engine.lines().size(), 60u);  // stopped, not read to the end
    engine.reset();
  }
}

// The program waits for its signals on a thread of its own; an engine that
// the library starts for it must still be stoppable by them.
TEST_F(EndsTest, AnEngineStartedForTheRunTakesSignals) {
  fs::path engine = root_ / "engine.sh";
  fs::path seen = root_ / "engine.status";
  // Not a shell script: dash clears its signal mask as it starts.
  std::ofstream(engine) << "#!/usr/bin/python3\n"
                        << "lines = [l for l in open('/proc/self/status') if l.startswith(('SigBlk', 'SigIgn'))]\n"
                        << "open('" << seen.string() << "', 'w').write(''.join(lines))\n";
  fs::permissions(engine, fs::perms::owner_all);
  std::ofstream(root_ / "voice") << "voice = pl\n";
  write_conf("[ewa]\nmode = native\nfrequency = 16000\nport = " + std::to_string(testnet::free_port()) +
             "\nrespawn = yes\nivonacl = " + engine.string() + "\nvoice = " + (root_ / "voice").string() +
             "\ntimeout = 200\n");
  Result r = say({"-o", "out.wav", "x"});
  EXPECT_EQ(r.status, 1);  // nothing listens after the start
  std::ifstream in(seen);
  std::string blocked, ignored;
  std::getline(in, blocked);
  std::getline(in, ignored);
  ASSERT_EQ(blocked.rfind("SigBlk:", 0), 0u) << blocked;
  const unsigned long mask = std::stoul(blocked.substr(7), nullptr, 16);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(mask & (1ul << (sig - 1)), 0ul) << strsignal(sig);
}

// A disk that fills up: SoX says FAIL and still exits 0; the run does not.
TEST_F(EndsTest, AFullDiskIsAFailure) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and mount namespaces here (unshare -rm): the full-disk test needs its own tmpfs";
  std::vector<int16_t> long_tone;
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> t = tone_with_silence(16000);
    long_tone.insert(long_tone.end(), t.begin(), t.end());
  }
  FakeEngine engine(long_tone);
  native_voice("ewa", engine.port());
  fs::create_directories(cwd_ / "small");
  std::ofstream(cwd_ / "t.txt") << "Raz. Dwa. Trzy.";
  const std::string full = (cwd_ / "small").string();
  for (const char *file : {"out.wav", "out.raw", "out.flac"}) {
    for (bool words : {true, false}) {
      std::string run = "mount -t tmpfs -o size=16k tmpfs \"$0\" && exec \"$1\" -q -o \"$0/$2\" " +
                        std::string(words ? "Raz dwa trzy" : "-f t.txt");
      RunOptions options;
      Result r = run_program("/usr/bin/unshare", {"-rm", "sh", "-c", run, full, SAY_BINARY, file}, cwd_, home_,
                             options);
      EXPECT_EQ(r.status, 1) << file << ": " << r.err;
      EXPECT_NE(r.err.find("orvanta-say: zapis dzwieku nie powiodl sie (SoX: "), std::string::npos)
          << file << ": " << r.err;
    }
  }
}

// A writer that ends without a word but wrote less than it was given.
TEST_F(EndsTest, AFileShorterThanTheSoundSentIsAFailure) {
  FakeEngine engine(tone_with_silence(16000));
  native_voice("ewa", engine.port());
  fs::create_directories(root_ / "bin");
  fs::path sox = root_ / "bin" / "sox";
  std::ofstream(sox) << "#!/bin/sh\nfor a; do last=$a; done\nhead -c 100 > \"$last\"\ncat > /dev/null\n";
  fs::permissions(sox, fs::perms::owner_all);
  const std::string path = (root_ / "bin").string() + ":/usr/bin:/bin";
  for (const char *file : {"short.wav", "short.raw"}) {
    Result r = say({"-o", file, "x"}, path.c_str());
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find(std::string("orvanta-say: plik ") + file + " jest krotszy niz wyslana mowa (100 z "),
              std::string::npos)
        << r.err;
  }
  // Formats whose size does not follow from the samples are not measured.
  Result flac = say({"-o", "short.flac", "x"}, path.c_str());
  EXPECT_EQ(flac.status, 0) << flac.err;
}

}  // namespace
