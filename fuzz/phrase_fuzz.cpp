// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Input: a mode byte (every bit the phrase mode reads lies in its low byte),
// an option byte (its low three bits are the MODF_* flags, bit 3 asks for
// the record's numeric fields from the input) and the transcription.  The
// buffer call must give the stream call's text, and every line must be
// well-formed MBROLA input (no duration below 0) or a ";M" comment.
#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "voice_data.h"

namespace {

[[noreturn]] void reject(std::string_view why, std::string_view line) {
  std::fprintf(stderr, "bad MBROLA line (%.*s): \"%.*s\"\n", static_cast<int>(why.size()), why.data(),
               static_cast<int>(line.size()), line.data());
  std::abort();
}

bool known_phoneme(std::string_view name) {
  if (name == "_") return true;
  for (const MbrolaPhone &p : velmira_mbrola::two_char_table)
    if (name == p.mbrola) return true;
  for (const MbrolaPhone &p : velmira_mbrola::one_char_table)
    if (name == p.mbrola) return true;
  return false;
}

// Reads a run of digits at s[i]; false when there is none.
bool digits(std::string_view s, size_t &i, long &value) {
  size_t start = i;
  value = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    if (value < 100000000) value = value * 10 + (s[i] - '0');
    ++i;
  }
  return i > start;
}

void check_line(std::string_view line) {
  if (line.rfind(";M ", 0) == 0) return;
  size_t i = line.find_first_of(" \t");
  if (i == std::string_view::npos) reject("no duration", line);
  if (!known_phoneme(line.substr(0, i))) reject("unknown phoneme", line);
  ++i;
  long v;
  if (!digits(line, i, v)) reject("duration", line);
  while (i < line.size()) {
    if (line[i++] != ' ' || !digits(line, i, v) || v > 100) reject("position", line);
    if (i >= line.size() || line[i++] != ' ') reject("pitch", line);
    if (i < line.size() && line[i] == '-') ++i;
    if (!digits(line, i, v) || i >= line.size() || line[i++] != '.') reject("pitch", line);
    size_t fraction = i;
    if (!digits(line, i, v) || i - fraction != 2) reject("pitch", line);
  }
}

// A host may write any value into the record's numeric fields: one input
// byte per field picks the default, a small number or an extreme one.
struct FieldBytes {
  const uint8_t *at;
  const uint8_t *end;
  uint8_t next() { return at < end ? *at++ : 0; }
};

int32_t pick_int(uint8_t b, int32_t value) {
  static constexpr int32_t extremes[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MAX / 2, INT32_MIN / 2, 1000000};
  if (b == 0) return value;
  if (b < 128) return b - 64;
  return extremes[b % std::size(extremes)];
}

double pick_double(uint8_t b, double value) {
  static constexpr double extremes[] = {0.0, 1.0, -1.0, 0.5, 1e9, -1e9, 1e300, -1e300, 4.9e-324,
                                        __builtin_inf(), -__builtin_inf(), __builtin_nan("")};
  if (b == 0) return value;
  if (b < 128) return (b - 64) / 16.0;
  return extremes[b % std::size(extremes)];
}

void set_fields(ModMbrola &m, FieldBytes &in) {
  for (int32_t &v : m.phrase_pause) v = pick_int(in.next(), v);
  for (int32_t &v : m.break_pause) v = pick_int(in.next(), v);
  for (ScalePair &p : m.mark_scale) {
    p.dur_scale = pick_double(in.next(), p.dur_scale);
    p.pitch_scale = pick_double(in.next(), p.pitch_scale);
  }
  for (int32_t *v : {&m.dur_i, &m.dur_pause, &m.punct_stretch, &m.dur_double, &m.min_final_dur, &m.dur_I, &m.dur_j,
                     &m.dur_sibilant, &m.dur_f, &m.dur_x, &m.group_base, &m.group_min})
    *v = pick_int(in.next(), *v);
  m.group_factor = static_cast<float>(pick_double(in.next(), m.group_factor));
}

constexpr size_t kFieldCount = 16 + 6 + 2 * 10 + 12 + 1;

}  // namespace

// With bit 3 of the option byte, the kFieldCount bytes after it set the
// numeric fields of the record (the counts keep describing the built-in
// tables they go with), and the transcription follows them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int32_t mode = data[0];
  const uint32_t flags = data[1] & 0x7u;
  size_t text_at = 2;
  FieldBytes fields{data + 2, data + size};
  if (data[1] & 0x8u) text_at = std::min(size, text_at + kFieldCount);
  std::string text(reinterpret_cast<const char *>(data + text_at), size - text_at);

  ModMbrola *mod = velmira_InitModMbrola(nullptr);
  if (!mod) return 0;
  velmira_ModMbrolaSetFlag(mod, flags, 0x7u);
  if (data[1] & 0x8u) set_fields(*mod, fields);

  OutBuf buf{};
  velmira_ModMbrolaGenPhraseP(mod, text.c_str(), &buf, mode);
  char *streamed = nullptr;
  size_t streamed_size = 0;
  FILE *out = open_memstream(&streamed, &streamed_size);
  if (out) {
    velmira_ModMbrolaGenPhrase(mod, text.c_str(), out, mode);
    std::fclose(out);
  }
  velmira_CloseModMbrola(mod);

  std::string_view buffered = buf.data ? std::string_view(buf.data, static_cast<size_t>(buf.length)) : "";
  if (out && buffered != std::string_view(streamed, streamed_size)) {
    std::fprintf(stderr, "stream and buffer differ\n");
    std::abort();
  }
  if (!buffered.empty() && buffered.back() != '\n') reject("unterminated", buffered);
  for (size_t start = 0; start < buffered.size();) {
    size_t end = buffered.find('\n', start);
    check_line(buffered.substr(start, end - start));
    start = end + 1;
  }
  std::free(streamed);
  std::free(buf.data);
  return 0;
}
