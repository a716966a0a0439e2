// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The one way messages reach an error out-parameter.
#pragma once

#include <cstddef>

namespace orvanta {

// Stores a fresh malloc'd, printf-formatted message when err is not null.
void set_error(char **err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Stores a copy of strerror(errno) when err is not null; errno is preserved.
void set_errno_error(char **err);
// A reply that failed after got bytes: a reset (which the engines send
// whenever they do not finish the speech) is said to be cut, in the
// library's words; any other error is the system's text.  errno is preserved.
void set_reply_error(char **err, size_t got);
// Samples of 16 bits came as an odd number of bytes: a reply cut short.
void set_odd_bytes_error(char **err, size_t bytes);

}  // namespace orvanta
