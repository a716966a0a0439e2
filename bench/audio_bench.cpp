// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Post-processing of 10 minutes of Polish speech with pauses at 22050 Hz:
// normalise_amplitude + ORVA_trimWave + ORVA_Repauser (factor 1.5), side by
// side with SoX's silence trimming of the same samples (a whole command) and
// with a plain loop that only sums absolute values per 256-sample block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#ifdef HAVE_ESPEAK_NG
#include <espeak-ng/speak_lib.h>
#endif

#include "audio.h"
#include "orvanta.h"

namespace {

// Times one ten-minute recording through the post-processing chain, through two of its stages
// alone, through a bare block scan and through SoX. The benchmarks draw on the same samples from
// speech(), which are made once, from espeak-ng where it works and otherwise from a generator.
// Code that changes samples works on its own copy, so that signal stays intact for the next
// benchmark. main builds the input before any timing, then RatioReporter gathers the time of each
// run and prints two quotients after the table.
constexpr int kRate = 22050;
constexpr size_t kSamples = size_t{kRate} * 600;

using Wave = std::vector<int16_t>;


// A speech-like signal for machines without espeak-ng: syllables of a few
// hundred ms with a rising and falling envelope, short gaps between words and
// longer pauses between phrases.
Wave synthetic_speech() {
  Wave w;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run gets the same signal. The
  // shift drops the low bits, which repeat with short periods.
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  while (w.size() < kSamples) {
    int words = 3 + static_cast<int>(rnd() % 6);
    for (int word = 0; word < words; ++word) {
      // 2756 to 10105 samples, or about 125 to 458 ms.
      int len = kRate / 8 + static_cast<int>(rnd() % (kRate / 3));
      double f = 120.0 + rnd() % 180;
      for (int i = 0; i < len; ++i) {
        double env = std::sin(M_PI * i / len);
        double s = std::sin(2 * M_PI * f * i / kRate) + 0.3 * std::sin(2 * M_PI * 3.1 * f * i / kRate);
        // The two sines reach at most 1.3 together, so the peak stays below 6000 * 1.3 + 100 =
        // 7900, well inside int16_t.
        w.push_back(static_cast<int16_t>(6000.0 * env * s + static_cast<int>(rnd() % 200) - 100));
      }
      w.insert(w.end(), static_cast<size_t>(kRate / 40 + rnd() % (kRate / 20)), 0);
    }
    w.insert(w.end(), static_cast<size_t>(kRate / 4 + rnd() % (kRate / 2)), 0);
  }
  // The last phrase usually runs past the target, so the excess is cut.
  w.resize(kSamples);
  return w;
}

#ifdef HAVE_ESPEAK_NG
// Where espeak_collect appends. It points at a local of espeak_speech, so it is valid only while
// that function runs.
Wave *wav_sink = nullptr;
int espeak_collect(short *wav, int n, espeak_EVENT *) {
  if (wav != nullptr && n > 0) wav_sink->insert(wav_sink->end(), wav, wav + n);
  return 0;
}

Wave espeak_speech() {
  Wave w;
  // The samples are not resampled, so any rate other than kRate, or the error value -1, gives an
  // empty wave and speech() falls back to the generator.
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) != kRate) return w;
  if (espeak_SetVoiceByName("pl") != EE_OK) return w;
  wav_sink = &w;
  espeak_SetSynthCallback(espeak_collect);
  const char *text =
      "Dzień dobry, nazywam się Ewa i czytam ten tekst, żeby sprawdzić ciszę między zdaniami. "
      "Pociąg do Krakowa odjeżdża o siódmej trzydzieści z peronu drugiego. "
      "Proszę zachować ostrożność, drzwi zamykają się automatycznie! "
      "Czy wiesz, która jest godzina? Jest dokładnie dwunasta. "
      "W Szczebrzeszynie chrząszcz brzmi w trzcinie, i Szczebrzeszyn z tego słynie.\n\n";
  while (w.size() < kSamples) {
    size_t before = w.size();
    espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    // Synchronous output has delivered its samples by the time espeak_Synth returns, so an
    // unchanged size means no sound came; without this exit the loop would never end.
    if (w.size() == before) break;
  }
  espeak_Terminate();
  if (w.size() < kSamples) return Wave{};
  w.resize(kSamples);
  return w;
}
#endif

const char *source = "synthetic speech-like signal";

const Wave &speech() {
  static const Wave w = [] {
#ifdef HAVE_ESPEAK_NG
    Wave e = espeak_speech();
    if (!e.empty()) {
      source = "espeak-ng Polish speech";
      return e;
    }
#endif
    return synthetic_speech();
  }();
  return w;
}

