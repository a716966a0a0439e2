// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole text to standard output, with the engine already running:
// orvanta-say -f - -o - against espeak-ng -v pl --stdout on the same text,
// side by side in each iteration.  Counters are medians of the iterations:
// time to the first byte on standard output, time to its end, and the
// ratios orvanta-say / espeak-ng (first byte goal <= 3, total <= 1).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine_setup.h"
#include "processes.h"
#include "real_sentences.h"
#include "polish_text.h"

namespace {

struct Timing {
  double first = 0;  // seconds to the first byte
  double total = 0;  // seconds to the end of the output and of the process
  size_t bytes = 0;
  bool ok = false;
};

// Runs args with the file as standard input and times its standard output.
Timing timed(const std::vector<std::string> &args, const std::string &input) {
  std::vector<char *> argv;
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  Timing t;
  if (rc != 0) {
    close(out[0]);
    return t;
  }
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(out[0], buf.data(), buf.size());
    if (n <= 0) break;
    if (t.bytes == 0) t.first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.bytes += static_cast<size_t>(n);
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  t.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && t.bytes > 44;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string text_file(int words) {
  std::string name = "text-" + std::to_string(words) + ".txt";
  std::ofstream(name) << bench::polish_text(words);
  return name;
}

// One pair of runs per iteration; state.range(0) words, state.range(1) jobs
// (0: the program's own choice).
void BM_ReadText(benchmark::State &state) {
  bench::engine_setup();
  auto words = static_cast<int>(state.range(0));
  std::string input = text_file(words);
  std::vector<std::string> say = {SAY_BINARY, "-f", "-", "-o", "-"};
  if (state.range(1) > 0) {
    say.push_back("-j");
    say.push_back(std::to_string(state.range(1)));
  }
  const std::vector<std::string> espeak = {"espeak-ng", "-v", "pl", "--stdout"};
  std::vector<double> say_first, say_total, es_first, es_total, first_ratio, total_ratio;
  for (auto _ : state) {
    Timing s = timed(say, input);
    Timing e = timed(espeak, input);
    if (!s.ok || !e.ok) {
      state.SkipWithError(s.ok ? "espeak-ng failed" : "orvanta-say failed");
      break;
    }
    state.SetIterationTime(s.total + e.total);
    say_first.push_back(s.first);
    say_total.push_back(s.total);
    es_first.push_back(e.first);
    es_total.push_back(e.total);
    first_ratio.push_back(s.first / e.first);
    total_ratio.push_back(s.total / e.total);
  }
  state.counters["say_first_ms"] = 1000 * median(say_first);
  state.counters["espeak_first_ms"] = 1000 * median(es_first);
  state.counters["first_ratio"] = median(first_ratio);
  state.counters["say_total_ms"] = 1000 * median(say_total);
  state.counters["espeak_total_ms"] = 1000 * median(es_total);
  state.counters["total_ratio"] = median(total_ratio);
  state.counters["say_ms_per_1000_words"] = 1000 * median(say_total) / words * 1000;
}
// The 2000-word text with one, two and four requests in flight, and the
// program's own choice; then the growth from 200 to 20 000 words.
BENCHMARK(BM_ReadText)
    ->ArgNames({"words", "jobs"})
    ->Args({2000, 1})->Args({2000, 2})->Args({2000, 4})->Args({2000, 0})
    ->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)
    ->ArgNames({"words", "jobs"})
    ->Args({200, 0})->Args({2000, 0})->Args({20000, 0})
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A book into a WAV file, as a reader makes an audiobook: orvanta-say -f
// book -o book.wav against espeak-ng -v pl -w book.wav -f book, with 20 000
// words of fortunes-pl when it is installed (else the generated prose).
// fortunes_book gives the first `words` words of fortunes-pl in UTF-8 ("" if
// it is not installed).
// Counters: medians of the seconds and of the ratio (goal <= 0.2).
std::string fortunes_book(int words) {
  // The files are UTF-8, as both programs read them; "%" lines part fortunes.
  std::string text;
  int count = 0;
  for (const auto &f : realtext::sorted_files(realtext::fortunes_dir, "")) {
    std::ifstream in(f, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "%") continue;
      std::istringstream words_of(line);
      std::string word, kept;
      while (count < words && words_of >> word) {
        kept += (kept.empty() ? "" : " ") + word;
        ++count;
      }
      text += kept + "\n";
      if (count >= words) return text;
    }
  }
  return text;
}

