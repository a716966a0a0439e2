// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The one way messages reach an error out-parameter.
#pragma once

namespace orvanta {

// Stores a fresh malloc'd, printf-formatted message when err is not null.
void set_error(char **err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Stores a copy of strerror(errno) when err is not null; errno is preserved.
void set_errno_error(char **err);

}  // namespace orvanta
