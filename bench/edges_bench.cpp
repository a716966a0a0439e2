// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whole sounds at the edges of real sentences: fortune and manual-page prose
// spoken by the running stand-in engine through liborvanta.  The figures
// (counters) compare what the library's block search alone would throw away
// with what the widened edges throw away: the loudest discarded sample, the
// discarded samples at or above 1 % of full scale, and how much longer the
// kept sound gets.  The timing compares the widening with the baseline of a
// plain block-level loop over the same waves.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "edges.h"
#include "engine_setup.h"
#include "orvanta.h"
#include "real_sentences.h"

namespace {

struct Spoken {
  std::string text;
  std::vector<int16_t> wave;
  size_t begin = 0, end = 0;  // the library's located speech
};

constexpr int kRate = 22050;
constexpr int kAudible = 328;  // 1 % of full scale

const std::vector<Spoken> &spoken() {
  static std::vector<Spoken> all = [] {
    bench::engine_setup();
    std::vector<std::string> texts = realtext::fortune_sentences(160);
    for (std::string &s : realtext::manpage_sentences(100)) texts.push_back(std::move(s));
    std::vector<Spoken> out;
    char *error = nullptr;
    OrvaHandle *h = ORVA_openNetwork("ewa", nullptr, 0, &error);
    if (h == nullptr) {
      std::fprintf(stderr, "edges_bench: %s\n", error != nullptr ? error : "?");
      std::free(error);
      return out;
    }
    for (const std::string &t : texts) {
      int32_t lead = 0, length = 0, trail = 0;
      int16_t *s = ORVA_getSentence(h, t.c_str(), &lead, &length, &trail, 1.0, &error);
      if (s == nullptr) {
        std::free(error);
        error = nullptr;
        continue;
      }
      Spoken sp{t, std::vector<int16_t>(s, s + lead + length + trail), static_cast<size_t>(lead),
                static_cast<size_t>(lead + length)};
      std::free(s);
      out.push_back(std::move(sp));
    }
    ORVA_close(h);
    return out;
  }();
  return all;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  int worst_peak = 0;         // loudest discarded sample of all sentences
  size_t loud = 0;            // discarded samples >= 1 % of full scale, all sentences
  size_t sentences_loud = 0;  // sentences that lose such a sample
  double median_loud_ms = 0, worst_loud_ms = 0;
  std::string worst_text;
};

template <typename Cut>
Figures measure(Cut cut) {
  Figures f;
  std::vector<double> ms;
  for (const Spoken &s : spoken()) {
    auto [b, e] = cut(s);
    edges::Loss loss = edges::discarded(s.wave, b, e, kAudible);
    if (loss.peak > f.worst_peak) {
      f.worst_peak = loss.peak;
      f.worst_text = s.text;
    }
    f.loud += loss.loud;
    f.sentences_loud += loss.loud > 0;
    ms.push_back(1000.0 * static_cast<double>(loss.loud) / kRate);
  }
  f.median_loud_ms = median(ms);
  f.worst_loud_ms = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  return f;
}

void report(benchmark::State &state, const Figures &f) {
  state.counters["sentences"] = static_cast<double>(spoken().size());
  state.counters["worst_peak_pct"] = 100.0 * f.worst_peak / 32767.0;
  state.counters["loud_sentences"] = static_cast<double>(f.sentences_loud);
  state.counters["loud_ms_median"] = f.median_loud_ms;
  state.counters["loud_ms_worst"] = f.worst_loud_ms;
  state.SetLabel(f.worst_text.substr(0, 40));
}

// The library's located speech alone, as the programs wrote it before.
void BM_BlockSearchAlone(benchmark::State &state) {
  if (spoken().size() < 200) state.SkipWithError("fewer than 200 sentences (fortunes-pl, manpages-pl?)");
  Figures f;
  for (auto _ : state) f = measure([](const Spoken &s) { return std::pair(s.begin, s.end); });
  report(state, f);
}
BENCHMARK(BM_BlockSearchAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

// The widened edges; range(0) is the quiet stretch that ends an edge, in ms.
void BM_Widened(benchmark::State &state) {
  if (spoken().size() < 200) state.SkipWithError("fewer than 200 sentences (fortunes-pl, manpages-pl?)");
  edges::Params p;
  p.quiet_ms = static_cast<double>(state.range(0));
  Figures f;
  std::vector<double> extra;
  for (auto _ : state) {
    extra.clear();
    f = measure([&](const Spoken &s) {
      edges::Cut c = edges::widen(s.wave, s.begin, s.end, kRate, p);
      extra.push_back(1000.0 * static_cast<double>((s.begin - c.begin) + (c.end - s.end)) / kRate);
      return std::pair(c.begin, c.end);
    });
  }
  report(state, f);
  state.counters["kept_more_ms_median"] = median(extra);
}
// 5 ms loses the bursts after a final closure ("t", "k"); 40 ms still loses
// the low ringing the stand-in engine leaves before some sentences; 150 ms
// (the default) loses nothing.
BENCHMARK(BM_Widened)->Arg(5)->Arg(40)->Arg(150)->Iterations(1)->Unit(benchmark::kMillisecond);

// The library's block search with other silmpx values (range(0) / 10), alone
// and widened: a larger value keeps more sound.
void BM_Silmpx(benchmark::State &state) {
  if (spoken().size() < 200) state.SkipWithError("fewer than 200 sentences (fortunes-pl, manpages-pl?)");
  char *error = nullptr;
  OrvaHandle *h = ORVA_openNetwork("ewa", nullptr, 0, &error);
  if (h == nullptr) {
    state.SkipWithError("no voice");
    std::free(error);
    return;
  }
  h->silmpx = static_cast<double>(state.range(0)) / 10.0;
  Figures alone, widened;
  for (auto _ : state) {
    std::vector<std::pair<size_t, size_t>> bounds;
    for (const Spoken &s : spoken()) {
      int32_t lead = 0, trail = 0;
      if (ORVA_trimWave(h, s.wave.data(), static_cast<int32_t>(s.wave.size()), &lead, &trail) != 0) {
        lead = 0;
        trail = 0;
      }
      bounds.emplace_back(static_cast<size_t>(lead), s.wave.size() - static_cast<size_t>(trail));
    }
    size_t k = 0;
    alone = measure([&](const Spoken &) { return bounds[k++]; });
    k = 0;
    widened = measure([&](const Spoken &s) {
      edges::Cut c = edges::widen(s.wave, bounds[k].first, bounds[k].second, kRate);
      ++k;
      return std::pair(c.begin, c.end);
    });
  }
  ORVA_close(h);
  report(state, widened);
  state.counters["alone_worst_peak_pct"] = 100.0 * alone.worst_peak / 32767.0;
  state.counters["alone_loud_sentences"] = static_cast<double>(alone.sentences_loud);
  state.counters["alone_loud_ms_median"] = alone.median_loud_ms;
}
BENCHMARK(BM_Silmpx)->ArgName("silmpx_x10")->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Arg(100)->Arg(200)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Cost: the widening of every sentence against one pass of block levels over
// the same samples (what the library's search costs at most).
void BM_WidenTime(benchmark::State &state) {
  size_t samples = 0;
  for (auto _ : state) {
    for (const Spoken &s : spoken()) {
      benchmark::DoNotOptimize(edges::widen(s.wave, s.begin, s.end, kRate));
      samples += s.wave.size();
    }
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WidenTime)->Unit(benchmark::kMicrosecond);

void BM_BlockLevelsBaseline(benchmark::State &state) {
  size_t samples = 0;
  for (auto _ : state) {
    for (const Spoken &s : spoken()) {
      int64_t sum = 0;
      for (size_t i = 0; i + 256 <= s.wave.size(); i += 256)
        for (size_t k = 0; k < 256; ++k) sum += std::abs(static_cast<int>(s.wave[i + k]));
      benchmark::DoNotOptimize(sum);
      samples += s.wave.size();
    }
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockLevelsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
