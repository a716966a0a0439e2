// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// ORVA_toiso2 against glibc iconv (UTF-8 to ISO-8859-2//TRANSLIT, one call)
// and memcpy, on the same generated Polish text, in the same binary.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include <benchmark/benchmark.h>

#include "orvanta.h"
#include "text.h"

namespace {

// Deterministic, so every run and both sides see the same ~10 MB.
class PolishText {
 public:
  // The text is built on the first call and then kept for the whole run. Each benchmark calls this
  // before its timed loop, so generation is never measured.
  static const std::string &get() {
    static const std::string text = make(10u << 20);
    return text;
  }

 private:
  // A fixed seed, and make() starts from a fresh object, so the sequence of draws depends on
  // nothing outside the class.
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;

  // Gives 0 to n - 1; n must not be 0. The low bits of a generator modulo 2^64 repeat after short
  // periods, so the draw uses the high 31 bits.
  unsigned next(unsigned n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state_ >> 33) % n);
  }

  static std::string make(size_t size) {
    static const char *const words[] = {
        "zażółć", "gęślą", "jaźń", "żółw", "źdźbło", "łódź", "między", "większość", "który",
        "będzie", "można", "ponieważ", "również", "się", "jest", "nie", "w", "na", "z", "do",
        "że", "to", "i", "o", "przez", "dla", "jak", "już", "tylko", "bardzo", "dzień",
        "miasto", "rzeka", "ulica", "samochód", "pociąg", "wiadomość", "pogoda", "słońce",
        "deszcz", "śnieg", "wiatr", "temperatura", "województwo", "urząd", "ustawa", "prawo",
        "człowiek", "dziecko", "rodzina", "szkoła", "książka", "pieniądze", "złoty", "grosz",
        "Kraków", "Gdańsk", "Wrocław", "Łódź", "Poznań", "Szczecin", "Białystok", "Warszawa",
        "mówić", "pisać", "czytać", "jechać", "iść", "chcieć", "musieć", "wiedzieć", "robić",
        "dobry", "zły", "nowy", "stary", "duży", "mały", "pierwszy", "ostatni", "ważny",
    };
    constexpr unsigned word_count = sizeof words / sizeof words[0];
    PolishText g;
    std::string s;
    s.reserve(size + 256);
    // Whole sentences are added until the size is reached, so the text may run past it by part of
    // a sentence.
    while (s.size() < size) {
      const unsigned length = 5 + g.next(11);
      bool quoted = false;
      for (unsigned i = 0; i < length; ++i) {
        std::string w = words[g.next(word_count)];
        // Only an ASCII first letter is capitalised ("dobry" to "Dobry"). Taking 32 from the lead
        // byte of "żółw" would break its UTF-8.
        if (i == 0 && static_cast<unsigned char>(w[0]) < 0x80 && w[0] >= 'a') w[0] -= 32;
        if (i > 0) s += ' ';
        // Cases 0 to 3, each one draw in 40, put a number or sign in place of the word and skip
        // the closing quote and comma below. Case 4 only opens a quote, and the word still
        // follows.
        switch (g.next(40)) {
          case 0: s += std::to_string(g.next(40)) + "°C"; continue;
          case 1: s += "§ " + std::to_string(1 + g.next(300)); continue;
          case 2: s += std::to_string(g.next(100000)); continue;
          case 3: s += "–"; continue;
          case 4: if (!quoted) { s += "„"; quoted = true; } break;
          default: break;
        }
        s += w;
        if (quoted && g.next(3) == 0) { s += "”"; quoted = false; }
        if (i + 1 < length && g.next(8) == 0) s += ',';
      }
      // A quote still open at the last word is closed here, so quotes pair up within each
      // sentence.
      if (quoted) s += "”";
      // The full stop is listed three times, so it ends half the sentences on average.
      static const char *const ends[] = {".", ".", ".", "?", "!", "…"};
      s += ends[g.next(6)];
      s += g.next(6) == 0 ? "\n" : " ";
    }
    return s;
  }
};

void BM_toiso2(benchmark::State &state) {
  const std::string &text = PolishText::get();
  for (auto _ : state) {
    char *out = ORVA_toiso2(text.c_str());
    benchmark::DoNotOptimize(out);
    // The result is a new heap block on each call, so its release is timed along with the
    // conversion.
    std::free(out);
  }
  // Throughput counts input bytes in every benchmark here, so the figures compare directly even
  // where the output is shorter.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_normalise_count(benchmark::State &state) {
  const std::string &text = PolishText::get();
  // With a null output the call only returns the size needed, which BM_normalise_fill uses for its
  // block.
  for (auto _ : state) benchmark::DoNotOptimize(orvanta::normalise_text(text.c_str(), nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// normalise_text's filling pass alone, into a block made once as iconv's is;
// not told the counted size, it stores plain runs exactly.
void BM_normalise_fill(benchmark::State &state) {
  const std::string &text = PolishText::get();
  std::vector<char> out(orvanta::normalise_text(text.c_str(), nullptr));
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvanta::normalise_text(text.c_str(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_iconv_translit(benchmark::State &state) {
  const std::string &text = PolishText::get();
  iconv_t cd = iconv_open("ISO-8859-2//TRANSLIT", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::vector<char> out(text.size() * 2);
  for (auto _ : state) {
    // Puts the descriptor back in its initial state, so each pass starts alike.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances both pointers and lowers both counts, so all four are set anew for each pass.
    char *in = const_cast<char *>(text.data());
    size_t in_left = text.size();
    char *op = out.data();
    size_t out_left = out.size();
    benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &op, &out_left));
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_memcpy(benchmark::State &state) {
  const std::string &text = PolishText::get();
  std::vector<char> out(text.size());
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_toiso2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_normalise_count)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_normalise_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iconv_translit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
