// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* A module with every export of libvelmira_mbrola but the buffer phrase call. */
#include <stddef.h>

#include "velmira_mbrola.h"

// Defines the module's functions with bodies that do next to nothing, so that a driver loading
// this library finds those names but not velmira_ModMbrolaGenPhraseP. The LoadErrors test expects
// the driver to name that function and exit with status 1, so adding it here would defeat the
// test.
static ModMbrola record;

// Hands out the one static record, which is why closing has nothing to free.
ModMbrola *velmira_InitModMbrola(void *unused) { (void)unused; return &record; }
void velmira_CloseModMbrola(ModMbrola *mod) { (void)mod; }
void velmira_ModMbrolaSetFlag(ModMbrola *mod, uint32_t value, uint32_t mask) { (void)mod; (void)value; (void)mask; }
void velmira_ModMbrolaSetVoice(ModMbrola *mod, int32_t selector, ...) { (void)mod; (void)selector; }
int velmira_ModMbrolaExtras(void *a, void *b) { (void)a; (void)b; return 1; }
int velmira_InitInton(ModMbrola *mod) { (void)mod; return 1; }
int velmira_ReadInton(void *a, void *b) { (void)a; (void)b; return 1; }
void send_outbuf(OutBuf *buf, const char *text) { (void)buf; (void)text; }
void velmira_ModMbrolaBreak(const ModMbrola *mod, FILE *out, int32_t strength) { (void)mod; (void)out; (void)strength; }
void velmira_ModMbrolaBreakP(const ModMbrola *mod, OutBuf *buf, int32_t strength) { (void)mod; (void)buf; (void)strength; }
void velmira_ModMbrolaGenPhrase(const ModMbrola *mod, const char *text, FILE *out, int32_t mode) {
  (void)mod; (void)mode;
  fputs(text, out);
}
