// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Address resolution, connecting with a millisecond budget, a socket as a
// stdio stream with read limits, the wait for a reply, and the owner check
// of servers on this machine.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "error.h"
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

std::string start_key(const struct sockaddr_in *addr) {
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &addr->sin_addr, host, sizeof host);
  return std::string(host) + "-" + std::to_string(ntohs(addr->sin_port));
}

long long monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

// The socket of a stream and the limit its reads keep to.
struct StreamCookie {
  int fd;
  ReadLimit limit;
  int held;
};

// Waits for the next bytes within the limit: 1 readable, 0 ran out, -1 error.
int wait_within(int fd, const ReadLimit &limit) {
  for (;;) {
    long long ms = limit.idle_ms;
    if (limit.deadline_ms != 0) {
      long long left = std::max(0LL, limit.deadline_ms - monotonic_ms());
      ms = ms < 0 ? left : std::min(ms, left);
    }
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::min<long long>(ms, INT_MAX)));
    if (r >= 0) return r > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
}

ssize_t stream_read(void *cookie, char *buf, size_t size) {
  auto *c = static_cast<StreamCookie *>(cookie);
  int ready = wait_within(c->fd, c->limit);
  if (ready <= 0) {
    if (ready == 0) errno = ETIMEDOUT;
    return -1;
  }
  ssize_t n;
  do n = recv(c->fd, buf, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

// A peer that has gone away must not kill the host with SIGPIPE.
ssize_t stream_write(void *cookie, const char *buf, size_t size) {
  int fd = static_cast<StreamCookie *>(cookie)->fd;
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
  auto *c = static_cast<StreamCookie *>(cookie);
  int r = close(c->fd);
  if (c->held >= 0) close(c->held);
  delete c;
  return r;
}

// The kernel's state of a connection request not yet a socket of its own.
constexpr int kTcpNewSynRecv = 12;

bool on_loopback(const struct sockaddr_in *addr) { return (ntohl(addr->sin_addr.s_addr) >> 24) == 127; }

// The uid of the server's end of a connection on this machine, as the kernel
// tells it through sock_diag; -1 when it cannot tell.  The server's end is
// the socket whose source is our peer and whose destination is us.
long long server_uid(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t llen = sizeof local, plen = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &llen) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen) != 0)
    return -1;
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = ~0U;
  ask.request.id.idiag_sport = peer.sin_port;
  ask.request.id.idiag_dport = local.sin_port;
  ask.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  ask.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long long uid = -1;
  alignas(nlmsghdr) char answer[8192];
  if (sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
          static_cast<ssize_t>(sizeof ask) &&
      wait_readable(nl, 1000) == 1) {
    ssize_t n = recv(nl, answer, sizeof answer, 0);
    for (auto *h = reinterpret_cast<nlmsghdr *>(answer); n > 0 && NLMSG_OK(h, static_cast<unsigned>(n));
         h = NLMSG_NEXT(h, n)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
      const auto *msg = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
      // A connection not yet accepted into a full socket, or one already
      // closed, is reported without its owner.
      if (msg->idiag_state != TCP_SYN_RECV && msg->idiag_state != TCP_TIME_WAIT &&
          msg->idiag_state != kTcpNewSynRecv)
        uid = msg->idiag_uid;
      break;
    }
  }
  close(nl);
  return uid;
}

// True when the other end of fd, on 127.0.0.0/8, belongs to another user.
// The server's socket may still be on its way from the handshake to a full
// socket for a moment after our connect returns.
bool foreign_server(int fd, const struct sockaddr_in *addr) {
  if (!on_loopback(addr)) return false;
  for (int i = 0; i < 20; ++i) {
    long long uid = server_uid(fd);
    if (uid >= 0) return static_cast<uid_t>(uid) != geteuid();
    usleep(1000);
  }
  return false;  // the kernel cannot tell: nothing to refuse on
}

}  // namespace

int connect_tcp(const struct sockaddr_in *addr, int timeout_ms, bool *foreign) {
  if (foreign != nullptr) *foreign = false;
  // Close-on-exec: a program the host starts must not keep our connection.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect_timeout(fd, addr, timeout_ms) == 0) {
    if (!foreign_server(fd, addr)) return fd;
    if (foreign != nullptr) *foreign = true;
    errno = EACCES;
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

void set_connect_error(char **error, const struct sockaddr_in *addr, bool foreign) {
  if (!foreign) {
    set_errno_error(error);
    return;
  }
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &addr->sin_addr, host, sizeof host);
  set_error(error, "Serwer %s:%d należy do innego użytkownika", host, ntohs(addr->sin_port));
}

FILE *socket_stream(int fd, ReadLimit limit, ReadLimit **live, int held) {
  auto *cookie = new (std::nothrow) StreamCookie{fd, limit, held};
  if (cookie == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t io = {stream_read, stream_write, nullptr, stream_close};
  FILE *stream = fopencookie(cookie, "r+", io);
  if (stream == nullptr) {
    delete cookie;
    return nullptr;
  }
  if (live != nullptr) *live = &cookie->limit;
  return stream;
}

FILE *connect_stream(const struct sockaddr_in *addr, int timeout_ms, int *fd, ReadLimit limit, ReadLimit **live,
                     bool *foreign, int held) {
  *fd = connect_tcp(addr, timeout_ms, foreign);
  if (*fd < 0) return nullptr;
  FILE *stream = socket_stream(*fd, limit, live, held);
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
    // getaddrinfo, not gethostbyname: opens in other threads may resolve at
    // the same time, and a shared result would hand them each other's address.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    addr->sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  return 1;
}
