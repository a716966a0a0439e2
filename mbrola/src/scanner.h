// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The transcription scanner: one phone at a time, with the punctuation and
// marks that stand before it.
#pragma once

#include <cstdint>

#include "velmira_mbrola.h"

namespace velmira_mbrola {

// The phone whose symbol begins the text at *cursor (two-character table
// first), advancing *cursor past it; null, cursor untouched, when none.
const MbrolaPhone *find_phone(const ModMbrola *mod, const char **cursor);
// Skips separators, punctuation and marks up to the next phone.  end is
// always written when given; punct, digit and separated only when a phone is
// found; mark only when a phone is found and a mark with s or b preceded it.
const MbrolaPhone *scan_phone(const ModMbrola *mod, const char *text, const char **end,
                              int32_t *punct, int32_t *digit, int32_t *mark, int32_t *separated);

}  // namespace velmira_mbrola
