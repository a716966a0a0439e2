// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The native mode: its settings, the exchange (one line of text out, raw
// samples back on the same connection) and the respawn of the engine client.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvanta.h"

namespace orvanta {

inline constexpr int kNativePort = 9123;

// The handle of a native section; on failure null with the message stored
// (the model is freed either way when no handle is returned).
OrvaHandle *native_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error);
// Frees the texts a native handle owns.
void native_free(OrvaHandle *handle);
// 1 when value is a non-empty prefix of word, ASCII case ignored.
int prefix_of(const char *value, const char *word);

int native_connect(OrvaHandle *handle, char **error);
int native_send(OrvaHandle *handle, const char *text, char **error);
int16_t *native_receive(OrvaHandle *handle, int fd, int32_t *count, char **error);
int16_t *native_wave(OrvaHandle *handle, const char *text, int32_t *count, char **error);

// The most bytes a native response may bring: the sample count is a 32-bit
// signed number.
inline constexpr size_t native_max_bytes = size_t{INT32_MAX} * 2;

// native_receive with its limits as parameters: reads fd to the engine's
// close, and closes it; fails with EOVERFLOW's text once more than max_bytes
// came, with ETIMEDOUT's once no byte came for idle_ms, with the cut-reply
// message on a reset or an odd byte count, and with the system's text on
// another read error.
int16_t *receive_samples(int fd, size_t max_bytes, int idle_ms, int32_t *count, char **error);

}  // namespace orvanta
