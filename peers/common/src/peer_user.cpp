// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "standin.h"

namespace standin {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// Asks for the one TCP socket whose own address is `own` and whose remote
// address is `remote`: the client's end of our connection.
long lookup_owner(int family, const sockaddr_in &own, const sockaddr_in &remote) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  timeval limit = {1, 0};  // the kernel answers at once; this only guards a hang
  setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  DiagRequest req{};
  req.header.nlmsg_len = sizeof req;
  req.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without NLM_F_DUMP this is a lookup of one exact address pair: the answer is that socket or an
  // error, ENOENT when there is none.
  req.header.nlmsg_flags = NLM_F_REQUEST;
  req.body.sdiag_family = static_cast<__u8>(family);
  req.body.sdiag_protocol = IPPROTO_TCP;
  req.body.idiag_states = ~0u;
  // Ports and addresses stay in network byte order, as both sockaddr_in and the request hold them.
  req.body.id.idiag_sport = own.sin_port;
  req.body.id.idiag_dport = remote.sin_port;
  // The socket's cookie is not known here; this value makes the kernel match without it.
  req.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  req.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (family == AF_INET) {
    req.body.id.idiag_src[0] = own.sin_addr.s_addr;
    req.body.id.idiag_dst[0] = remote.sin_addr.s_addr;
  } else {  // an IPv6 socket reaching us through its IPv4-mapped form
    // Words 0 and 1 are already zero, so the address reads ::ffff:a.b.c.d.
    req.body.id.idiag_src[2] = htonl(0xffff);
    req.body.id.idiag_src[3] = own.sin_addr.s_addr;
    req.body.id.idiag_dst[2] = htonl(0xffff);
    req.body.id.idiag_dst[3] = remote.sin_addr.s_addr;
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  long uid = -1;
  // Stands when the reply holds neither a socket nor an error code.
  int error = EPROTO;
  if (sendto(nl, &req, sizeof req, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof req)) {
    alignas(nlmsghdr) char reply[8192];
    ssize_t n = recv(nl, reply, sizeof reply, 0);
    if (n < 0) error = errno;
    int left = static_cast<int>(n);
    for (auto *h = reinterpret_cast<nlmsghdr *>(reply); n > 0 && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_ERROR) {
        auto *e = static_cast<nlmsgerr *>(NLMSG_DATA(h));
        error = e->error < 0 ? -e->error : EPROTO;
        break;
      }
      // The length is checked first: in a shorter message idiag_uid could lie beyond the end.
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        uid = static_cast<inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid;
        break;
      }
    }
  }
  close(nl);
  // Set after close, which may change errno; peer_user depends on ENOENT arriving intact.
  if (uid < 0) errno = error;
  return uid;
}

}  // namespace

long peer_user(int fd) {
  sockaddr_in ours{}, theirs{};
  socklen_t a = sizeof ours, b = sizeof theirs;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&ours), &a) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &b) != 0)
    return -1;
  if (ours.sin_family != AF_INET) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  // The addresses are swapped because the client's socket is wanted: for a client on port 40000 of
  // a server on 8765 the lookup is 40000 to 8765, not our own end.
  long uid = lookup_owner(AF_INET, theirs, ours);
  // ENOENT says that no IPv4 socket has this pair; any other error is returned as it is.
  if (uid < 0 && errno == ENOENT) uid = lookup_owner(AF_INET6, theirs, ours);
  return uid;
}

bool peer_allowed(const char *program, int fd, bool any_user) {
  if (any_user) return true;
  long uid = peer_user(fd);
  long own = static_cast<long>(geteuid());
  // Root gets no exception: uid 0 is refused unless the server runs as it or any_user is set.
  if (uid == own) return true;
  if (uid < 0)
    fprintf(stderr, "%s: nie mozna ustalic uzytkownika klienta (%s), polaczenie odrzucone\n", program,
            strerror(errno));
  else
    fprintf(stderr, "%s: polaczenie uzytkownika '%ld' odrzucone: serwer obsluguje tylko uzytkownika %ld (--any-user)\n",
            program, uid, own);
  return false;
}

}  // namespace standin
