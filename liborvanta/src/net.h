// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Address resolution, connecting with a millisecond budget, a socket as a
// stdio stream with limits on how long a read waits, and the owner check of
// servers on this machine.
#pragma once

#include <cstdio>
#include <string>

#include <netinet/in.h>

namespace orvanta {

int connect_timeout(int fd, const struct sockaddr_in *addr, int budget_ms);

// Milliseconds on the monotonic clock, for read deadlines.
long long monotonic_ms();

// How long a read of a socket stream waits for its next bytes: at most
// idle_ms (negative: no limit) and not past deadline_ms (monotonic_ms(); 0:
// none).  A read that runs out fails with ETIMEDOUT.
struct ReadLimit {
  int idle_ms = -1;
  long long deadline_ms = 0;
};

// A close-on-exec TCP socket connected to addr within timeout_ms, or -1
// with errno set.  A server on 127.0.0.0/8 whose socket belongs to another
// user of this machine is refused: -1 with errno EACCES and *foreign set.
int connect_tcp(const struct sockaddr_in *addr, int timeout_ms, bool *foreign);
// The message of a failed connect_tcp: the foreign server's, else the
// system's text for errno.
void set_connect_error(char **error, const struct sockaddr_in *addr, bool foreign);

// A read-write stdio stream over a connected socket whose writes never raise
// SIGPIPE and whose reads keep to limit; fclose closes the socket.  *live
// (when given) is the stream's own limit, which the caller may change while
// the stream is open.  Null on failure (fd left open).
// held (when not -1) is a descriptor that lives as long as the stream: it
// is closed with it, and with it any lock it carries.
FILE *socket_stream(int fd, ReadLimit limit = {}, ReadLimit **live = nullptr, int held = -1);
// connect_tcp and socket_stream in one; the socket goes to *fd (else -1): a
// stream made with fopencookie has no descriptor of its own, and a caller
// may need to wait on the socket.  errno is the failing step's.
FILE *connect_stream(const struct sockaddr_in *addr, int timeout_ms, int *fd, ReadLimit limit = {},
                     ReadLimit **live = nullptr, bool *foreign = nullptr, int held = -1);
// The name of an address among the user's lock files: "127.0.0.1-9123".
std::string start_key(const struct sockaddr_in *addr);
// Waits up to ms for fd to become readable: 1 readable, 0 timed out, -1 error.
int wait_readable(int fd, int ms);

}  // namespace orvanta
