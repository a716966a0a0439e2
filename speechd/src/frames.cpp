// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames.h"

#include <cstdio>

namespace orvanta::sd {
namespace {

constexpr char kEscape = 0x7D;

// LF (0x0A) goes out as 0x7D 0x2A, and 0x7D itself as 0x7D 0x5D.
void put_escaped(std::string &out, unsigned char byte) {
  if (byte == '\n' || byte == static_cast<unsigned char>(kEscape)) {
    out += kEscape;
    out += static_cast<char>(byte ^ 0x20);
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string audio_frame(std::span<const int16_t> samples, int rate) {
  char head[160];
  // Even the widest int and a 20-digit count bring the header to 122 bytes, so it fits and n is
  // its true length.
  int n = std::snprintf(head, sizeof head,
                        "705-bits=16\n705-num_channels=1\n705-sample_rate=%d\n705-num_samples=%zu\n"
                        "705-big_endian=0\n705-AUDIO",
                        rate, samples.size());
  std::string out(head, static_cast<size_t>(n));
  out.reserve(out.size() + samples.size() * 2 + samples.size() / 64 + 16);
  out += '\0';
  for (int16_t s : samples) {
    // Made unsigned so that the shift yields the plain high byte: -2 is 0xFFFE and leaves as FE,
    // FF.
    auto u = static_cast<uint16_t>(s);
    put_escaped(out, static_cast<unsigned char>(u & 0xFF));
    put_escaped(out, static_cast<unsigned char>(u >> 8));
  }
  out += "\n705 AUDIO\n";
  return out;
}

std::string unescape_audio(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    // XOR with 0x20 undoes itself. A lone 0x7D at the very end has no partner and is kept as it
    // is.
    if (escaped[i] == kEscape && i + 1 < escaped.size()) out += static_cast<char>(escaped[++i] ^ 0x20);
    else out += escaped[i];
  }
  return out;
}

}  // namespace orvanta::sd
