// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Audio handed to the server: one 705 message per chunk.
#ifndef SD_ORVANTA_FRAMES_H
#define SD_ORVANTA_FRAMES_H

#include <cstdint>
#include <span>
#include <string>

namespace orvanta::sd {

// The whole 705 message for one chunk of 16-bit mono samples, sent little
// endian; the sample bytes are escaped so that neither LF nor 0x7D appears
// raw (each becomes 0x7D and the byte XOR 0x20).
std::string audio_frame(std::span<const int16_t> samples, int rate);

// The samples of a frame's escaped data again (what the server does).
std::string unescape_audio(std::string_view escaped);

}  // namespace orvanta::sd

#endif
