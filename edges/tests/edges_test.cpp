// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "edges.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "orvanta.h"
#include "real_sentences.h"
#include "scratch_dir.h"

namespace {

constexpr int kRate = 22050;

// silence, then a tone of `length` samples at `amplitude`, then silence.
std::vector<int16_t> tone(size_t before, size_t length, size_t after, double amplitude = 20000.0) {
  std::vector<int16_t> w(before + length + after, 0);
  for (size_t i = 0; i < length; ++i)
    w[before + i] = static_cast<int16_t>(amplitude * std::sin(0.3 + static_cast<double>(i) * 2.0 * M_PI * 440.0 / kRate));
  return w;
}

size_t ms(double m) { return static_cast<size_t>(m * kRate / 1000.0); }

TEST(Edges, BoundsInsideTheSoundMoveOutToWhereItEnds) {
  // A tone from 3000 to 13000 whose quiet ends (below 1 % but above the
  // floor) the block search would call silence.
  std::vector<int16_t> w = tone(3000, 10000, 4000);
  for (size_t i = 3000; i < 3400; ++i) w[i] = static_cast<int16_t>(w[i] / 100);
  for (size_t i = 12600; i < 13000; ++i) w[i] = static_cast<int16_t>(w[i] / 100);
  edges::Cut c = edges::widen(w, 3584, 12288, kRate);
  // The first and last samples at or above the floor.
  size_t first = 0, last = 0;
  for (size_t i = 0; i < w.size(); ++i)
    if (std::abs(w[i]) >= edges::Params().floor) {
      if (first == 0) first = i;
      last = i;
    }
  EXPECT_EQ(c.begin, first);
  EXPECT_EQ(c.end, last + 1);
  EXPECT_FALSE(c.fade_in);
  EXPECT_FALSE(c.fade_out);
  EXPECT_EQ(edges::discarded(w, c.begin, c.end, 104).loud, 0u);
}

TEST(Edges, AShortGapDoesNotEndAnEdgeALongOneDoes) {
  edges::Params p;
  // Speech, a closure shorter than the quiet stretch, then a final burst.
  for (double gap_ms : {p.quiet_ms / 2, p.quiet_ms * 1.5}) {
    std::vector<int16_t> w = tone(2000, 8000, 0);
    std::vector<int16_t> burst = tone(ms(gap_ms), 300, 6000, 5000.0);
    w.insert(w.end(), burst.begin(), burst.end());
    edges::Cut c = edges::widen(w, 2048, 9984, kRate, p);
    size_t burst_end = 10000 + ms(gap_ms) + 300;
    if (gap_ms < p.quiet_ms)
      EXPECT_GE(c.end, burst_end - 1) << gap_ms;
    else
      EXPECT_EQ(c.end, 10000u) << gap_ms;
    EXPECT_FALSE(c.fade_out) << gap_ms;
  }
}

TEST(Edges, SoundAtTheWaveEndsIsKeptAndFadedOnlyWhereItStopsAbruptly) {
  // Loud from the first sample to the last: nothing to widen into.
  std::vector<int16_t> w = tone(0, 5000, 0);
  edges::Cut c = edges::widen(w, 512, 4608, kRate);
  EXPECT_EQ(c.begin, 0u);
  EXPECT_EQ(c.end, 5000u);
  EXPECT_EQ(c.fade_in, std::abs(w.front()) >= 104);
  EXPECT_EQ(c.fade_out, std::abs(w.back()) >= 104);
  EXPECT_TRUE(c.fade_in);
  // Quiet samples only between the kept part and the wave's end: at silence.
  std::vector<int16_t> v = tone(0, 5000, 30);
  v.back() = 50;
  edges::Cut d = edges::widen(v, 0, 4608, kRate);
  EXPECT_EQ(d.end, 5000u);
  EXPECT_FALSE(d.fade_out);
  // Empty and clamped bounds.
  EXPECT_EQ(edges::widen({}, 0, 0, kRate).end, 0u);
  edges::Cut e = edges::widen(w, 9000, 12000, kRate);
  EXPECT_EQ(e.end, 5000u);
}

TEST(Edges, ANoiseFloorAboveTheLimitStopsAtTheReachAndFades) {
  edges::Params p;
  std::vector<int16_t> w = tone(0, 4000, 0);
  std::vector<int16_t> noise(ms(p.reach_ms) * 3, 0);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<int16_t>(i % 2 ? 300 : -300);
  std::vector<int16_t> all = noise;
  all.insert(all.end(), w.begin(), w.end());
  all.insert(all.end(), noise.begin(), noise.end());
  size_t begin = noise.size(), end = noise.size() + w.size();
  edges::Cut c = edges::widen(all, begin, end, kRate, p);
  EXPECT_EQ(c.begin, begin - ms(p.reach_ms));
  EXPECT_EQ(c.end, end + ms(p.reach_ms));
  EXPECT_TRUE(c.fade_in);
  EXPECT_TRUE(c.fade_out);
}

TEST(Edges, FadesRampTheFlaggedEdgesOnly) {
  edges::Params p;
  const size_t n = ms(p.fade_ms);
  std::vector<int16_t> w(1000, 10000);
  edges::Cut c{100, 900, true, false};
  edges::fade(w, c, kRate, p);
  EXPECT_EQ(w[99], 10000);  // outside the kept part: untouched
  EXPECT_EQ(w[100], static_cast<int16_t>(10000.0 / static_cast<double>(n + 1)));
  for (size_t i = 101; i < 100 + n; ++i) EXPECT_GT(w[i], w[i - 1]);
  EXPECT_EQ(w[100 + n], 10000);
  EXPECT_EQ(w[899], 10000);  // fade_out not asked for
  // A kept part shorter than two fades is faded over half of it each way.
  std::vector<int16_t> s(10, 10000);
  edges::fade(s, {0, 10, true, true}, kRate, p);
  EXPECT_LT(s[0], 10000);
  EXPECT_LT(s[9], 10000);
  EXPECT_LT(s[4], 10000);
  EXPECT_LT(s[5], 10000);
}

#ifdef ESPEAK_ENGINE
// Real sentences of fortunes and manual pages, spoken by the stand-in engine
// through the library: with the library's block search as the coarse bound,
// the widened edges discard no sample of 1 % of full scale or more, where
// the block search alone discards such samples in nearly every sentence.
class RealSentences : public ScratchDir {};

TEST_F(RealSentences, WidenedEdgesDiscardNothingAudible) {
  std::vector<std::string> texts = realtext::fortune_sentences(160);
  for (std::string &s : realtext::manpage_sentences(100)) texts.push_back(std::move(s));
  if (texts.size() < 200) GTEST_SKIP() << "fortunes-pl and manpages-pl are needed for 200 real sentences";

  int port = testnet::free_port();
  pid_t engine = fork();
  if (engine == 0) {
    std::string p = std::to_string(port);
    execl(ESPEAK_ENGINE, ESPEAK_ENGINE, "--port", p.c_str(), "-l", ESPEAK_VOICE, static_cast<char *>(nullptr));
    _exit(127);
  }
  write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(port) + "\ntimeout = 5000\n");

