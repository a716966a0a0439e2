// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The spoken forms of numbers on real Polish prose (Debian's fortunes-pl
// when installed, else the generated prose of polish_text.h), side by side
// with memcpy and with the ISO-8859-2 normalisation that follows it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "orvanta.h"
#include "polish_text.h"
#include "spoken_numbers.h"

namespace {

// The fortune files themselves (those without a suffix are UTF-8).
std::string fortunes() {
  std::string text;
  const std::filesystem::path dir = "/usr/share/games/fortunes/pl";
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    if (!e.is_regular_file() || e.path().has_extension()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

const std::string &prose() {
  static const std::string text = [] {
    std::string t = fortunes();
    return t.size() > (1u << 20) ? t : bench::polish_text(400000);
  }();
  return text;
}

void BM_spoken_numbers(benchmark::State &state) {
  const std::string &text = prose();
  for (auto _ : state) benchmark::DoNotOptimize(orvanta::spoken_numbers(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_toiso2(benchmark::State &state) {
  const std::string &text = prose();
  for (auto _ : state) {
    char *out = ORVA_toiso2(text.c_str());
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_memcpy(benchmark::State &state) {
  const std::string &text = prose();
  std::vector<char> out(text.size());
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_spoken_numbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_toiso2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
