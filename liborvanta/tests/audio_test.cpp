// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Loudness, silence search and pause reshaping on small synthetic waves whose
// block levels are known: "speech" is a loud square wave, "pause" a quiet
// ramp well below the pause threshold, "zero" plain silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "audio.h"
#include "orvanta.h"

using namespace orvanta;

namespace {

using Wave = std::vector<int16_t>;

enum Kind { speech, flat, quiet, zero };
struct Segment {
  Kind kind;
  int32_t length;
};

// Speech samples differ from one another so that a copy from the wrong
// offset shows; flat speech has the same level in every block; quiet pauses
// have a mean level of about 0.0008.
Wave build(std::initializer_list<Segment> segments) {
  Wave w;
  for (const Segment &s : segments) {
    for (int32_t i = 0; i < s.length; ++i) {
      int32_t at = static_cast<int32_t>(w.size());
      switch (s.kind) {
        case speech: w.push_back(static_cast<int16_t>((i & 1 ? -1 : 1) * (9000 + at % 997))); break;
        case flat: w.push_back(9000); break;
        case quiet: w.push_back(static_cast<int16_t>(at % 101 - 50)); break;
        case zero: w.push_back(0); break;
      }
    }
  }
  return w;
}

OrvaHandle voice(double silmpx = 1.0) {
  OrvaHandle h{};
  h.silmpx = silmpx;
  h.mode = MODE_NATIVE;
  return h;
}

Wave with_zeros(const Wave &w, size_t at, size_t zeros) {
  Wave out(w.begin(), w.begin() + static_cast<ptrdiff_t>(at));
  out.insert(out.end(), zeros, 0);
  out.insert(out.end(), w.begin() + static_cast<ptrdiff_t>(at), w.end());
  return out;
}

Wave without(const Wave &w, size_t at, size_t n) {
  Wave out(w);
  out.erase(out.begin() + static_cast<ptrdiff_t>(at), out.begin() + static_cast<ptrdiff_t>(at + n));
  return out;
}

struct Result {
  Wave samples;
  bool none = true;
  int32_t leading = -7, trailing = -7;
};

Result repauser(const Wave &in, double factor, double silmpx = 1.0) {
  OrvaHandle h = voice(silmpx);
  Result r;
  int32_t count = static_cast<int32_t>(in.size());
  std::unique_ptr<int16_t, decltype(&std::free)> out(
      ORVA_Repauser(&h, in.data(), &count, factor, &r.leading, &r.trailing), &std::free);
  if (out) {
    r.none = false;
    r.samples.assign(out.get(), out.get() + count);
  } else {
    EXPECT_EQ(count, static_cast<int32_t>(in.size())) << "count changed by a failed call";
  }
  return r;
}

}  // namespace

// ---- normalise_amplitude ----------------------------------------------------

TEST(NormaliseAmplitude, ScalesOnlyInsideTheWindow) {
  struct Case {
    int16_t peak;
    bool scaled;
  } cases[] = {{100, false}, {-100, false}, {101, true}, {-101, true},
               {32699, true}, {32700, false}, {-32768, false}};
  for (const Case &c : cases) {
    Wave w = {0, 7, -3, 50, c.peak, static_cast<int16_t>(c.peak / 3), -1};
    Wave original = w;
    normalise_amplitude(w.data(), static_cast<int32_t>(w.size()));
    if (!c.scaled) {
      EXPECT_EQ(w, original) << "peak " << c.peak;
      continue;
    }
    double scale = 32767.0 / std::abs(c.peak);
    for (size_t i = 0; i < w.size(); ++i)
      EXPECT_EQ(w[i], static_cast<int16_t>(std::trunc(original[i] * scale))) << "peak " << c.peak << " at " << i;
    EXPECT_GE(std::abs(w[4]), 32766) << "peak " << c.peak;
  }
}

// The scaling may be done in any arithmetic that gives s x (32767.0 / peak)
// truncated: the double product, computed here, is the reference.
namespace {
void expect_scaled_as_doubles(const Wave &original, int32_t peak) {
  Wave w = original;
  normalise_amplitude(w.data(), static_cast<int32_t>(w.size()));
  const double scale = 32767.0 / peak;
  for (size_t i = 0; i < w.size(); ++i)
    ASSERT_EQ(w[i], static_cast<int16_t>(std::trunc(original[i] * scale)))
        << "peak " << peak << ", sample " << original[i];
}
}  // namespace

