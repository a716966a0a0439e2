// Address resolution, connecting with a millisecond budget, a socket as a
// stdio stream, and the wait for a reply.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net.h"
#include "orvanta.h"

namespace orvanta {

int wait_readable(int fd, int ms) {
  // poll, not select: a host may already hold more than FD_SETSIZE descriptors.
  struct pollfd p = {fd, POLLIN, 0};
  int r = poll(&p, 1, ms);
  if (r < 0) return -1;
  return r > 0 ? 1 : 0;
}

int connect_timeout(int fd, const struct sockaddr_in *addr, int budget_ms) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  const auto *sa = reinterpret_cast<const struct sockaddr *>(addr);
  if (connect(fd, sa, sizeof *addr) != 0) {
    if (errno != EINPROGRESS) return -1;
    // Waits of 1, 2, 4 ... ms; one still starts while the budget is not
    // below zero, so a budget of 1000 ms ends after 1023 ms of waiting.
    // 64 bits: an exported caller may give any int budget, and doubling an
    // int wait past 2^30 ms would overflow.
    long long wait = 1;
    long long budget = budget_ms;
    for (;;) {
      if (connect(fd, sa, sizeof *addr) == 0) break;
      // Linux answers a completed handshake on a repeated connect with EISCONN.
      if (errno == EISCONN) break;
      if (errno != EALREADY && errno != EINPROGRESS) return -1;
      if (budget < 0) {
        errno = ETIMEDOUT;
        return -1;
      }
      // Only a pause that may end early; its outcome does not matter.
      (void)wait_readable(fd, static_cast<int>(std::min<long long>(wait, INT_MAX)));
      budget -= wait;
      wait *= 2;
    }
  }
  if (fcntl(fd, F_SETFL, flags) < 0) return -1;
  return 0;
}

namespace {

ssize_t stream_read(void *cookie, char *buf, size_t size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  ssize_t n;
  do n = recv(fd, buf, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

// A peer that has gone away must not kill the host with SIGPIPE.
ssize_t stream_write(void *cookie, const char *buf, size_t size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd, buf + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int stream_close(void *cookie) {
  return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

}  // namespace

FILE *socket_stream(int fd) {
  cookie_io_functions_t io = {stream_read, stream_write, nullptr, stream_close};
  return fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "r+", io);
}

FILE *connect_stream(const struct sockaddr_in *addr, int timeout_ms, int *fd) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  if (*fd < 0) return nullptr;
  FILE *stream = connect_timeout(*fd, addr, timeout_ms) == 0 ? socket_stream(*fd) : nullptr;
  if (stream == nullptr) {
    int saved = errno;
    close(*fd);
    errno = saved;
    *fd = -1;
  }
  return stream;
}

}  // namespace orvanta

extern "C" ORVA_API FILE *orva_ConnectFile(const struct sockaddr_in *addr, int timeout_ms) {
  try {
    int fd = -1;
    return orvanta::connect_stream(addr, timeout_ms, &fd);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}

extern "C" ORVA_API int orva_InitAddr(const char *host, int port, struct sockaddr_in *addr) {
  if (inet_aton(host, &addr->sin_addr) == 0) {
    const hostent *he = gethostbyname(host);
    if (he == nullptr || he->h_addr_list[0] == nullptr) return 0;
    std::memcpy(&addr->sin_addr, he->h_addr_list[0], sizeof addr->sin_addr);
    endhostent();
  }
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  return 1;
}
