// Declarations shared inside liborvanta: each concern's internal calls that
// another concern (or a test) uses.  The owner of each block is its source file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "orvanta.h"

namespace orvanta {

// ---- error.cpp: the one way messages reach an error out-parameter --------
// Stores a fresh malloc'd, printf-formatted message when err is not null.
void set_error(char **err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Stores a copy of strerror(errno) when err is not null; errno is preserved.
void set_errno_error(char **err);

// ---- conf.cpp --------------------------------------------------------------
FILE *open_conf_file(const char *name);
OrvaConf *read_conf(const char *name);
int parse_conf_line(OrvaConf *conf, char *line);   // 1 ok, 0 failed (error set)
int unquote_value(char *value);                    // 1 ok, 0 rejected
const char *conf_get(const ConfSection *section, const char *key);
int parse_bool(const char *text);                  // 1, 0, or -1
const char *conf_abs_path(const ConfSection *section, const char *key, char **error);
char *expand_tilde(const char *text);              // malloc'd copy, or null for null
char *trim_blank(char *text);
// ASCII-only case folding and comparison, independent of the host's locale.
unsigned char ascii_lower(unsigned char c);
bool ascii_equal(const char *a, const char *b);

// ---- bootstrap.cpp -----------------------------------------------------------
int bootstrap_conf(const char *path);              // 1 when a file was written
char *next_colon_field(char **cursor);
// Steps of bootstrap_conf after the request: reads engine lines from bridge
// (not closed) and writes path; 1 when a file was written.
int bootstrap_from_stream(FILE *bridge, const char *path);

// ---- voice.cpp -------------------------------------------------------------
OrvaHandle *open_voice(const char *name, const char *host, int port, char **error);
OrvaHandle *native_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error);
int prefix_of(const char *value, const char *word);
void native_free(OrvaHandle *handle);
// A failed setup's return: frees the handle when there is one (it owns conf
// by then), else conf alone; null.
OrvaHandle *setup_failed(OrvaConf *conf, OrvaHandle *handle);
// Settings read the same way by both modes.
double conf_silmpx(const ConfSection *section);            // strtod, 1.0 when absent
int conf_timeout(const ConfSection *section);              // 1000 absent, clamped 200..5000
int conf_port(const ConfSection *section, int port_arg, int default_port);
const char *conf_host(const ConfSection *section, const char *host_arg);

// ---- net.cpp ---------------------------------------------------------------
int connect_timeout(int fd, const struct sockaddr_in *addr, int budget_ms);
// A read-write stdio stream over a connected socket whose writes never raise
// SIGPIPE; fclose closes the socket.  Null on failure (fd left open).
FILE *socket_stream(int fd);
// orva_ConnectFile that also hands back the socket (else -1): a stream made
// with fopencookie has no descriptor of its own, and a caller may need to
// wait on the socket.  errno is the failing step's.
FILE *connect_stream(const struct sockaddr_in *addr, int timeout_ms, int *fd);
// Waits up to ms for fd to become readable: 1 readable, 0 timed out, -1 error.
int wait_readable(int fd, int ms);
// The pause between connects to a server just started; a signal does not
// cut it short.
void sleep_one_second();

// ---- native.cpp --------------------------------------------------------------
int native_connect(OrvaHandle *handle, char **error);
int native_send(OrvaHandle *handle, const char *text, char **error);
int16_t *native_receive(OrvaHandle *handle, int fd, int32_t *count, char **error);
int16_t *native_wave(OrvaHandle *handle, const char *text, int32_t *count, char **error);

// ---- sapi.cpp --------------------------------------------------------------
OrvaHandle *sapi_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error);
void sapi_free(OrvaHandle *handle);
FILE *sapi_autospawn(OrvaHandle *handle);
int sapi_command(FILE *stream, const char *command, char reply[256]);
FILE *sapi_send(OrvaHandle *handle, char *text, char **error);
int16_t *sapi_receive(OrvaHandle *handle, FILE *stream, int32_t *count, char **error);
int16_t *sapi_wave(OrvaHandle *handle, char *text, int32_t *count, char **error);
// The autospawn command with %P made the port (malloc'd; free it).
char *sapi_spawn_command(const char *spawncmd, int port);
// Reads the reply to getEngine; true with *engine set when voice was found.
bool sapi_find_engine(FILE *stream, const char *voice, int32_t *engine);

// ---- text.cpp ----------------------------------------------------------------
int32_t utf8_next(const char **cursor);
bool is_separator(int32_t c);
size_t normalise_text(const char *src, char *dst); // bytes with terminator, 0 when none
char *iso2_to_utf8(const char *text);              // null on failure

// ---- audio.cpp -------------------------------------------------------------
struct WaveBuffer {
  double factor;
  const int16_t *cursor;
  int16_t *samples;
  int32_t capacity;
  int32_t count;
};
double block_level(const int16_t *p);
void normalise_amplitude(int16_t *samples, int32_t n);
bool wave_append(WaveBuffer *buffer, int32_t n);   // false when growth failed
bool wave_reshape(WaveBuffer *buffer, int32_t n);
// False for a factor that is NaN or would make n samples overflow 32-bit counts.
bool pause_factor_fits(int32_t n, double factor);
// The body of ORVA_Repauser, telling its caller why no buffer came back.
struct Repause {
  enum Status { done, no_speech, bad_factor, no_memory } status;
  int16_t *samples;  // the new buffer when done, else null
};
// exact_levels: measure every block in full instead of deciding from the
// block's integer sum where that is certain (the results are the same).
Repause repause(OrvaHandle *handle, const int16_t *samples, int32_t *count, double factor, int32_t *leading,
                int32_t *trailing, bool exact_levels = false);
int trim_wave(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *leading, int32_t *trailing,
              bool exact_levels = false);
int trim_last_part(const OrvaHandle *handle, const int16_t *samples, int32_t count, int32_t *start, int32_t *length,
                   bool exact_levels = false);

// ---- synth.cpp -------------------------------------------------------------
int16_t *fetch_wave(OrvaHandle *handle, char *text, int32_t *count, char **error);

}  // namespace orvanta
