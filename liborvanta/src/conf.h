// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding, reading and parsing "orvanta.cfg"; the values both modes read the
// same way; and the release of the handle that owns a model.  Nothing here
// touches a socket or a process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "orvanta.h"

namespace orvanta {

// A section without host (and no host argument) talks to this machine.
inline constexpr const char kLocalHost[] = "127.0.0.1";

// The file name the library reads, and the one a missing file is bootstrapped for.
inline constexpr const char kConfName[] = "orvanta.cfg";

// name as given, else HOME/.name for a name that starts with neither "/" nor
// "."; null with errno set when neither opens.  When the per-user file was
// looked for and not opened, its path goes to *user_path (if given).
FILE *open_conf_file(const char *name, std::string *user_path = nullptr);
// The model of the file open_conf_file finds; null with errno set when none.
OrvaConf *read_conf(const char *name);
// The model of an open file, which this closes.
OrvaConf *read_conf_file(FILE *file);
int parse_conf_line(OrvaConf *conf, char *line);   // 1 ok, 0 failed (error set)
// A trimmed line that is a section header, "[" name "]" and nothing after:
// true with *name between the brackets.
bool section_header(const char *line, std::string_view *name);
int unquote_value(char *value);                    // 1 ok, 0 rejected
const char *conf_get(const ConfSection *section, const char *key);
int parse_bool(const char *text);                  // 1, 0, or -1
const char *conf_abs_path(const ConfSection *section, const char *key, char **error);
char *expand_tilde(const char *text);              // malloc'd copy, or null for null
char *trim_blank(char *text);
// ASCII-only case folding and comparison, independent of the host's locale.
unsigned char ascii_lower(unsigned char c);
bool ascii_equal(const char *a, const char *b);
// The first n bytes of a and b equal, ASCII case ignored.
bool ascii_equal_n(const char *a, const char *b, size_t n);

// Settings read the same way by both modes.
double conf_silmpx(const ConfSection *section);            // a decimal real in any locale, 1.0 when absent
int conf_timeout(const ConfSection *section);              // 1000 absent, clamped 200..5000
// True, with the number in *value, when text is a whole decimal number
// that fits a long: an optional sign (when sign allows it), then digits only.
bool whole_number(const char *text, bool sign, long *value);
// How long a reply or the samples may keep the library waiting for their
// next byte, in ms: 30000 absent (or no section), clamped 1000..600000.
int conf_readtimeout(const ConfSection *section);
// False, with the message stored, when readtimeout is present and no whole
// number: the open fails then rather than read it as some other time.
bool conf_readtimeout_ok(const ConfSection *section, char **error);
int conf_port(const ConfSection *section, int port_arg, int default_port);
// A TCP port: 1..65535.  Any other value fails the open with the address message.
bool port_in_range(int port);
const char *conf_host(const ConfSection *section, const char *host_arg);

// What a mode frees of its own in a handle (its owned texts).
using ModeFree = void (*)(OrvaHandle *handle);
// Frees the handle's model, the mode's texts (free_mode may be null) and the handle.
void free_handle(OrvaHandle *handle, ModeFree free_mode);
// A failed setup's return: frees the handle when there is one (it owns conf
// by then), else conf alone; null.
OrvaHandle *setup_failed(OrvaConf *conf, OrvaHandle *handle, ModeFree free_mode);

}  // namespace orvanta
