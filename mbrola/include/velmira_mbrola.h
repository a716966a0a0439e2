// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
/* libvelmira_mbrola: phonetic transcription of one Polish phrase to MBROLA
 * input text, loaded by the synthesiser and bound by name.
 *
 * A settings record comes from velmira_InitModMbrola and goes back with
 * velmira_CloseModMbrola.  Text written to an OutBuf stays in one malloc
 * block that the caller releases with free(data).  Built-in tables that a
 * record points at are constant and never freed. */
#ifndef VELMIRA_MBROLA_H
#define VELMIRA_MBROLA_H

#include <stdint.h>
#include <stdio.h>

#if defined(__GNUC__)
#define VELMIRA_API __attribute__((visibility("default")))
#else
#define VELMIRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of ModMbrola.flags. */
#define MODF_GROUPS       0x1u
#define MODF_SOFT_BREAKS  0x2u
#define MODF_MARKS        0x4u

/* Rule flag bits of DurationRule.flags. */
#define RULE_PAUSE_AFTER    0x1u
#define RULE_ADDLEN         0x2u
#define RULE_SUBLEN         0x4u
#define RULE_AFTER_I        0x8u
#define RULE_DOUBLE_NEXT    0x10u
#define RULE_EXTRA_n        0x20u
#define RULE_EXTRA_N        0x40u
#define RULE_AFTER_i        0x80u
#define RULE_BEFORE_j       0x100u
#define RULE_BEFORE_s       0x200u
#define RULE_BEFORE_f       0x400u
#define RULE_BEFORE_s_SOFT  0x800u
#define RULE_BEFORE_S       0x1000u
#define RULE_BEFORE_I       0x2000u
#define RULE_BEFORE_z       0x4000u
#define RULE_BEFORE_Z       0x8000u
#define RULE_BEFORE_x       0x10000u

/* The intonation model; its layout is internal to the module. */
typedef struct IntonModel IntonModel;

typedef struct MbrolaPhone {
    const char *symbol;       /* symbol in the transcription, 1 to 3 characters */
    const char *mbrola;       /* MBROLA phoneme name written to the output */
    int32_t duration;         /* base duration, ms */
    int32_t is_vowel;         /* nonzero for a vowel */
    int32_t rule_count;       /* number of the phone's duration rules */
    uint64_t first_rule;      /* index of its first rule in the rule table */
} MbrolaPhone;

typedef struct DurationRule {
    const char *left;         /* condition on the previous phone, or NULL */
    const char *right;        /* condition on the next phone, or NULL */
    uint64_t flags;           /* RULE_* bits */
    int64_t length;           /* ms; 0 leaves the duration alone */
} DurationRule;

typedef struct ScalePair {
    double dur_scale;
    double pitch_scale;
} ScalePair;

typedef struct ModMbrola {
    const MbrolaPhone *one_char_phones;
    const MbrolaPhone *two_char_phones;
    int32_t one_char_count;
    int32_t two_char_count;
    const IntonModel *inton_model;
    int32_t phrase_pause[16];  /* ms, by the low four bits of the phrase mode */
    int32_t break_pause[6];    /* ms, by break strength 1..5 */
    ScalePair mark_scale[10];  /* by the digit of the latest brace mark */
    int32_t dur_i;
    int32_t dur_pause;
    int32_t punct_stretch;
    int32_t dur_double;
    int32_t min_final_dur;
    int32_t dur_I;
    int32_t dur_j;
    int32_t dur_sibilant;
    int32_t dur_f;
    int32_t dur_x;
    int32_t group_base;
    int32_t group_min;
    float group_factor;
    uint32_t flags;            /* MODF_* bits */
} ModMbrola;

/* A growable text buffer owned by the caller; start with all fields zero,
 * release with free(data). */
typedef struct OutBuf {
    char *data;
    int32_t length;            /* characters stored, without the terminator */
    int32_t capacity;          /* bytes allocated; 0 before the first append */
} OutBuf;

/* New record holding the defaults; the caller releases it with
 * velmira_CloseModMbrola.  NULL when memory is short.  The argument is not read. */
VELMIRA_API ModMbrola *velmira_InitModMbrola(void *unused);
/* Releases a record from velmira_InitModMbrola (NULL is allowed). */
VELMIRA_API void velmira_CloseModMbrola(ModMbrola *mod);
/* flags becomes (flags & ~mask) | (value & mask). */
VELMIRA_API void velmira_ModMbrolaSetFlag(ModMbrola *mod, uint32_t value, uint32_t mask);
/* Selector 3 takes an int, clamped to 0..50, as punct_stretch; selectors 1
 * and 2 take a double and ignore it; other selectors read nothing. */
VELMIRA_API void velmira_ModMbrolaSetVoice(ModMbrola *mod, int32_t selector, ...);
/* Returns 1; the arguments are not read. */
VELMIRA_API int velmira_ModMbrolaExtras(void *unused1, void *unused2);
/* Points the record at the built-in intonation model; returns 1. */
VELMIRA_API int velmira_InitInton(ModMbrola *mod);
/* Returns 1; no intonation data is read from outside. */
VELMIRA_API int velmira_ReadInton(void *unused1, void *unused2);

/* Appends a NUL-terminated text; the buffer keeps ownership of its block. */
VELMIRA_API void send_outbuf(OutBuf *buf, const char *text);
/* Writes the pause line of break strength 1..5; other strengths write nothing. */
VELMIRA_API void velmira_ModMbrolaBreak(const ModMbrola *mod, FILE *out, int32_t strength);
VELMIRA_API void velmira_ModMbrolaBreakP(const ModMbrola *mod, OutBuf *buf, int32_t strength);

/* Writes one phrase as MBROLA input text to the stream or appends it to the
 * buffer; mode is the phrase mode word. */
VELMIRA_API void velmira_ModMbrolaGenPhrase(const ModMbrola *mod, const char *text, FILE *out, int32_t mode);
VELMIRA_API void velmira_ModMbrolaGenPhraseP(const ModMbrola *mod, const char *text, OutBuf *buf, int32_t mode);

#ifdef __cplusplus
}
#endif

#endif
