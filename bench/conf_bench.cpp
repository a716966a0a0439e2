// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading "orvanta.cfg" (every open does it) against the I/O floor: the same
// file read with fgets in 255-byte pieces and nothing parsed, in one binary.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "conf.h"
#include "orvanta.h"

namespace {

// A private folder holding a file of 40 voices of 10 keys each, as the
// working directory and HOME, removed at exit.
class ConfFile {
 public:
  static const ConfFile &get() {
    static const ConfFile file;
    return file;
  }
  std::string path;

 private:
  std::string dir_;
  ConfFile() {
    char pattern[] = "/tmp/orvanta-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    path = dir_ + "/orvanta.cfg";
    FILE *f = std::fopen(path.c_str(), "w");
    for (int s = 0; s < 40; ++s) {
      std::fprintf(f, "# voice %d\n[voice%02d]\nmode = native\nfrequency = 22050\nsilmpx = 2.5\n", s, s);
      std::fprintf(f, "timeout = 1500\nport = %d\nhost = 127.0.0.1\nsex = female\n", 9100 + s);
      std::fprintf(f, "respawn = yes\nivonacl = ~/bin/ivonacl\nvoice = \"~/voices/voice %02d.dat\"\n\n", s);
    }
    std::fclose(f);
    if (chdir(pattern) != 0) std::abort();
    setenv("HOME", pattern, 1);
  }
  ~ConfFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
};

void BM_FgetsFloor(benchmark::State &state) {
  const std::string &path = ConfFile::get().path;
  for (auto _ : state) {
    FILE *f = std::fopen(path.c_str(), "r");
    char line[256];
    int lines = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) ++lines;
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_FgetsFloor);

void BM_ReadConf(benchmark::State &state) {
  const std::string &path = ConfFile::get().path;
  for (auto _ : state) {
    OrvaConf *conf = orvanta::read_conf(path.c_str());
    benchmark::DoNotOptimize(conf->sections);
    orva_FreeConf(conf);
  }
}
BENCHMARK(BM_ReadConf);

// The whole open of the first voice of the file, which is searched last.
void BM_OpenNative(benchmark::State &state) {
  ConfFile::get();
  for (auto _ : state) {
    OrvaHandle *h = ORVA_open("VOICE00", nullptr);
    if (h == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    ORVA_close(h);
  }
}
BENCHMARK(BM_OpenNative);

}  // namespace

BENCHMARK_MAIN();
