// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "fd_passing.h"

#include <cstring>

#include <sys/socket.h>

namespace standin {

ssize_t send_with_fd(int sock, const iovec *parts, size_t count, int fd, int flags) {
  char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = const_cast<iovec *>(parts);
  m.msg_iovlen = count;
  // Below 0 the control fields stay zero, so the datagram goes out with its bytes alone.
  if (fd >= 0) {
    m.msg_control = space;
    m.msg_controllen = sizeof space;
    cmsghdr *c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    // The kernel gives the receiver a descriptor of its own for the same open socket; the caller
    // still owns fd and closes it itself.
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  return sendmsg(sock, &m, flags);
}

ssize_t recv_with_fd(int sock, char *buf, size_t size, int *fd, bool *truncated, int flags) {
  char space[CMSG_SPACE(sizeof(int))] = {};
  iovec io = {buf, size};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = space;
  m.msg_controllen = sizeof space;
  const ssize_t n = recvmsg(sock, &m, MSG_CMSG_CLOEXEC | flags);
  *fd = -1;
  *truncated = n >= 0 && (m.msg_flags & MSG_TRUNC) != 0;
  if (n >= 0)
    if (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr && c->cmsg_type == SCM_RIGHTS)
      std::memcpy(fd, CMSG_DATA(c), sizeof *fd);
  return n;
}

}  // namespace standin
