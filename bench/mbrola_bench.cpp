// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// velmira_ModMbrolaGenPhraseP on realistic phrases of 5 to 60 phones, against
// a baseline that only copies the same output bytes, in the same binary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velmira_mbrola.h"

namespace {

struct Phrase {
  int32_t mode;
  const char *text;
};

// Polish phrases in the module's transcription, from 5 to about 60 phones.
const Phrase kPhrases[] = {
    {0, "t!o jest"},
    {0, "m!ama ma k!ota"},
    {2, "tsy to jest tfuj d!om?"},
    {1, "ja n'e v'em, gd'e on jest"},
    {0, "pS!oSe pana, to jest bardzo vaZne pit!a+n'e"},
    {3, "v pon'edz'aVek rano pojeHaVem do pratsy [b] a potem vrutsiVem do d!omu"},
    {0, "na {1}str!ontse pat!Sy l!udZ'e, kt!uZy tSekajom na p!o+tSong do krak!ova [s] i v!ojom"},
};

ModMbrola *make_mod(uint32_t flags) {
  ModMbrola *mod = velmira_InitModMbrola(nullptr);
  velmira_ModMbrolaSetFlag(mod, flags, 0xFFFFFFFFu);
  return mod;
}

// The caller owns its buffer and may start it over for every phrase.
void rewind(OutBuf &buf) {
  buf.length = 0;
  if (buf.data) buf.data[0] = '\0';
}

std::vector<std::string> outputs(uint32_t flags) {
  ModMbrola *mod = make_mod(flags);
  std::vector<std::string> out;
  OutBuf buf{};
  for (const Phrase &p : kPhrases) {
    rewind(buf);
    velmira_ModMbrolaGenPhraseP(mod, p.text, &buf, p.mode);
    out.emplace_back(buf.data, static_cast<size_t>(buf.length));
  }
  std::free(buf.data);
  velmira_CloseModMbrola(mod);
  return out;
}

void GenPhraseP(benchmark::State &state) {
  const uint32_t flags = static_cast<uint32_t>(state.range(0));
  ModMbrola *mod = make_mod(flags);
  OutBuf buf{};
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const Phrase &p : kPhrases) {
      rewind(buf);
      velmira_ModMbrolaGenPhraseP(mod, p.text, &buf, p.mode);
      bytes += buf.length;
      benchmark::DoNotOptimize(buf.data);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kPhrases)));
  state.SetBytesProcessed(bytes);
  std::free(buf.data);
  velmira_CloseModMbrola(mod);
}

// The stream call into a memory stream, rewound for every phrase.
void GenPhrase(benchmark::State &state) {
  ModMbrola *mod = make_mod(static_cast<uint32_t>(state.range(0)));
  static char area[1 << 16];
  FILE *out = fmemopen(area, sizeof area, "w");
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const Phrase &p : kPhrases) {
      std::rewind(out);
      velmira_ModMbrolaGenPhrase(mod, p.text, out, p.mode);
      bytes += std::ftell(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kPhrases)));
  state.SetBytesProcessed(bytes);
  std::fclose(out);
  velmira_CloseModMbrola(mod);
}

// Baseline: the same output bytes, phrase by phrase, copied into one buffer.
void CopyOutput(benchmark::State &state) {
  const std::vector<std::string> texts = outputs(static_cast<uint32_t>(state.range(0)));
  std::vector<char> area(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string &t : texts) {
      std::memcpy(area.data(), t.data(), t.size() + 1);
      benchmark::DoNotOptimize(area.data());
      benchmark::ClobberMemory();
      bytes += static_cast<int64_t>(t.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.SetBytesProcessed(bytes);
}

// 0: the default record; 5: word groups and comment lines.
BENCHMARK(GenPhraseP)->Arg(0)->Arg(MODF_GROUPS | MODF_MARKS);
BENCHMARK(GenPhrase)->Arg(0)->Arg(MODF_GROUPS | MODF_MARKS);
BENCHMARK(CopyOutput)->Arg(0)->Arg(MODF_GROUPS | MODF_MARKS);

}  // namespace

BENCHMARK_MAIN();