  constexpr int kThreads = 4;
  constexpr int kAudible = 328;
  std::vector<size_t> coarse_loud(texts.size()), widened_loud(texts.size());
  std::vector<int> widened_peak(texts.size(), -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      OrvaHandle *h = nullptr;
      for (int i = 0; i < 200 && h == nullptr; ++i) {
        h = ORVA_openNetwork("ewa", nullptr, 0, nullptr);
        if (h != nullptr) {
          int32_t l, n, r;
          int16_t *probe = ORVA_getSentence(h, "Tak.", &l, &n, &r, 1.0, nullptr);
          if (probe == nullptr) {
            ORVA_close(h);
            h = nullptr;
            usleep(20000);
          }
          std::free(probe);
        }
      }
      if (h == nullptr) return;
      for (size_t k = static_cast<size_t>(t); k < texts.size(); k += kThreads) {
        int32_t lead = 0, length = 0, trail = 0;
        int16_t *s = ORVA_getSentence(h, texts[k].c_str(), &lead, &length, &trail, 1.0, nullptr);
        if (s == nullptr) continue;
        std::span<const int16_t> wave(s, static_cast<size_t>(lead + length + trail));
        size_t begin = static_cast<size_t>(lead), end = begin + static_cast<size_t>(length);
        coarse_loud[k] = edges::discarded(wave, begin, end, kAudible).loud;
        edges::Cut c = edges::widen(wave, begin, end, kRate);
        edges::Loss loss = edges::discarded(wave, c.begin, c.end, kAudible);
        widened_loud[k] = loss.loud;
        widened_peak[k] = loss.peak;
        std::free(s);
      }
      ORVA_close(h);
    });
  }
  for (std::thread &t : threads) t.join();
  kill(engine, SIGTERM);
  waitpid(engine, nullptr, 0);

  size_t spoken = 0, coarse_losing = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    if (widened_peak[k] < 0) continue;
    ++spoken;
    coarse_losing += coarse_loud[k] > 0;
    EXPECT_EQ(widened_loud[k], 0u) << "peak " << widened_peak[k] << ": " << texts[k];
  }
  EXPECT_GE(spoken, 200u);
  // The measurement itself sees what it is meant to: the block search alone
  // does cut audible sound.
  EXPECT_GT(coarse_losing, spoken / 2);
}
#endif

}  // namespace
