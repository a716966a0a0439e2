// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The bridge mode: its settings, the start of the bridge server, the line
// protocol and the WAV result.
#pragma once

#include <cstdint>
#include <cstdio>

#include "orvanta.h"

namespace orvanta {

// The handle of a bridge section; on failure null with the message stored
// (the model is freed either way when no handle is returned).
OrvaHandle *sapi_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error);
// Frees the texts a bridge handle owns.
void sapi_free(OrvaHandle *handle);
FILE *sapi_autospawn(OrvaHandle *handle);
int sapi_command(FILE *stream, const char *command, char reply[256]);
FILE *sapi_send(OrvaHandle *handle, char *text, char **error);
int16_t *sapi_receive(OrvaHandle *handle, FILE *stream, int32_t *count, char **error);
int16_t *sapi_wave(OrvaHandle *handle, char *text, int32_t *count, char **error);
// The autospawn command with %P made the port (malloc'd; free it).
char *sapi_spawn_command(const char *spawncmd, int port);
// Reads the reply to getEngine; true with *engine set when voice was found.
bool sapi_find_engine(FILE *stream, const char *voice, int32_t *engine);

}  // namespace orvanta
