// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* The public header must compile as plain C99. */
#include "orvanta.h"

int orvanta_header_c99_probe(void);
int orvanta_header_c99_probe(void) {
    OrvaHandle h;
    h.frequency = 22050;
    return h.frequency + MODE_NATIVE + MODE_SAPI;
}