void pipeline(benchmark::State &state) {
  const Wave &in = speech();
  OrvaHandle h{};
  h.silmpx = 1.0;
  Wave work(in.size());
  for (auto _ : state) {
    state.PauseTiming();  // normalisation works in place: start from the engine's samples
    std::memcpy(work.data(), in.data(), in.size() * sizeof(int16_t));
    state.ResumeTiming();
    // Set afresh in each pass, because ORVA_Repauser takes the count by address.
    auto n = static_cast<int32_t>(work.size());
    orvanta::normalise_amplitude(work.data(), n);
    int32_t lead = 0, trail = 0;
    benchmark::DoNotOptimize(ORVA_trimWave(&h, work.data(), n, &lead, &trail));
    int16_t *out = ORVA_Repauser(&h, work.data(), &n, 1.5, &lead, &trail);
    benchmark::DoNotOptimize(out);
    if (out == nullptr) state.SkipWithError("no speech found");
    std::free(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The two halves of the pipeline alone, to show where its time goes.
void normalise_only(benchmark::State &state) {
  const Wave &in = speech();
  Wave work(in.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), in.data(), in.size() * sizeof(int16_t));
    state.ResumeTiming();
    orvanta::normalise_amplitude(work.data(), static_cast<int32_t>(work.size()));
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void repauser_only(benchmark::State &state) {
  // A copy, normalised once before timing, so the loop holds only ORVA_Repauser and the release of
  // its result.
  Wave work = speech();
  orvanta::normalise_amplitude(work.data(), static_cast<int32_t>(work.size()));
  OrvaHandle h{};
  h.silmpx = 1.0;
  for (auto _ : state) {
    auto n = static_cast<int32_t>(work.size());
    int32_t lead = 0, trail = 0;
    int16_t *out = ORVA_Repauser(&h, work.data(), &n, 1.5, &lead, &trail);
    benchmark::DoNotOptimize(out);
    if (out == nullptr) state.SkipWithError("no speech found");
    std::free(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * work.size()));
}

// The floor of any exact block-level scan: sum of absolute values per block.
void plain_block_loop(benchmark::State &state) {
  const Wave &in = speech();
  for (auto _ : state) {
    double total = 0.0;
    // Only whole blocks count: 13,230,000 samples make 51,679 blocks and the last 176 samples are
    // left out.
    for (size_t b = 0; b + 256 <= in.size(); b += 256) {
      int32_t sum = 0;
      // Widened before abs so that -32768 has a positive counterpart; 256 * 32768 = 8,388,608 fits
      // the int32_t sum.
      for (size_t i = 0; i < 256; ++i) sum += std::abs(static_cast<int32_t>(in[b + i]));
      total += sum / (256.0 * 32767.0);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void sox_silence(benchmark::State &state) {
  const Wave &in = speech();
  char dir[] = "/tmp/orvanta-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  std::string raw_in = std::string(dir) + "/in.raw", raw_out = std::string(dir) + "/out.raw";
  FILE *f = std::fopen(raw_in.c_str(), "wb");
  std::fwrite(in.data(), sizeof(int16_t), in.size(), f);
  std::fclose(f);
  // Raw data has no header, so the format is spelled out. The effect trims only the front, hence
  // the reversal to reach the end and a second one to restore the order.
  std::string command = "sox -t raw -e signed -b 16 -c 1 -r 22050 " + raw_in + " -t raw " + raw_out +
                        " silence 1 0.05 1% reverse silence 1 0.05 1% reverse";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sox failed (is it installed?)");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  std::remove(raw_in.c_str());
  std::remove(raw_out.c_str());
  rmdir(dir);
}

// Prints the ratios of the side-by-side runs after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Failed runs and aggregates are left out. The key is the bare function name, without suffixes
  // such as "/real_time", so Finalize can look it up.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ratio = [this](const char *a, const char *b, const char *text) {
      // Checking count first skips a ratio when a filter or an error left out either side. Both
      // times must share a unit: 30 ms against 10 ms prints 3.00x.
      if (seconds_.count(a) && seconds_.count(b))
        std::printf("%s: %.2fx\n", text, seconds_[a] / seconds_[b]);
    };
    ratio("sox_silence", "pipeline", "pipeline faster than SoX by");
    ratio("pipeline", "plain_block_loop", "pipeline slower than the plain block loop by");
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

BENCHMARK(pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(normalise_only)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(repauser_only)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_block_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
// SoX works in a child process, so wall-clock time is needed to count it.
BENCHMARK(sox_silence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Called ahead of the message because it may change source, and the order in which fprintf's
  // arguments are evaluated is unspecified.
  speech();
  std::fprintf(stderr, "input: %zu samples (%.0f s at %d Hz) of %s\n", speech().size(),
               static_cast<double>(speech().size()) / kRate, kRate, source);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
