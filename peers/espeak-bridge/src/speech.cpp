// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstring>

#include <espeak-ng/speak_lib.h>

#include "bridge.h"

namespace bridge {
namespace {

int collect(short *wav, int count, espeak_EVENT *events) {
  auto *out = static_cast<std::vector<int16_t> *>(events->user_data);
  if (wav != nullptr && count > 0 && out != nullptr) out->insert(out->end(), wav, wav + count);
  return 0;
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
  int sample_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  if (sample_rate > 0) espeak_SetSynthCallback(collect);
  return sample_rate;
}

bool synthesize(const Engine &engine, int volume, int rate, const std::string &text,
                std::vector<int16_t> *samples) {
  if (espeak_SetVoiceByName(engine.espeak_voice.c_str()) != EE_OK) return false;
  // SAPI rates run from -10 to 10, each step about a tenth of a tripling.
  int wpm = static_cast<int>(175.0 * std::pow(3.0, rate / 10.0));
  espeak_SetParameter(espeakRATE, wpm, 0);
  espeak_SetParameter(espeakVOLUME, volume, 0);
  samples->clear();
  espeak_ERROR r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, samples);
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
