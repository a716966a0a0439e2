// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* The one call that velmira-prep takes from the synthesiser's library
 * libvelmira. Plain C, usable from C and C++. */
#ifndef VELMIRA_H
#define VELMIRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of velmira_utf2iso, combined with |. */
/* Characters that ISO-8859-2 lacks get a near form (a base letter and a
 * combining mark become the precomposed letter; typographic marks, other
 * Latin letters and a few symbols become ASCII; zero-width characters are
 * dropped); without this flag each of them becomes "?". */
#define VELMIRA_UTF2ISO_NEAR 1
/* Lines run on: tab, line feed, vertical tab, form feed and carriage return
 * (and a carriage return with its line feed) become one space each. It never
 * makes the text longer, so a size asked without it is enough with it. */
#define VELMIRA_UTF2ISO_RUNON 2

/* A buffer of this many bytes holds what velmira_utf2iso writes for the
 * UTF-8 bytes of one character, terminator included. */
#define VELMIRA_UTF2ISO_CHAR_MAX 8

/* Converts the zero-terminated UTF-8 text to ISO-8859-2. Invalid UTF-8
 * becomes "?" (one per broken or impossible sequence). reserved must be 0.
 * With out NULL: returns the bytes the converted text needs, terminator
 * included. With out: writes the zero-terminated text there and returns the
 * same count. Returns 0, writing nothing, when the converted text is empty
 * (or text is NULL, or reserved is not 0).
 * Ownership: out is the caller's, at least the size returned for the same
 * text with the same VELMIRA_UTF2ISO_NEAR bit; nothing is allocated. */
int32_t velmira_utf2iso(const char *text, char *out, int flags, int reserved);

#ifdef __cplusplus
}
#endif

#endif
