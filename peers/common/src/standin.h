// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by espeak-engine and espeak-bridge.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace standin {

// The user owning the socket at the other end of the accepted loopback TCP
// connection fd, as the kernel's socket diagnostics report it; -1 with errno
// set when it cannot be told.
long peer_user(int fd);

// Whether a connection may be served: by the server's own user only, unless
// any_user is set.  Writes a one-line Polish message to stderr when refused.
bool peer_allowed(const char *program, int fd, bool any_user);

// The text as espeak-ng should read it: "~'" (letters that must stay apart)
// becomes an apostrophe, which espeak-ng reads as such a break inside a word;
// "~!" (stress on the syllable that follows) is dropped, as espeak-ng's plain
// text has no way to place a stress; any other "~" stays and is read aloud.
std::string speakable(std::string_view text);

// How many syntheses a server runs at once when not told: one per processor
// this process may run on (sched_getaffinity), at most max_default_workers,
// and no more than one per worker_budget_mib of MemAvailable (at least one).
// A worker itself stays within a few MiB; the budget leaves the rest of the
// machine its memory when it is short.
inline constexpr int max_default_workers = 16;
inline constexpr long worker_budget_mib = 64;
int default_workers();
// The rule itself: `available_kib` below 0 when MemAvailable is unknown.
int workers_for(int cpus, long available_kib);
// MemAvailable of /proc/meminfo in KiB, -1 when it cannot be read.
long mem_available_kib();

}  // namespace standin