void BM_BookToFile(benchmark::State &state) {
  bench::engine_setup();
  constexpr int words = 20000;
  std::string text = fortunes_book(words);
  if (text.size() < 100000) text.clear();  // not all of fortunes-pl
  state.SetLabel(text.empty() ? "generated prose" : "fortunes-pl");
  if (text.empty()) text = bench::polish_text(words);
  std::ofstream("book.txt") << text;
  // range(0) 1: each run writes over the files of the run before, as a user
  // who makes the same book again.  ext4 then writes the whole truncated
  // file out at its close (its guard for files rewritten without fsync),
  // about 90 ms for a book's 470 MB, for either program.  0: new files.
  bool overwrite = state.range(0) != 0;
  if (overwrite) {  // so that the first timed run writes over files too
    bench::run({SAY_BINARY, "-q", "-f", "book.txt", "-o", "say.wav"});
    bench::run({"espeak-ng", "-v", "pl", "-w", "espeak.wav", "-f", "book.txt"});
  }
  std::vector<double> say, espeak, ratio;
  for (auto _ : state) {
    if (!overwrite) {
      std::remove("say.wav");
      std::remove("espeak.wav");
    }
    auto t0 = std::chrono::steady_clock::now();
    int a = bench::run({SAY_BINARY, "-q", "-f", "book.txt", "-o", "say.wav"});
    auto t1 = std::chrono::steady_clock::now();
    int b = bench::run({"espeak-ng", "-v", "pl", "-w", "espeak.wav", "-f", "book.txt"});
    auto t2 = std::chrono::steady_clock::now();
    if (a != 0 || b != 0) {
      state.SkipWithError(a != 0 ? "orvanta-say failed" : "espeak-ng failed");
      break;
    }
    double s = std::chrono::duration<double>(t1 - t0).count(), e = std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(s + e);
    say.push_back(s);
    espeak.push_back(e);
    ratio.push_back(s / e);
  }
  state.counters["say_s"] = median(say);
  state.counters["espeak_s"] = median(espeak);
  state.counters["ratio"] = median(ratio);
  std::remove("say.wav");
  std::remove("espeak.wav");
}
BENCHMARK(BM_BookToFile)->ArgName("overwrite")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory against input size: the program's largest resident size
// (ru_maxrss) reading 2 MB, 100 MB and an endless pipe, each ended by
// SIGTERM after a few seconds of speaking (the reading is bounded, so the
// peak comes within them), against the 200-word text read to its end.
// range(0): MB of input, 0 for the endless pipe, -1 for the 200 words, -2
// for the whole of fortunes-pl (2 MB of quotes, verse, logs and tables: the
// longest sentences and the most speech per byte).
long peak_kib(const std::string &input_file, bool endless, double seconds) {
  int in[2];
  if (pipe(in) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (endless)
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {SAY_BINARY, "-q", "-o", "-", "--type", "raw"};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, SAY_BINARY, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  if (rc != 0) {
    close(in[1]);
    return -1;
  }
  std::atomic<bool> stop{false};
  std::thread feeder;
  if (endless)
    feeder = std::thread([&] {
      std::string block;
      while (block.size() < 65536) block += "Zdanie testowe numer jeden. ";
      while (!stop && write(in[1], block.data(), block.size()) > 0) {
      }
    });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  while ((got = wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < deadline)
    usleep(20000);
  if (got == 0) {
    kill(pid, SIGTERM);
    wait4(pid, &status, 0, &usage);
  }
  stop = true;
  close(in[1]);
  if (feeder.joinable()) feeder.join();
  return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State &state) {
  bench::engine_setup();
  signal(SIGPIPE, SIG_IGN);
  long mb = state.range(0);
  std::string input;
  if (mb == -2) {
    input = "fortunes.txt";
    std::string text = fortunes_book(1 << 30);
    if (text.empty()) {
      state.SkipWithError("fortunes-pl is not installed");
      return;
    }
    std::ofstream(input) << text;
  } else if (mb < 0) {
    input = text_file(200);
  } else if (mb > 0) {
    input = "text-" + std::to_string(mb) + "mb.txt";
    std::string block = bench::polish_text(20000);
    std::ofstream out(input);
    for (size_t written = 0; written < static_cast<size_t>(mb) << 20; written += block.size()) out << block;
  }
  long peak = 0;
  // fortunes-pl is spoken to its end (about 15 s on 15 cores): its longest
  // sentences come late; the others are flat within the first seconds.
  for (auto _ : state) peak = std::max(peak, peak_kib(input, mb == 0, mb == -2 ? 60.0 : 6.0));
  if (peak <= 0) state.SkipWithError("orvanta-say did not run");
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  if (mb > 0 || mb == -2) std::remove(input.c_str());
}
BENCHMARK(BM_PeakMemory)->ArgName("input_MB")->Arg(-1)->Arg(2)->Arg(-2)->Arg(100)->Arg(0)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
