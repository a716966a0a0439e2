// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error.h"

namespace orvanta {

// The old value of *err is overwritten, not freed.
void set_error(char **err, const char *fmt, ...) {
  if (err == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  char *text = nullptr;
  // After a failure the pointer's content is undefined, so it is reset and the caller gets null
  // for a message.
  if (vasprintf(&text, fmt, ap) < 0) text = nullptr;
  va_end(ap);
  *err = text;
}

void set_errno_error(char **err) {
  int saved = errno;
  if (err != nullptr) {
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
    const char *text = strerror_r(saved, buf, sizeof buf);
    *err = strdup(text);
  }
  // A failing strdup may have changed errno.
  errno = saved;
}

void set_reply_error(char **err, size_t got) {
  int saved = errno;
  // Only a reset reports got; a timeout after 4096 bytes gives just the system's text.
  if (saved == ECONNRESET)
    set_error(err, "Odpowiedź serwera urwana: połączenie zerwane po %zu bajtach", got);
  else
    set_errno_error(err);
  errno = saved;
}

// receive_samples comes here after an orderly close, for instance with 4097 bytes.
void set_odd_bytes_error(char **err, size_t bytes) {
  set_error(err, "Odpowiedź serwera urwana: nieparzysta liczba bajtów próbek (%zu)", bytes);
}

}  // namespace orvanta
