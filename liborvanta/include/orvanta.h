// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
/* liborvanta: Polish speech through native and SAPI-bridge engine servers.
 *
 * Every text, list or sample buffer returned to the caller is one malloc
 * block that the caller releases with free().  Error out-parameters (the last
 * argument, may be NULL) receive a fresh malloc'd message on failure only.
 *
 * No call waits without end: when no byte of a reply or of the samples
 * arrives for a voice's "readtimeout" (a key of its section, in ms: 30000
 * when absent, kept within 1000..600000), the call fails with ETIMEDOUT's
 * text.  Opening without a configuration file asks a local bridge for its
 * voices at most 10 s for each reply line and 30 s in all.
 *
 * A native engine's speech has no length: it ends where the engine closes
 * the connection in order, and a clean close cannot be told from the end of
 * the speech.  A connection that breaks (a reset, a read error) is a
 * failure with the system's text, never the samples that came before it. */
#ifndef ORVANTA_H
#define ORVANTA_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <netinet/in.h>

#if defined(__GNUC__)
#define ORVA_API __attribute__((visibility("default")))
#else
#define ORVA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MODE_NATIVE 1
#define MODE_SAPI   2

typedef struct ConfParam {
    struct ConfParam *next;   /* next (earlier-read) parameter of the section */
    char *value;              /* points into this block, behind the key */
    char key[1];              /* key, its terminator, then the value text */
} ConfParam;

typedef struct ConfSection {
    struct ConfSection *next; /* next (earlier-read) section */
    char name[32];            /* as written between the brackets */
    ConfParam *params;        /* last parameter read comes first */
} ConfSection;

typedef struct OrvaConf {
    ConfSection *sections;    /* last section read comes first */
    const char *error;        /* static message of the failing line, or NULL */
    int32_t lines;            /* lines read; the failing line's number */
    int32_t failed;           /* 1 when reading stopped at a failing line */
} OrvaConf;

typedef struct OrvaHandle {
    int32_t sex;              /* 0 male, 1 female */
    int32_t frequency;        /* sample rate of the returned samples, Hz */
    double silmpx;            /* loudness multiplier of the silence search */
    OrvaConf *conf;           /* owned by the handle */
    ConfSection *section;     /* the voice's section inside conf */
    int32_t mode;             /* MODE_NATIVE or MODE_SAPI */
    int32_t timeout;          /* connect budget, ms */
    /* native mode */
    struct sockaddr_in nativeAddr;
    int32_t nativePort;
    int32_t respawn;
    char *ivonacl;            /* owned; engine client program */
    char *voice;              /* owned; voice file of the engine client */
    pid_t pid;                /* engine client started by the library, or 0 */
    /* bridge mode */
    struct sockaddr_in sapiAddr;
    int32_t sapiPort;
    int32_t patched;          /* 1: stream dialect */
    char *path;               /* owned, may be NULL; directory of "osapi.wav" */
    int32_t engine;
    int32_t autospawn;
    char *spawndir;           /* owned, may be NULL */
    char *spawncmd;           /* owned, may be NULL */
    char *wine;               /* owned, may be NULL; WINEPREFIX of the bridge */
} OrvaHandle;

/* A request in flight: the socket descriptor (native mode, widened with its
 * sign) or the bridge stream (bridge mode).  Consumed by exactly one
 * ORVA_fetchWave or ORVA_freeWaveHandler. */
typedef void *WaveHandler;

/* Static text; never freed. */
ORVA_API const char *ORVA_version(void);

/* Open a voice section by name (ASCII case ignored).  Free with ORVA_close. */
ORVA_API OrvaHandle *ORVA_open(const char *name, char **error);
/* As ORVA_open; host (or NULL) and port (or 0) replace the section's keys. */
ORVA_API OrvaHandle *ORVA_openNetwork(const char *name, const char *host, int port, char **error);
/* Frees the handle and its configuration; stops no engine process. */
ORVA_API void ORVA_close(OrvaHandle *handle);

/* Fills addr from a dotted address or host name; 1 on success, 0 otherwise. */
ORVA_API int orva_InitAddr(const char *host, int port, struct sockaddr_in *addr);
/* Frees a configuration model and everything in it. */
ORVA_API void orva_FreeConf(OrvaConf *conf);

/* Section names of the configuration file, NULL-terminated; one block, free it. */
ORVA_API char **ORVA_voices(void);

/* A read-write stream on a new connection; close it with fclose. */
ORVA_API FILE *orva_ConnectFile(const struct sockaddr_in *addr, int timeout_ms);

/* UTF-8 to speakable ISO-8859-2; NULL when nothing but separators.  Free it. */
ORVA_API char *ORVA_toiso2(const char *text);
/* UTF-8 to its spoken form, still UTF-8; NULL only on failure.  Free it. */
ORVA_API char *ORVA_spokenForm(const char *text, char **error);

/* Silence search: 0 with the leading and trailing silent sample counts
 * stored, -1 when no speech is found. */
ORVA_API int ORVA_trimWave(OrvaHandle *handle, const int16_t *samples, int32_t count,
                  int32_t *leading, int32_t *trailing);
/* The pause before the last spoken part: 0 with start and length stored,
 * -1 (nothing stored) when the wave has no such pause. */
ORVA_API int ORVA_trimLastPart(OrvaHandle *handle, const int16_t *samples, int32_t count,
                      int32_t *start, int32_t *length);
/* A new buffer (free it) with inner pauses scaled by factor; *count updated.
 * NULL, with nothing stored, when no speech is found, the factor is NaN or
 * too large for 32-bit counts, or memory runs out.  leading and trailing may
 * be NULL; samples stay the caller's. */
ORVA_API int16_t *ORVA_Repauser(OrvaHandle *handle, const int16_t *samples, int32_t *count,
                       double factor, int32_t *leading, int32_t *trailing);

/* UTF-8 sentence to normalised, trimmed, pause-reshaped samples (free them). */
ORVA_API int16_t *ORVA_getSentence(OrvaHandle *handle, const char *text, int32_t *leading,
                          int32_t *length, int32_t *trailing, double factor, char **error);
/* ISO-8859-2 text to amplitude-normalised samples (free them).  In bridge
 * mode trailing blanks are cut off text in place. */
ORVA_API int16_t *ORVA_getWave(OrvaHandle *handle, char *text, int32_t *count, char **error);
/* Starts a request; (WaveHandler)-1 (native) or NULL (bridge) on failure. */
ORVA_API WaveHandler ORVA_initWave(OrvaHandle *handle, char *text, char **error);
/* Finishes a request: the engine's samples as delivered (free them). */
ORVA_API int16_t *ORVA_fetchWave(OrvaHandle *handle, WaveHandler request, int32_t *count, char **error);
/* Abandons a request without reading it. */
ORVA_API void ORVA_freeWaveHandler(OrvaHandle *handle, WaveHandler request);

#ifdef __cplusplus
}
#endif

#endif /* ORVANTA_H */
