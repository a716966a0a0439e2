// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-8 to speakable ISO-8859-2 (ORVA_toiso2's body), and back to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

int32_t utf8_next(const char **cursor);
bool is_separator(int32_t c);
size_t normalise_text(const char *src, char *dst); // bytes with terminator, 0 when none
char *iso2_to_utf8(const char *text);              // null on failure

}  // namespace orvanta
