// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <thread>

#include <getopt.h>
#include <sched.h>

#include "orvanta.h"

namespace say {

namespace {

enum LongOnly { opt_help = 256, opt_version, opt_type, opt_list_voices, opt_encoding };

const option long_options[] = {
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {"file", required_argument, nullptr, 'f'},
    {"encoding", required_argument, nullptr, opt_encoding},
    {"output", required_argument, nullptr, 'o'},
    {"type", required_argument, nullptr, opt_type},
    {"voice", required_argument, nullptr, 'v'},
    {"host", required_argument, nullptr, 'H'},
    {"port", required_argument, nullptr, 'P'},
    {"tempo", required_argument, nullptr, 't'},
    {"pauses", required_argument, nullptr, 'p'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"list-voices", no_argument, nullptr, opt_list_voices},
    {nullptr, 0, nullptr, 0},
};

constexpr const char *options_help =
    "Opcje:\n"
    "  -f, --file PLIK      czyta tekst z pliku; '-' to standardowe wejscie\n"
    "      --encoding KOD   kodowanie czytanego tekstu (nazwa iconv; domyslnie UTF-8,\n"
    "                       a tekst spoza UTF-8 jako Windows-1250 lub ISO-8859-2)\n"
    "  -o, --output PLIK    zapisuje mowe do pliku (format wedlug nazwy); '-' to standardowe wyjscie\n"
    "      --type TYP       format pliku dla SoX (domyslnie wav dla '-o -')\n"
    "  -v, --voice GLOS     sekcja glosu w orvanta.cfg (domyslnie ewa)\n"
    "  -H, --host HOST      serwer silnika zamiast skonfigurowanego\n"
    "  -P, --port PORT      port silnika, 1..65535 (0: skonfigurowany)\n"
    "  -t, --tempo T        tempo, 0.5..2.0\n"
    "  -p, --pauses P       mnoznik pauz, 0..10 (1: bez zmian)\n"
    "  -j, --jobs N         zdania syntezowane naraz, 1..64 (domyslnie %d)\n"
    "  -q, --quiet          bez paska postepu\n"
    "      --list-voices    wypisuje nazwy glosow, jedna w wierszu\n"
    "  -h, --help           ten tekst;  --version  wersja\n"
    "Bez slow i bez -f tekst jest czytany ze standardowego wejscia, gdy nie jest ono terminalem.\n";

// The voice list may create the configuration file, so it comes first.
[[noreturn]] void usage(const char *program, int status, bool full) {
  char **voices = ORVA_voices();
  FILE *out = full ? stdout : stderr;
  std::fprintf(out, "Orvanta %s\n", ORVA_version());
  std::fprintf(out,
               "Sposob uzycia:\n%s [-H host] [-P port] [-v voice] [-p pauses] "
               "[-t tempo (0.5..2.0)] [-o file] [slowo...]\n",
               program);
  if (full) std::fprintf(out, options_help, default_jobs());
  if (voices != nullptr) {
    std::fputs("Dostepne glosy:\n", out);
    for (char **v = voices; *v != nullptr; ++v) std::fprintf(out, "  %s\n", *v);
    std::free(voices);
  }
  std::exit(status);
}

[[noreturn]] void list_voices() {
  char **voices = ORVA_voices();
  if (voices == nullptr) {
    std::fputs("orvanta-say: brak glosow: nie znaleziono pliku konfiguracji\n", stderr);
    std::exit(1);
  }
  for (char **v = voices; *v != nullptr; ++v) std::printf("%s\n", *v);
  std::free(voices);
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

}  // namespace

int default_jobs() {
  // The stand-in engine's rule for its workers, so that as many requests are
  // in flight as it serves at once: one per processor this process may run
  // on, at most 16, and no more than one per 64 MiB of available memory.
  constexpr int most = 16;
  constexpr long budget_kib = 64 * 1024;
  cpu_set_t set;
  int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  int jobs = std::clamp(cpus, 1, most);
  if (FILE *f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    long kib = -1;
    while (kib < 0 && std::fgets(line, sizeof line, f) != nullptr)
      if (std::sscanf(line, "MemAvailable: %ld kB", &kib) != 1) kib = -1;
    std::fclose(f);
    if (kib >= 0) jobs = static_cast<int>(std::min<long>(jobs, std::max<long>(1, kib / budget_kib)));
  }
  return jobs;
}

bool read_real(const char *text, double *value) {
  // The Polish decimal comma as well as the full stop; numbers are read in
  // the "C" locale either way.
  std::string copy = text;
  if (copy.find('.') == std::string::npos && std::count(copy.begin(), copy.end(), ',') == 1)
    copy[copy.find(',')] = '.';
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool read_whole(const char *text, long low, long high, long *value) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || v < low || v > high) return false;
  *value = v;
  return true;
}

namespace {

// A refused command line: what is wrong, in our own words, then the usage.
[[noreturn]] void refuse(const char *program, const char *format, const char *what, const char *limits = nullptr) {
  std::fputs("orvanta-say: ", stderr);
  std::fprintf(stderr, format, what, limits);
  std::fputc('\n', stderr);
  usage(program, usage_status, false);
}

// The option as the user wrote it: "-x", or a long one without its value.
std::string option_text(char **argv, int at, int letter) {
  const char *word = at > 0 ? argv[at - 1] : "";
  if (std::strncmp(word, "--", 2) == 0) return std::string(word, std::strcspn(word, "="));
  return std::string("-") + static_cast<char>(letter);
}

}  // namespace

Settings parse_options(int argc, char **argv) {
  Settings s;
  const char *program = argv[0];
  bool want_list = false;
  int c;
  // getopt's own messages would be English: ours instead (opterr = 0, and
  // the leading ':' tells a missing value from an unknown option).
  opterr = 0;
  while ((c = getopt_long(argc, argv, ":hv:p:P:H:t:o:f:qj:", long_options, nullptr)) != -1) {
    long whole = 0;
    switch (c) {
      case 'h': usage(program, 0, false);
      case opt_help: usage(program, 0, true);
      case opt_version:
        std::printf("orvanta-say (Orvanta) %s\n", ORVA_version());
        std::exit(0);
      case opt_list_voices: want_list = true; break;
      case 'v': s.voice = optarg; break;
      case 'H': s.host = optarg; break;
      case 'P':
        if (!read_whole(optarg, 0, 65535, &whole)) refuse(program, "bledny port '%s' (dozwolone %s)", optarg, "0..65535");
        s.port = static_cast<int>(whole);
        break;
      case 'p':
        // Beyond ten times the engine's pauses no reading needs; a huge
        // factor would only ask the library for more memory than exists.
        if (!read_real(optarg, &s.pauses) || s.pauses < 0.0 || s.pauses > 10.0)
          refuse(program, "bledny mnoznik pauz '%s' (dozwolone %s)", optarg, "0..10");
        break;
      case 't':
        s.tempo_given = true;
        // Checked as parsed, like -h and a rejected option.
        if (!read_real(optarg, &s.tempo) || s.tempo < 0.499 || s.tempo > 2.001)
          refuse(program, "bledne tempo '%s' (dozwolone %s)", optarg, "0.5..2.0");
        break;
      case 'o': s.output = optarg; break;
      case opt_type: s.type = optarg; break;
      case 'f': s.input = optarg; break;
      case opt_encoding: s.encoding = optarg; break;
      case 'q': s.quiet = true; break;
      case 'j':
        if (!read_whole(optarg, 1, 64, &whole))
          refuse(program, "bledna liczba zdan naraz '%s' (dozwolone %s)", optarg, "1..64");
        s.jobs = static_cast<int>(whole);
        break;
      case ':': refuse(program, "opcja '%s' wymaga wartosci", option_text(argv, optind, optopt).c_str());
      default: refuse(program, "nieznana opcja '%s'", option_text(argv, optind, optopt).c_str());
    }
  }
  if (want_list) list_voices();
  for (int i = optind; i < argc; ++i) s.words.emplace_back(argv[i]);
  // Words and a text file together would leave one of them unspoken.
  if (s.input != nullptr && !s.words.empty())
    refuse(program, "slowa i plik '%s' naraz: tekst albo z pliku, albo ze slow", s.input);
  return s;
}

}  // namespace say
