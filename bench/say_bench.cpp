// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Wall time of one short sentence to a WAV file: orvanta-say through the
// running stand-in engine, against espeak-ng writing the same sentence itself.
#include <string>

#include <benchmark/benchmark.h>

#include "engine_setup.h"

namespace {

using bench::run;

const char *kSentence = "Dzień dobry, jak się masz?";

void BM_OrvantaSay(benchmark::State &state) {
  bench::engine_setup();
  for (auto _ : state)
    if (run({SAY_BINARY, "-o", "x.wav", kSentence}) != 0) state.SkipWithError("orvanta-say failed");
}
BENCHMARK(BM_OrvantaSay)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EspeakNg(benchmark::State &state) {
  bench::engine_setup();
  for (auto _ : state)
    if (run({"espeak-ng", "-v", "pl", "-w", "y.wav", kSentence}) != 0) state.SkipWithError("espeak-ng failed");
}
BENCHMARK(BM_EspeakNg)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