// Products that are whole numbers in exact arithmetic (32767 x / peak for x a
// multiple of peak / gcd(peak, 32767)) are where the double truncation may
// fall one short and another arithmetic could differ; every peak is checked
// there, and at each neighbour, inside a wave long enough for the vector
// loops.  Elsewhere the products are at least 1 / peak from a whole number.
TEST(NormaliseAmplitude, EveryPeakScalesAsTheDoubleProduct) {
  for (int32_t peak = 101; peak <= 32699; ++peak) {
    Wave w = {static_cast<int16_t>(peak), static_cast<int16_t>(-peak)};
    const int32_t step = peak / std::gcd(peak, 32767);
    for (int32_t x = step; x <= peak; x += step)
      for (int32_t v : {x - 1, x, x + 1})
        if (v <= peak) w.insert(w.end(), {static_cast<int16_t>(v), static_cast<int16_t>(-v)});
    for (int32_t i = 0; i < 61; ++i) w.push_back(static_cast<int16_t>((i & 1 ? -1 : 1) * (i * 7919 % (peak + 1))));
    expect_scaled_as_doubles(w, peak);
    if (HasFatalFailure()) return;
  }
}

// Every sample value from -peak to peak, for peaks at the ends of the window,
// at powers of two and at the divisors of 32767 and their multiples, where
// the exact products are dense.
TEST(NormaliseAmplitude, EverySampleValueForChosenPeaks) {
  for (int32_t peak : {101, 102, 127, 128, 196, 217, 453, 1057, 4096, 4681, 9362, 16384, 28086, 32698, 32699}) {
    Wave w;
    for (int32_t v = -peak; v <= peak; ++v) w.push_back(static_cast<int16_t>(v));
    expect_scaled_as_doubles(w, peak);
    if (HasFatalFailure()) return;
  }
}

TEST(NormaliseAmplitude, MinusFullScaleAnywhereBlocksScaling) {
  Wave w(1000, 2000);
  w[999] = -32768;
  Wave original = w;
  normalise_amplitude(w.data(), 1000);
  EXPECT_EQ(w, original);
}

TEST(BlockLevel, MeanAbsoluteFractionOfFullScale) {
  Wave w(256, -32767);
  EXPECT_DOUBLE_EQ(block_level(w.data()), 1.0);
  w.assign(256, -32768);
  EXPECT_GT(block_level(w.data()), 1.0);
  w.assign(256, 0);
  w[0] = 32767;
  EXPECT_DOUBLE_EQ(block_level(w.data()), 1.0 / 256.0);
}

// ---- ORVA_trimWave ------------------------------------------------------------

TEST(TrimWave, FindsSpeechOnBlockBoundaries) {
  struct Case {
    const char *name;
    Wave wave;
    double silmpx;
    int rc;
    int32_t leading, trailing;
  } cases[] = {
      {"256 samples of speech", build({{speech, 256}}), 1.0, -1, -7, -7},
      {"all zeros", build({{zero, 4096}}), 1.0, -1, -7, -7},
      {"silmpx 0", build({{zero, 512}, {speech, 2048}, {zero, 512}}), 0.0, -1, -7, -7},
      {"speech shorter than a block after the start block", build({{speech, 256}, {zero, 256}}), 1.0, -1, -7, -7},
      {"speech from first to last sample", build({{speech, 512}}), 1.0, 0, 0, 0},
      {"unaligned speech, unaligned end", build({{zero, 1000}, {speech, 3000}, {zero, 777}}), 1.0, 0, 1024, 768},
      {"quiet pauses count as silence", build({{quiet, 600}, {speech, 1200}, {quiet, 600}}), 1.0, 0, 512, 512},
  };
  for (const Case &c : cases) {
    OrvaHandle h = voice(c.silmpx);
    int32_t leading = -7, trailing = -7;
    EXPECT_EQ(ORVA_trimWave(&h, c.wave.data(), static_cast<int32_t>(c.wave.size()), &leading, &trailing), c.rc)
        << c.name;
    EXPECT_EQ(leading, c.leading) << c.name;
    EXPECT_EQ(trailing, c.trailing) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(leading % 256, 0) << c.name;
      EXPECT_EQ(trailing % 256, 0) << c.name;
    }
  }
}

