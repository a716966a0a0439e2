// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The spoken-form stage on real Polish prose (the fortunes of fortunes-pl
// when installed, else generated prose) in MB/s, side by side with
// ORVA_toiso2 and memcpy on the same text; and the stage's share of one
// sentence's synthesis through the stand-in engine, measured in one loop.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine_setup.h"
#include "orvanta.h"
#include "polish_text.h"

namespace {

// The stage through its exported call (one copy more than inside the library).
std::string spoken(const char *text) {
  char *s = ORVA_spokenForm(text, nullptr);
  std::string out = s != nullptr ? s : "";
  std::free(s);
  return out;
}

constexpr const char *kFortunes = "/usr/share/games/fortunes/pl";

const std::string &prose() {
  static const std::string text = [] {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(kFortunes, ec))
      if (e.path().extension().empty()) files.push_back(e.path());  // the texts; .dat and .u8 are not
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto &f : files) {
      std::ifstream in(f, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all.size() > (1u << 20) ? all : bench::polish_text(400000);
  }();
  return text;
}

void Memcpy(benchmark::State &state) {
  const std::string &text = prose();
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Toiso2(benchmark::State &state) {
  const std::string &text = prose();
  for (auto _ : state) {
    char *iso = ORVA_toiso2(text.c_str());
    benchmark::DoNotOptimize(iso);
    std::free(iso);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void SpokenForm(benchmark::State &state) {
  const std::string &text = prose();
  for (auto _ : state) benchmark::DoNotOptimize(spoken(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(text.size() > (1u << 20) ? "fortunes-pl" : "generated prose");
}

void SpokenFormThenToiso2(benchmark::State &state) {
  const std::string &text = prose();
  for (auto _ : state) {
    char *iso = ORVA_toiso2(spoken(text.c_str()).c_str());
    benchmark::DoNotOptimize(iso);
    std::free(iso);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One sentence through ORVA_getSentence, the stage timed on its own inside
// the same loop: its share of the whole.
const char *const kSentence = "Dziś rano w Krakowie było −5 °C, a ceny wzrosły o 3 % — mówi prof. Nowak 🙂.";

void SentenceShare(benchmark::State &state, const char *voice) {
  bench::engine_setup();
  char *error = nullptr;
  OrvaHandle *h = ORVA_open(voice, &error);
  if (h == nullptr) {
    state.SkipWithError(error != nullptr ? error : "no voice");
    std::free(error);
    return;
  }
  double stage = 0, whole = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(spoken(kSentence));
    const auto t1 = std::chrono::steady_clock::now();
    int32_t lead = 0, length = 0, trail = 0;
    int16_t *samples = ORVA_getSentence(h, kSentence, &lead, &length, &trail, 1.0, nullptr);
    const auto t2 = std::chrono::steady_clock::now();
    std::free(samples);
    stage += std::chrono::duration<double>(t1 - t0).count();
    whole += std::chrono::duration<double>(t2 - t1).count();
  }
  ORVA_close(h);
  state.counters["stage_us"] = benchmark::Counter(1e6 * stage / static_cast<double>(state.iterations()));
  state.counters["sentence_us"] = benchmark::Counter(1e6 * whole / static_cast<double>(state.iterations()));
  state.counters["stage_pct"] = benchmark::Counter(whole > 0 ? 100.0 * stage / whole : 0);
}

void SentenceWithStage(benchmark::State &state) { SentenceShare(state, "ewa"); }

// The same voice with expand = no: the baseline the stage is added to.
void SentenceWithoutStage(benchmark::State &state) {
  static const bool written = [] {
    bench::engine_setup();
    std::ifstream in("orvanta.cfg");
    std::stringstream cfg;
    cfg << in.rdbuf();
    std::string ewa = cfg.str();
    std::ofstream("orvanta.cfg", std::ios::app) << "\n" << ewa.replace(ewa.find("[ewa]"), 5, "[raw]") << "expand = no\n";
    return true;
  }();
  (void)written;
  SentenceShare(state, "raw");
}

}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Toiso2)->Unit(benchmark::kMillisecond);
BENCHMARK(SpokenForm)->Unit(benchmark::kMillisecond);
BENCHMARK(SpokenFormThenToiso2)->Unit(benchmark::kMillisecond);
BENCHMARK(SentenceWithStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SentenceWithoutStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
