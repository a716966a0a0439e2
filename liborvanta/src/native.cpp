// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The native mode's settings, its engine exchange (one line of text out, raw
// samples back on the same connection) and starting the engine client when
// nobody answers.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "conf.h"
#include "error.h"
#include "native.h"
#include "net.h"
#include "spawn.h"

namespace orvanta {

namespace {

// As long as the five one-second tries of old: an engine that starts
// slowly is given the same time, one that starts fast is reached at once.
constexpr int respawn_patience_ms = 5000;
// Free room below this grows the buffer.  A read takes all the room there
// is: the engine sends its speech 64 KB at a time, and reads of 8 KB took
// eight rounds of poll and recv for each send.
constexpr size_t read_chunk = 8192;
// The sample rates a voice may have, the same as a bridge result's.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 96000;
constexpr size_t first_buffer = size_t{512} << 10;

// One attempt on a fresh socket; errno holds the failing step's error.  -1:
// no socket could be made; -2: the connect failed; -3: the server belongs to
// another user.
int try_connect(const OrvaHandle *handle) {
  bool foreign = false;
  int fd = connect_tcp(&handle->nativeAddr, handle->timeout, &foreign);
  if (fd >= 0) return fd;
  if (foreign) return -3;
  return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM ? -1 : -2;
}

// An earlier engine client is killed only while it is still the program we
// started; its pid may belong to someone else by now.
void end_earlier_client(OrvaHandle *handle) {
  if (handle->pid == 0) return;
  if (process_is_ours(handle->pid)) kill_process(handle->pid);
  handle->pid = 0;
}

Spawned start_client(const OrvaHandle *handle) {
  // Everything the child needs is made before the fork: after it, only
  // the exec and _exit run in the copy of the host.
  char port[16];
  snprintf(port, sizeof port, "%d", handle->nativePort);
  char *argv[] = {handle->ivonacl, const_cast<char *>("-d"), const_cast<char *>("--port"), port,
                  const_cast<char *>("-l"), handle->voice, const_cast<char *>("--vol"),
                  const_cast<char *>("99"), nullptr};
  return spawn_process({handle->ivonacl, argv, nullptr, nullptr, false, true, 1});
}

// One connect to the respawned client; a socket that cannot even be made
// ends the tries.
struct Respawned {
  const OrvaHandle *handle;
  int fd;
};

Attempt connect_respawned(void *context) {
  auto *r = static_cast<Respawned *>(context);
  r->fd = try_connect(r->handle);
  if (r->fd >= 0) return Attempt::connected;
  return r->fd == -2 ? Attempt::retry : Attempt::stop;
}

// Sends everything unless the peer fails; the result is not the caller's concern.
void send_all(int fd, struct iovec *iov, int iovcnt) {
  struct msghdr msg = {};
  msg.msg_iov = iov;
  msg.msg_iovlen = static_cast<size_t>(iovcnt);
  while (msg.msg_iovlen > 0) {
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto left = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && left >= msg.msg_iov->iov_len) {
      left -= msg.msg_iov->iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov->iov_base = static_cast<char *>(msg.msg_iov->iov_base) + left;
      msg.msg_iov->iov_len -= left;
    }
  }
}

}  // namespace

int prefix_of(const char *value, const char *word) {
  if (value[0] == '\0') return 0;
  for (; *value != '\0'; ++value, ++word) {
    if (*word == '\0') return 0;
    if (ascii_lower(static_cast<unsigned char>(*value)) != ascii_lower(static_cast<unsigned char>(*word)))
      return 0;
  }
  return 1;
}

void native_free(OrvaHandle *handle) {
  std::free(handle->ivonacl);
  std::free(handle->voice);
  handle->ivonacl = nullptr;
  handle->voice = nullptr;
}

OrvaHandle *native_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error) {
  const char *frequency = conf_get(section, "frequency");
  if (frequency == nullptr) {
    set_error(error, "Brak parametru 'frequency' w sekcji [%s]", section->name);
    return setup_failed(conf, nullptr, native_free);
  }

  // The rate goes to the player as it is: a rate of 0, a negative one or
  // one with a fraction would be refused there, or play at the wrong speed.
  long rate = 0;
  if (!whole_number(frequency, false, &rate) || rate < kMinRate || rate > kMaxRate) {
    set_error(error,
              "Błędna wartość '%s' parametru 'frequency' w sekcji [%s], dopuszczalna jest liczba całkowita %d..%d",
              frequency, section->name, kMinRate, kMaxRate);
    return setup_failed(conf, nullptr, native_free);
  }

  auto *h = static_cast<OrvaHandle *>(std::calloc(1, sizeof(OrvaHandle)));
  h->conf = conf;
  h->section = section;
  h->mode = MODE_NATIVE;
  h->frequency = static_cast<int32_t>(rate);
  h->silmpx = conf_silmpx(section);
  h->timeout = conf_timeout(section);
  if (!conf_readtimeout_ok(section, error)) return setup_failed(conf, h, native_free);
  h->nativePort = conf_port(section, port, kNativePort);

  const char *address = conf_host(section, host);
  if (!port_in_range(h->nativePort) || !orva_InitAddr(address, h->nativePort, &h->nativeAddr)) {
    set_error(error, "Błędny adres %s:%d w sekcji [%s]", address, h->nativePort, section->name);
    return setup_failed(conf, h, native_free);
  }

  if (const char *sex = conf_get(section, "sex")) {
    if (prefix_of(sex, "male")) {
      h->sex = 0;
    } else if (prefix_of(sex, "female")) {
      h->sex = 1;
    } else {
      set_error(error,
                "Błędna wartość '%s' parametru 'sex' w sekcji[%s], dopuszczalne są 'male' lub 'female'",
                sex, section->name);
      return setup_failed(conf, h, native_free);
    }
  }

  if (const char *respawn = conf_get(section, "respawn")) {
    int on = parse_bool(respawn);
    if (on < 0) {
      set_error(error, "Błędna wartość '%s' parametru 'respawn' w sekcji [%s]", respawn, section->name);
      return setup_failed(conf, h, native_free);
    }
    h->respawn = on;
  }
  if (h->respawn == 0) return h;

  const char *client = conf_abs_path(section, "ivonacl", error);
  if (client == nullptr) return setup_failed(conf, h, native_free);
  h->ivonacl = expand_tilde(client);
  const char *voice = conf_abs_path(section, "voice", error);
  if (voice == nullptr) return setup_failed(conf, h, native_free);
  h->voice = expand_tilde(voice);
  return h;
}