// A block of constant amplitude 983 is just below the start threshold 0.03,
// 984 just above; silmpx scales the measured level before the comparison.
// Loud speech follows, so the search ends one block later when the quiet
// block is not taken for speech.
TEST(TrimWave, ThresholdsApplyToLevelTimesSilmpx) {
  struct Case {
    int16_t amplitude;
    double silmpx;
    int32_t leading;
  } cases[] = {{983, 1.0, 512}, {984, 1.0, 256}, {491, 2.0, 512}, {492, 2.0, 256}};
  for (const Case &c : cases) {
    Wave w = build({{zero, 512}, {speech, 1024}, {zero, 256}});
    for (int i = 256; i < 512; ++i) w[i] = c.amplitude;
    OrvaHandle h = voice(c.silmpx);
    int32_t leading = -7, trailing = -7;
    ASSERT_EQ(ORVA_trimWave(&h, w.data(), static_cast<int32_t>(w.size()), &leading, &trailing), 0);
    EXPECT_EQ(leading, c.leading) << c.amplitude << " x " << c.silmpx;
    EXPECT_EQ(trailing, 256);
  }
}

// ---- ORVA_trimLastPart --------------------------------------------------------

TEST(TrimLastPart, FindsThePauseBeforeTheLastPart) {
  Wave w = build({{speech, 2048}, {zero, 1024}, {speech, 1024}, {zero, 1024}});
  OrvaHandle h = voice();
  int32_t start = -7, length = -7;
  ASSERT_EQ(ORVA_trimLastPart(&h, w.data(), static_cast<int32_t>(w.size()), &start, &length), 0);
  EXPECT_EQ(start, 2048);   // end of the block where the first speech stops
  EXPECT_EQ(length, 768);   // up to the start of the pause's last quiet block (2816)
}

TEST(TrimLastPart, FailsWithoutAQuietBlockInsideTheSpeech) {
  struct Case {
    const char *name;
    Wave wave;
  } cases[] = {
      {"one stretch of speech", build({{zero, 1024}, {speech, 3072}, {zero, 1024}})},
      {"pause but no speech before it", build({{zero, 1024}, {speech, 1024}, {zero, 1024}})},
      {"too short", build({{speech, 256}})},
  };
  for (const Case &c : cases) {
    OrvaHandle h = voice();
    int32_t start = -7, length = -7;
    EXPECT_EQ(ORVA_trimLastPart(&h, c.wave.data(), static_cast<int32_t>(c.wave.size()), &start, &length), -1)
        << c.name;
    EXPECT_EQ(start, -7) << c.name;
    EXPECT_EQ(length, -7) << c.name;
  }
}

// ---- ORVA_Repauser --------------------------------------------------------------

TEST(Repauser, FactorOneIsAnExactCopy) {
  Wave in = build({{zero, 1100}, {speech, 2048}, {quiet, 768}, {speech, 1500}, {quiet, 2048},
                   {speech, 1024}, {zero, 900}});
  Result r = repauser(in, 1.0);
  ASSERT_FALSE(r.none);
  EXPECT_EQ(r.samples, in);
  OrvaHandle h = voice();
  int32_t leading = 0, trailing = 0;
  ASSERT_EQ(ORVA_trimWave(&h, in.data(), static_cast<int32_t>(in.size()), &leading, &trailing), 0);
  EXPECT_EQ(r.leading, leading);
  EXPECT_EQ(r.trailing, trailing);
}

