// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A request handed to a worker process: one datagram on a Unix socket, with
// the client's connection attached to it.  Shared by espeak-engine and
// espeak-bridge.
#pragma once

#include <cstddef>

#include <sys/types.h>
#include <sys/uio.h>

namespace standin {

// Sends the parts as one datagram, with fd attached unless it is below 0;
// what sendmsg returns.
ssize_t send_with_fd(int sock, const iovec *parts, size_t count, int fd, int flags);

// Receives one datagram into buf; *fd is the attached descriptor (close on
// exec) or -1, *truncated whether the datagram was longer than size.  What
// recvmsg returns; flags go to recvmsg (MSG_DONTWAIT, say).
ssize_t recv_with_fd(int sock, char *buf, size_t size, int *fd, bool *truncated, int flags = 0);

}  // namespace standin