int native_connect(OrvaHandle *handle, char **error) {
  int fd = try_connect(handle);
  if (fd >= 0) return fd;
  if (fd == -3) {
    set_connect_error(error, &handle->nativeAddr, true);
    return -1;
  }
  if (fd == -1 || handle->respawn == 0) {
    set_errno_error(error);
    return -1;
  }
  // Threads and processes of this user that all find the engine missing
  // start it once: the others wait here for the starter, then reach its
  // engine with the connect below.
  StartLock lock(start_key(&handle->nativeAddr).c_str(), respawn_patience_ms + handle->timeout);
  fd = try_connect(handle);
  if (fd >= 0) return fd;
  if (fd != -2) {
    set_connect_error(error, &handle->nativeAddr, fd == -3);
    return -1;
  }
  if (lock.timed_out()) {
    errno = ETIMEDOUT;
    set_errno_error(error);
    return -1;
  }
  end_earlier_client(handle);
  Spawned client = start_client(handle);
  if (client.pid < 0) {
    set_errno_error(error);
    return -1;
  }
  handle->pid = client.pid;
  Respawned r{handle, -1};
  Waited waited = wait_for_server(client, respawn_patience_ms, EndCheck::after_attempt, connect_respawned, &r);
  if (client.pidfd >= 0) close(client.pidfd);
  if (waited == Waited::connected) return r.fd;
  if (waited == Waited::ended) handle->pid = 0;
  if (r.fd == -3) {
    set_connect_error(error, &handle->nativeAddr, true);
    return -1;
  }
  set_errno_error(error);
  return -1;
}

int native_send(OrvaHandle *handle, const char *text, char **error) {
  int fd = native_connect(handle, error);
  if (fd < 0) return -1;
  // The engine speaks one line and stops there: a line break inside the
  // text (normalisation keeps them) becomes a blank, or the rest is lost.
  // A text's own final line feed stays its terminator.
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  // Text and line feed leave in one call, so Nagle never holds the line
  // feed back waiting for an acknowledgement.
  struct iovec iov[1] = {{line.data(), line.size()}};
  send_all(fd, iov, 1);
  return fd;
}

int16_t *receive_samples(int fd, size_t max_bytes, int idle_ms, int32_t *count, char **error) {
  if (fd < 0) {  // the failure value of native_send is no request
    errno = EBADF;
    set_errno_error(error);
    return nullptr;
  }
  char *buf = nullptr;
  size_t size = 0;
  size_t used = 0;
  int failure = 0;
  for (;;) {
    if (size - used < read_chunk) {
      // Grown by half at a time from the size of seconds of speech, so a
      // sentence costs a few reallocations only.  A block that large is a
      // mapping of its own for malloc: pages never written cost nothing,
      // growing moves no samples, and freeing it leaves no hole behind.
      size_t more = std::max(first_buffer, size / 2);
      char *grown = static_cast<char *>(realloc(buf, size + more));
      if (grown == nullptr) {
        failure = ENOMEM;
        break;
      }
      buf = grown;
      size += more;
    }
    int ready = wait_readable(fd, idle_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      failure = ready == 0 ? ETIMEDOUT : errno;
      break;
    }
    ssize_t n = recv(fd, buf + used, size - used, 0);
    if (n < 0 && errno == EINTR) continue;
    // Only the engine's orderly close ends the speech; an error in the
    // middle (a reset above all: the engine's way of saying it did not
    // finish) would hand out cut audio as if it were whole.
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) {
      if (used == 0) failure = ENODATA;
      break;
    }
    used += static_cast<size_t>(n);
    if (used > max_bytes) {
      failure = EOVERFLOW;
      break;
    }
  }
  close(fd);
  if (failure == 0 && used % 2 != 0) {
    free(buf);
    set_odd_bytes_error(error, used);
    return nullptr;
  }
  if (failure != 0) {
    free(buf);
    errno = failure;
    set_reply_error(error, used);
    return nullptr;
  }
  // A short reply is given back at its size: a caller may hold many of them.
  // Shrinking in place moves nothing, but it unmaps pages, which stops every
  // thread of the process for a moment: a longer reply keeps its block.
  char *fitted = used <= size / 4 ? static_cast<char *>(realloc(buf, used)) : nullptr;
  if (fitted != nullptr) buf = fitted;
  *count = static_cast<int32_t>(used / 2);
  return reinterpret_cast<int16_t *>(buf);
}

int16_t *native_receive(OrvaHandle *handle, int fd, int32_t *count, char **error) {
  return receive_samples(fd, native_max_bytes, conf_readtimeout(handle->section), count, error);
}

int16_t *native_wave(OrvaHandle *handle, const char *text, int32_t *count, char **error) {
  int fd = native_send(handle, text, error);
  if (fd < 0) return nullptr;
  return native_receive(handle, fd, count, error);
}

}  // namespace orvanta