// Segments start on block boundaries relative to the located speech (1024
// leading samples), so pause start and end are known exactly: a pause of
// length G at 1024 + 2048 is found with ps = 2048 and pe = 2048 + G.
TEST(Repauser, ReshapesPausesOfFourBlocksOrMore) {
  const Wave three = build({{zero, 1024}, {speech, 2048}, {quiet, 768}, {speech, 2048}, {zero, 1024}});
  const Wave four = build({{zero, 1024}, {speech, 2048}, {quiet, 1024}, {speech, 2048}, {zero, 1024}});
  const Wave p2048 = build({{zero, 1024}, {speech, 2048}, {quiet, 2048}, {speech, 2048}, {zero, 1024}});
  const Wave p3072 = build({{zero, 1024}, {speech, 2048}, {quiet, 3072}, {speech, 2048}, {zero, 1024}});
  const Wave many = build({{zero, 1024}, {speech, 2048}, {quiet, 1024}, {speech, 1024}, {quiet, 512},
                           {speech, 1024}, {zero, 2048}, {speech, 1024}, {zero, 1024}});
  const Wave flat_gap = build({{zero, 1024}, {flat, 2048}, {zero, 256}, {flat, 1024}, {zero, 1024},
                               {flat, 2048}, {zero, 1024}});
  const size_t pause_at = 1024 + 2048;
  struct Case {
    const char *name;
    const Wave &in;
    double factor;
    Wave expected;
  } cases[] = {
      {"three blocks kept at factor 2", three, 2.0, three},
      {"three blocks kept at factor 0", three, 0.0, three},
      {"four blocks dropped at factor 0", four, 0.0, without(four, pause_at, 1024)},
      // 1024 x 2 widens the region to 2048 samples: 1024 of the pause, 2048
      // zeros, then the first 1024 samples of the next speech.
      {"1024 at factor 2", four, 2.0, with_zeros(four, pause_at + 1024, 2048)},
      {"3072 at factor 2", p3072, 2.0, with_zeros(p3072, pause_at + 1536, 3072)},
      {"factor 0 drops each long pause, keeps the rest", many, 0.0,
       without(without(many, pause_at + 1024 + 1024 + 512 + 1024, 2048), pause_at, 1024)},
      {"factor 1.5 on 2048", p2048, 1.5, with_zeros(p2048, pause_at + 1024, 1024)},
      // The pause end looks for a block louder than the running minimum,
      // which starts from the maximum before the pause: speech exactly as
      // loud as that maximum does not end the pause.
      {"minimum continues from the maximum", flat_gap, 0.0, without(flat_gap, pause_at, 2304)},
  };
  for (const Case &c : cases) {
    Result r = repauser(c.in, c.factor);
    ASSERT_FALSE(r.none) << c.name;
    EXPECT_EQ(r.leading, 1024) << c.name;
    EXPECT_EQ(r.trailing, 1024) << c.name;
    EXPECT_EQ(r.samples.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(r.samples == c.expected) << c.name;
  }
}

// A factor below 1 cross-fades the pause's beginning into its end: 2048
// samples become m, from a = the pause and b = 2048 - m samples further on.
TEST(Repauser, ShorteningCrossFadesThePause) {
  const Wave in = build({{zero, 1024}, {speech, 2048}, {quiet, 2048}, {speech, 2048}, {zero, 1024}});
  const size_t at = 1024 + 2048;
  for (double factor : {0.5, 0.75}) {
    const size_t m = static_cast<size_t>(2048 * factor);
    Result r = repauser(in, factor);
    ASSERT_FALSE(r.none);
    ASSERT_EQ(r.samples.size(), in.size() - (2048 - m));
    EXPECT_EQ(r.samples[at], in[at]) << factor;  // the first written sample is the pause's first
    for (size_t i = 0; i < m; ++i) {
      double w = static_cast<double>(i) / static_cast<double>(m);
      int16_t faded = static_cast<int16_t>(in[at + i] * (1.0 - w) + in[at + (2048 - m) + i] * w);
      ASSERT_EQ(r.samples[at + i], faded) << factor << " at " << i;
    }
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + at, r.samples.begin()));
    EXPECT_TRUE(std::equal(in.begin() + at + 2048, in.end(), r.samples.begin() + at + m));
  }
}

// A pause near the end with a large factor: the widened region (4096) would
// reach past the input; it is cut back to the unread 1536 + 256 samples.
TEST(Repauser, WidenedRegionStopsAtTheEndOfTheInput) {
  const Wave in = build({{speech, 2048}, {quiet, 1024}, {speech, 512}, {zero, 256}});
  Result r = repauser(in, 4.0);
  ASSERT_FALSE(r.none);
  EXPECT_EQ(r.leading, 0);
  EXPECT_EQ(r.trailing, 256);
  const int32_t region = 1024 + 512 + 256;
  EXPECT_TRUE(r.samples == with_zeros(in, 2048 + region / 2, static_cast<size_t>(region * 4 - region)));
}

