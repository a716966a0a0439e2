// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstring>

#include <espeak-ng/speak_lib.h>

#include "bridge.h"

namespace bridge {
namespace {

int collect(short *wav, int count, espeak_EVENT *events) {
  auto *sink = static_cast<SampleSink *>(events->user_data);
  if (sink == nullptr) return 0;
  return sink->take(wav, wav != nullptr && count > 0 ? count : 0) ? 0 : 1;  // 1 stops espeak-ng
}

void put16(std::string &s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

}  // namespace

int speech_init() {
  // Chunks of 60 ms of speech, each made in some 50 microseconds: a client
  // that has gone is noticed at the next one.
  int sample_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 60, nullptr, 0);
  if (sample_rate > 0) espeak_SetSynthCallback(collect);
  return sample_rate;
}

bool synthesize(const std::string &espeak_voice, int volume, int rate, const std::string &text, SampleSink *sink) {
  if (espeak_SetVoiceByName(espeak_voice.c_str()) != EE_OK) return false;
  // SAPI rates run from -10 to 10, each step about a tenth of a tripling.
  int wpm = static_cast<int>(175.0 * std::pow(3.0, rate / 10.0));
  espeak_SetParameter(espeakRATE, wpm, 0);
  espeak_SetParameter(espeakVOLUME, volume, 0);
  espeak_ERROR r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, sink);
  return r == EE_OK && espeak_Synchronize() == EE_OK;
}

std::string make_wav(const std::vector<int16_t> &samples, int sample_rate) {
  uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::string wav;
  wav.reserve(44 + data);
  wav += "RIFF";
  put32(wav, 36 + data);
  wav += "WAVEfmt ";
  put32(wav, 16);
  put16(wav, 1);  // PCM
  put16(wav, 1);  // mono
  put32(wav, static_cast<uint32_t>(sample_rate));
  put32(wav, static_cast<uint32_t>(sample_rate) * 2);
  put16(wav, 2);
  put16(wav, 16);
  wav += "data";
  put32(wav, data);
  for (int16_t s : samples) put16(wav, static_cast<uint16_t>(s));
  return wav;
}

}  // namespace bridge
