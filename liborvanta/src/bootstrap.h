// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a missing "orvanta.cfg" from the voices of a local bridge.
#pragma once

#include <cstdio>

#include "net.h"

namespace orvanta {

// How long the bootstrap, which has no section to read a readtimeout from,
// waits for the bridge: for each reply line, and for the whole reply.
struct BootstrapPatience {
  int line_ms = 10000;
  int total_ms = 30000;
};

// Asks the bridge on 127.0.0.1 for its engines and writes path; 1 when a
// file was written.  Otherwise 0 with errno the failing step's; a bridge of
// another user is not asked, and sets *foreign (when given).
// *reached (when given) tells whether a bridge gave its whole reply.
int bootstrap_conf(const char *path, bool *foreign = nullptr, bool *reached = nullptr);
// Steps of bootstrap_conf after the request: reads engine lines from bridge
// (not closed) and writes path; 1 when a file was written.  limit, when
// given, is the bridge stream's read limit, which gets the patience's
// deadlines.  A reply that fails or runs out of time writes nothing.
int bootstrap_from_stream(FILE *bridge, const char *path, ReadLimit *limit = nullptr,
                          BootstrapPatience patience = {});

}  // namespace orvanta
