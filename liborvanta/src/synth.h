// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The synthesis calls: text in, samples out, through the handle's mode.
#pragma once

#include <cstdint>

#include "orvanta.h"

namespace orvanta {

// The mode's samples for ISO-8859-2 text, amplitude-normalised.
int16_t *fetch_wave(OrvaHandle *handle, char *text, int32_t *count, char **error);

}  // namespace orvanta