// Outputs of several MiB are allocated with a hint of their own; what is
// written into them must not change.
TEST(Repauser, LargeOutputHasTheSameLayout) {
  const size_t long_speech = size_t{3} << 20;
  const Wave in = build({{zero, 1024}, {speech, static_cast<int32_t>(long_speech)}, {quiet, 2048}, {speech, 2048},
                         {zero, 1024}});
  Result r = repauser(in, 1.5);
  ASSERT_FALSE(r.none);
  EXPECT_TRUE(r.samples == with_zeros(in, 1024 + long_speech + 1024, 1024));
}

TEST(Repauser, NoSpeechGivesNone) {
  Result r = repauser(build({{zero, 4096}}), 1.0);
  EXPECT_TRUE(r.none);
  EXPECT_EQ(r.leading, -7);
  EXPECT_EQ(r.trailing, -7);
}

TEST(Repauser, LeadingAndTrailingMayBeNone) {
  const Wave in = build({{zero, 512}, {speech, 2048}, {quiet, 1024}, {speech, 1024}, {zero, 512}});
  OrvaHandle h = voice();
  int32_t count = static_cast<int32_t>(in.size());
  int16_t *out = ORVA_Repauser(&h, in.data(), &count, 0.0, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(count, static_cast<int32_t>(in.size()) - 1024);
  std::free(out);
}

// The factor comes from the command line as any real number.  NaN and factors
// whose output could not be counted in 32 bits give none; negative factors
// act as 0 (every long pause dropped), as the reshaping rule implies.
TEST(Repauser, FactorsOutsideTheCountableRange) {
  const Wave in = build({{zero, 1024}, {speech, 2048}, {quiet, 1024}, {speech, 2048}, {zero, 1024}});
  const Wave dropped = without(in, 1024 + 2048, 1024);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double factor;
    bool none;
  } cases[] = {{std::nan(""), true}, {inf, true}, {1e12, true}, {-1.0, false}, {-1e300, false}, {-inf, false}};
  for (const Case &c : cases) {
    Result r = repauser(in, c.factor);
    EXPECT_EQ(r.none, c.none) << c.factor;
    if (!c.none) {
      EXPECT_TRUE(r.samples == dropped) << c.factor;
    }
  }
  EXPECT_TRUE(pause_factor_fits(1000, 2.0e6));
  EXPECT_FALSE(pause_factor_fits(1000, 2.2e6));
  EXPECT_TRUE(pause_factor_fits(INT32_MAX - 20000, 0.5));
  EXPECT_FALSE(pause_factor_fits(INT32_MAX - 10000, 1.0));
}

// ---- WaveBuffer steps -------------------------------------------------------------

TEST(WaveBuffer, GrowsWhenACopyWouldFillItExactly) {
  Wave in(100, 5);
  WaveBuffer wb{1.0, in.data(), static_cast<int16_t *>(std::malloc(100 * sizeof(int16_t))), 100, 0};
  ASSERT_TRUE(wave_append(&wb, 60));
  EXPECT_EQ(wb.capacity, 100);
  ASSERT_TRUE(wave_append(&wb, 40));
  EXPECT_EQ(wb.capacity, 60 + 40 + 8192);
  EXPECT_EQ(wb.count, 100);
  EXPECT_EQ(wb.cursor, in.data() + 100);
  std::free(wb.samples);
}

TEST(WaveBuffer, FailedAllocationIsReportedNotWrittenThrough) {
  Wave in(100, 5);
  WaveBuffer wb{2.0, in.data(), nullptr, 0, 0};
  EXPECT_FALSE(wave_append(&wb, 10));
  EXPECT_FALSE(wave_reshape(&wb, 10));
}

// ---- deciding from block sums -------------------------------------------------------

