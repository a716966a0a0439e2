// Connecting with a millisecond budget, a socket as a stdio stream, and waits.
#pragma once

#include <cstdio>

#include <netinet/in.h>

namespace orvanta {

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

}  // namespace orvanta
