// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* Compiled as C99 only: the public header must stay plain C. */
#include "velmira_mbrola.h"

int velmira_header_c99_check(void);
int velmira_header_c99_check(void) {
    OutBuf buf = {0, 0, 0};
    return (int)sizeof(ModMbrola) + buf.length;
}