// The scans decide from each block's integer sum where that is certain and
// from the exact level otherwise; both must give the same results.  The
// fixture is built to sit on the edges: blocks with equal sums in different
// orders (their exact levels may differ in the last bit), and a silmpx that
// puts a block's level within an ulp of each threshold.
TEST(LevelDecisions, SameAsMeasuringEveryBlock) {
  Wave block(256);
  for (int i = 0; i < 256; ++i) block[i] = static_cast<int16_t>((i * 7919) % 1500 - 750);
  Wave in;
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  for (int b = 0; b < 120; ++b) {
    Wave shuffled = block;
    for (int i = 255; i > 0; --i) std::swap(shuffled[i], shuffled[next() % (i + 1)]);
    int kind = static_cast<int>(next() % 4);
    for (int16_t v : shuffled) in.push_back(kind == 0 ? 0 : kind == 1 ? static_cast<int16_t>(v / 40) : v);
  }
  const double base = block_level(block.data());
  std::vector<double> silmpx = {1.0, 4.0};
  for (double t : {0.005, 0.01, 0.03, 0.05, 0.1}) {
    double s = t / base;
    for (double x : {std::nextafter(s, 0.0), s, std::nextafter(s, 10.0)}) silmpx.push_back(x);
    double quiet = t / (base / 40);
    silmpx.push_back(quiet);
  }
  for (double mpx : silmpx) {
    OrvaHandle h = voice(mpx);
    const auto n = static_cast<int32_t>(in.size());
    int32_t l1 = -1, t1 = -1, l2 = -1, t2 = -1;
    EXPECT_EQ(trim_wave(&h, in.data(), n, &l1, &t1, false), trim_wave(&h, in.data(), n, &l2, &t2, true)) << mpx;
    EXPECT_EQ(l1, l2) << mpx;
    EXPECT_EQ(t1, t2) << mpx;
    EXPECT_EQ(trim_last_part(&h, in.data(), n, &l1, &t1, false), trim_last_part(&h, in.data(), n, &l2, &t2, true));
    EXPECT_EQ(l1, l2) << mpx;
    EXPECT_EQ(t1, t2) << mpx;
    for (double factor : {0.0, 0.5, 1.7}) {
      int32_t c1 = n, c2 = n;
      Repause fast = repause(&h, in.data(), &c1, factor, nullptr, nullptr, false);
      Repause exact = repause(&h, in.data(), &c2, factor, nullptr, nullptr, true);
      ASSERT_EQ(fast.status, exact.status) << mpx;
      ASSERT_EQ(c1, c2) << mpx << " x " << factor;
      if (fast.samples != nullptr) {
        EXPECT_EQ(std::memcmp(fast.samples, exact.samples, sizeof(int16_t) * c1), 0);
      }
      std::free(fast.samples);
      std::free(exact.samples);
    }
  }
}

// Two blocks with the same integer sum whose exact levels differ in the last
// bit (a loud sample added before or after 255 quieter ones).  Past a pause
// start the running minimum begins at the louder speech's level, so a block
// louder by one bit ends the pause there, and a block with the same sum must
// not be taken as equal.
TEST(LevelDecisions, EqualSumsAreComparedExactly) {
  Wave first, last;
  double lf = 0, ll = 0;
  for (int16_t fill = 3001; fill < 3100 && lf == ll; ++fill) {
    first.assign(256, fill);
    last.assign(256, fill);
    first[0] = 30000;
    last[255] = 30000;
    lf = block_level(first.data());
    ll = block_level(last.data());
  }
  ASSERT_NE(lf, ll) << "the fixture needs two different exact levels";
  const Wave &low = lf < ll ? first : last, &high = lf < ll ? last : first;
  Wave in(1024, 0);
  auto add = [&in](const Wave &w, int times) {
    for (int i = 0; i < times; ++i) in.insert(in.end(), w.begin(), w.end());
  };
  add(low, 8);
  in.insert(in.end(), 256, 0);
  add(high, 2);
  const size_t second_pause = in.size();
  in.insert(in.end(), 1024, 0);
  add(low, 8);
  in.insert(in.end(), 1024, 0);
  for (bool exact : {false, true}) {
    OrvaHandle h = voice();
    int32_t count = static_cast<int32_t>(in.size());
    Repause r = repause(&h, in.data(), &count, 0.0, nullptr, nullptr, exact);
    ASSERT_EQ(r.status, Repause::done);
    EXPECT_TRUE(Wave(r.samples, r.samples + count) == without(in, second_pause, 1024)) << exact;
    std::free(r.samples);
  }
}
