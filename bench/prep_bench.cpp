// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// velmira-prep against the iconv command on the same 100 MiB of ISO-8859-2
// Polish prose: each iteration runs both, one after the other, so the ratio
// of their throughputs is measured side by side on a shared machine.  Both
// write to /dev/null; the program's peak memory is reported too.
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// Polish prose with a tag and an entity now and then, so that -H has work
// too; written out in ISO-8859-2.
const char *const kSentences[] = {
    "W pewnym małym mieście nad rzeką mieszkał stary zegarmistrz, który każdego ranka otwierał swój warsztat o tej samej godzinie.",
    "Ludzie przychodzili do niego z zepsutymi zegarkami, a on naprawiał je cierpliwie, nie pytając o zapłatę, dopóki praca nie była skończona.",
    "Mówiono, że potrafi usłyszeć, co jest nie tak z <i>mechanizmem</i>, zanim jeszcze otworzy kopertę.",
    "Pewnego dnia przyszła do niego dziewczynka z kieszonkowym zegarkiem po dziadku, który od lat stał w szufladzie.",
    "Zegarmistrz długo oglądał go pod lampą, potem uśmiechnął się i powiedział, że wróci do życia jeszcze przed wieczorem.",
    "Kiedy słońce chyliło się ku zachodowi, wskazówki znów ruszyły, a w warsztacie rozległo się ciche, równe tykanie &amp; szum.",
    "Dziewczynka podziękowała mu i wybiegła na ulicę, gdzie czekała na nią matka z koszykiem pełnym jabłek.",
    "Od tamtej pory zaglądała do warsztatu codziennie, ucząc się nazw kółek, sprężyn i śrubek.",
};

std::string to_latin2(const std::string &utf8) {
  static const iconv_t cd = iconv_open("ISO-8859-2", "UTF-8");
  std::string out(utf8.size(), '\0');
  char *in = const_cast<char *>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char *to = out.data();
  if (cd == reinterpret_cast<iconv_t>(-1) || iconv(cd, &in, &in_left, &to, &out_left) != 0) std::abort();
  out.resize(out.size() - out_left);
  return out;
}

// A private folder for the input, removed when the program ends.
struct Scratch {
  std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/prep-bench.XXXXXX";
  Scratch() {
    if (!mkdtemp(dir.data())) std::abort();
  }
  ~Scratch() {
    unlink((dir + "/prose.txt").c_str());
    rmdir(dir.c_str());
  }
};

// 100 MiB of the sentences in a fixed pseudo-random order, one or two a line.
const std::string &input_file() {
  static const Scratch scratch;
  static const std::string path = [] {
    std::string file = scratch.dir + "/prose.txt";
    std::ofstream out(file, std::ios::binary);
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::size_t written = 0;
    while (written < (100u << 20)) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      std::string line = kSentences[(state >> 33) % std::size(kSentences)];
      if ((state >> 20) & 1) line += std::string(" ") + kSentences[(state >> 40) % std::size(kSentences)];
      line = to_latin2(line + '\n');
      out << line;
      written += line.size();
    }
    return file;
  }();
  return path;
}

struct Child {
  double seconds;
  long max_rss_kib;
};

// Runs the program with the file as standard input and /dev/null as output.
Child run(const std::vector<std::string> &argv_text, const std::string &in) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &a : argv_text) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  char *envp[] = {nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

// range(0): 1 for -H and -R, 0 for neither.
void PrepAgainstIconv(benchmark::State &state) {
  const std::string &in = input_file();
  std::vector<std::string> prep{VELMIRA_PREP_BIN};
  if (state.range(0)) prep.insert(prep.end(), {"-H", "-R"});
  prep.push_back("ISO-8859-2");
  const std::vector<std::string> iconv{"/usr/bin/iconv", "-f", "latin2", "-t", "utf-8"};
  double prep_total = 0, iconv_total = 0;
  long rss = 0;
  for (auto _ : state) {
    const Child p = run(prep, in);
    const Child i = run(iconv, in);
    state.SetIterationTime(p.seconds);
    prep_total += p.seconds;
    iconv_total += i.seconds;
    rss = std::max(rss, p.max_rss_kib);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (100 << 20));
  state.counters["iconv_s"] = iconv_total / static_cast<double>(state.iterations());
  state.counters["throughput_vs_iconv"] = iconv_total / prep_total;
  state.counters["prep_max_rss_MiB"] = static_cast<double>(rss) / 1024.0;
}

BENCHMARK(PrepAgainstIconv)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
