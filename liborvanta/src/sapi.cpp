// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The SAPI bridge: settings, start of the bridge server, the line protocol and
// the WAV result.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge.h"
#include "conf.h"
#include "error.h"
#include "net.h"
#include "orvanta.h"
#include "sapi.h"
#include "spawn.h"
#include "text.h"

extern char **environ;

namespace orvanta {
namespace {

// As long as the fifteen one-second tries of old.
constexpr int kSpawnPatienceMs = 15000;
// The smallest WAV of the kind the bridge writes: RIFF header, a 16-byte
// "fmt " chunk and the data chunk's header.
constexpr long long kMinWavBytes = 44;
// One sentence of speech is at most a few megabytes; the cap keeps a broken
// bridge from making us allocate whatever length it announces.
constexpr long long kMaxWavBytes = 64LL << 20;

// The leading decimal number as strtol reads it, saturated to int; errno is
// left as it was, since callers may still report it.
int leading_int(const char *text, char **rest) {
  int saved = errno;
  long v = std::strtol(text, rest, 10);
  errno = saved;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

uint32_t le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Closes the stream without letting fclose change the error number that the
// caller is about to report.
void close_keep_errno(FILE *stream) {
  int saved = errno;
  std::fclose(stream);
  errno = saved;
}

bool send_line(FILE *stream, const char *line) {
  return std::fprintf(stream, "%s\n", line) >= 0 && std::fflush(stream) == 0;
}

// The environment of the bridge's child, made before the fork so that the
// child itself only calls what is safe between fork and exec.
std::vector<std::string> child_environment(const char *wine) {
  std::vector<std::string> env;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
    if (wine != nullptr && std::strncmp(*e, "WINEPREFIX=", 11) == 0) continue;
    env.emplace_back(*e);
  }
  if (wine != nullptr) env.push_back(std::string("WINEPREFIX=") + wine);
  return env;
}

// A connection to the bridge whose reads wait at most the section's
// readtimeout; held (when not -1) is closed with it.
FILE *connect_bridge(const OrvaHandle *handle, int *fd, bool *foreign, int held = -1) {
  ReadLimit limit;
  limit.idle_ms = conf_readtimeout(handle->section);
  return connect_stream(&handle->sapiAddr, handle->timeout, fd, limit, nullptr, foreign, held);
}

// In the file dialect every request of every client writes the same file:
// one request at a time holds the result folder (a flock on the folder
// itself, which stays while the bridge renames a new file into it) from its
// request to the end of its read.  -1 without a lock: a folder that cannot
// be opened is found missing when the result is read; -2 (message stored)
// when other requests held it too long.
int lock_result_folder(const OrvaHandle *handle, char **error) {
  int saved = errno;
  int fd = open(handle->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool timed_out = false;
  int wait_ms = conf_readtimeout(handle->section) + handle->timeout;
  if (fd >= 0 && !lock_within(fd, wait_ms, &timed_out)) {
    close(fd);
    fd = -1;
    if (timed_out) {
      set_error(error, "Plik wyniku %s/osapi.wav zajęty przez inne zapytanie dłużej niż %d ms", handle->path, wait_ms);
      fd = -2;
    }
  }
  errno = saved;
  return fd;
}

// One connect to the started bridge; every failure but another user's
// server is worth another try.
struct BridgeConnect {
  const OrvaHandle *handle;
  int *fd;
  FILE *stream;
  bool foreign;
};

Attempt connect_started(void *context) {
  auto *c = static_cast<BridgeConnect *>(context);
  c->stream = connect_bridge(c->handle, c->fd, &c->foreign);
  if (c->stream != nullptr) return Attempt::connected;
  return c->foreign ? Attempt::stop : Attempt::retry;
}

// sapi_autospawn, keeping the socket of the connection it makes.  One
// start at a time for the bridge's address: with reuse_running, a bridge
// that another thread or process started while this one waited for the
// lock is taken instead of starting another.
FILE *spawn_bridge(OrvaHandle *handle, int *fd, bool *foreign, bool reuse_running) {
  StartLock lock(start_key(&handle->sapiAddr).c_str(), kSpawnPatienceMs + handle->timeout);
  if (reuse_running) {
    bool other = false;
    if (FILE *running = connect_bridge(handle, fd, &other)) return running;
    if (foreign != nullptr) *foreign = other;
    if (other) return nullptr;
  }
  if (lock.timed_out()) {
    errno = ETIMEDOUT;
    return nullptr;
  }
  // Everything the child needs is made here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::unique_ptr<char, decltype(&std::free)> command(sapi_spawn_command(handle->spawncmd, handle->sapiPort),
                                                      &std::free);
  std::vector<std::string> env = child_environment(handle->wine);
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, command.get(), nullptr};

  Spawned shell = spawn_process({"/bin/sh", argv, envp.data(), handle->spawndir, true, false, 0});
  if (shell.pid < 0) return nullptr;
  BridgeConnect attempt{handle, fd, nullptr, false};
  Waited waited = wait_for_server(shell, kSpawnPatienceMs, EndCheck::before_attempt, connect_started, &attempt);
  int saved = errno;
  if (shell.pidfd >= 0) close(shell.pidfd);
  errno = saved;
  if (foreign != nullptr) *foreign = attempt.foreign;
  switch (waited) {
    case Waited::connected: return attempt.stream;
    case Waited::ended: errno = ECHILD; return nullptr;
    default: return nullptr;
  }
}

uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What a result must be to be speech here: RIFF/WAVE, PCM, 16-bit mono, at
// a rate SoX and the engines' users can take.  Anything else (8-bit, stereo,
// floats, RIFX, a rate of 0) would be played as noise, or reach SoX as a
// rate it refuses.
bool wav_format_ok(const unsigned char *wav, size_t size) {
  constexpr uint16_t kPcm = 1, kExtensible = 0xfffe;
  if (size < 36 || std::memcmp(wav, "RIFF", 4) != 0 || std::memcmp(wav + 8, "WAVEfmt ", 8) != 0) return false;
  uint32_t fmt_size = le32(wav + 16);
  uint16_t format = le16(wav + 20);
  // An extensible header names its format in the first two bytes of its
  // sub-format, 24 bytes into the chunk.
  if (format == kExtensible && fmt_size >= 40 && size >= 46) format = le16(wav + 44);
  uint32_t rate = le32(wav + 24);
  return fmt_size >= 16 && format == kPcm && le16(wav + 22) == 1 && le16(wav + 34) == 16 && rate >= 8000 &&
         rate <= 96000;
}

bool wav_length_ok(long long length, char **error) {
  if (length >= kMinWavBytes && length <= kMaxWavBytes) return true;
  set_error(error, "Błędna długość wyniku WAV: %lld bajtów", length);
  return false;
}

// Reads exactly length bytes of a WAV result, strips its header and hands back
// the samples moved to the start of the same buffer.
int16_t *read_wav(OrvaHandle *handle, FILE *source, long long length, int32_t *count, char **error) {
  size_t want = static_cast<size_t>(length);
  auto *bytes = static_cast<unsigned char *>(std::malloc(want));
  if (bytes == nullptr) {
    std::fclose(source);
    errno = ENOMEM;
    set_errno_error(error);
    return nullptr;
  }
  size_t got = std::fread(bytes, 1, want, source);
  bool failed = std::ferror(source) != 0;
  close_keep_errno(source);
  if (got < want) {
    std::free(bytes);
    // A bridge that stalls, or a connection that breaks, is the system's
    // error; a bridge that closes early sent a result too short.
    if (failed)
      set_reply_error(error, got);
    else
      set_error(error, "Niepełny wynik WAV: %zu z %zu bajtów", got, want);
    return nullptr;
  }
  unsigned long long offset = static_cast<unsigned long long>(le32(bytes + 16)) + 28;
  if (offset > want) {
    std::free(bytes);
    set_error(error, "Wynik WAV krótszy niż jego nagłówek (%zu bajtów)", want);
    return nullptr;
  }
  if (!wav_format_ok(bytes, want)) {
    std::free(bytes);
    set_error(error, "Nieobsługiwany format wyniku WAV (wymagany RIFF/WAVE, PCM 16 bitów, mono, 8000-96000 Hz)");
    return nullptr;
  }
  size_t data = want - static_cast<size_t>(offset);
  if (data % 2 != 0) {
    std::free(bytes);
    set_odd_bytes_error(error, data);
    return nullptr;
  }
  handle->frequency = static_cast<int32_t>(le32(bytes + 24));
  std::memmove(bytes, bytes + offset, data);
  if (count != nullptr) *count = static_cast<int32_t>(data / 2);
  return reinterpret_cast<int16_t *>(bytes);
}

// The file dialect: the reply only says the file "osapi.wav" is ready.
int16_t *receive_file(OrvaHandle *handle, const char *line, int32_t *count, char **error) {
  if (leading_int(line, nullptr) != 201) {
    set_error(error, "%s", line);
    return nullptr;
  }
  std::string name = std::string(handle->path != nullptr ? handle->path : "") + "/osapi.wav";
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    set_errno_error(error);
    return nullptr;
  }
  long long length = static_cast<long long>(st.st_size);
  if (!wav_length_ok(length, error)) return nullptr;
  FILE *file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    set_errno_error(error);
    return nullptr;
  }
  return read_wav(handle, file, length, count, error);
}

// The stream dialect: "200:<anything>:<length>" and then the WAV bytes.
int16_t *receive_stream(OrvaHandle *handle, FILE *stream, char *line, int32_t *count, char **error) {
  char *rest = nullptr;
  int code = leading_int(line, &rest);
  const char *second = (code == 200 && *rest == ':') ? std::strchr(rest + 1, ':') : nullptr;
  long long length = -1;
  if (second != nullptr) {
    int saved = errno;
    char *end = nullptr;
    length = std::strtoll(second + 1, &end, 10);
    errno = saved;
    if (end == second + 1) length = -1;
  }
  if (length < 0) {
    std::fclose(stream);
    set_error(error, "%s", trim_blank(line));
    return nullptr;
  }
  if (!wav_length_ok(length, error)) {
    std::fclose(stream);
    return nullptr;
  }
  return read_wav(handle, stream, length, count, error);
}

}  // namespace

char *sapi_spawn_command(const char *spawncmd, int port) {
  std::string_view cmd(spawncmd != nullptr ? spawncmd : "");
  if (cmd.find("%P") == std::string_view::npos) return strndup(cmd.data(), cmd.size());
  std::string out;
  for (size_t i = 0; i < cmd.size(); ++i) {
    if (cmd[i] != '%') {
      out += cmd[i];
    } else if (i + 1 < cmd.size()) {
      ++i;
      if (cmd[i] == 'P')
        out += std::to_string(port);
      else
        out += cmd[i];
    }
  }
  return strndup(out.data(), out.size());
}

bool sapi_find_engine(FILE *stream, const char *voice, int32_t *engine) {
  bool chosen = false;
  size_t voice_len = std::strlen(voice);
  char line[1024];
  for (ReplyLine r; (r = read_reply_line(stream, line, sizeof line)) != ReplyLine::end;) {
    if (r == ReplyLine::too_long) continue;
    char *rest = nullptr;
    if (leading_int(line, &rest) != 297) break;
    // Only the number itself may stand before the first ":".
    if (chosen || *rest != ':') continue;
    EngineLine f = split_engine_line(line);
    if (f.name == nullptr) continue;
    int saved = errno;
    char *end = nullptr;
    long number = std::strtol(f.number, &end, 10);
    errno = saved;
    if (end == f.number || *end != '\0' || number < INT32_MIN || number > INT32_MAX) continue;
    // The name is the line's last field when nothing follows it.
    size_t name_len = f.gender != nullptr ? std::strlen(f.name) : std::strcspn(f.name, "\r\n");
    if (name_len == voice_len && ascii_equal_n(f.name, voice, voice_len)) {
      *engine = static_cast<int32_t>(number);
      chosen = true;
    }
  }
  return chosen;
}

OrvaHandle *sapi_setup(OrvaConf *conf, ConfSection *section, const char *host, int port, char **error) {
  const char *voice = conf_get(section, "voice");
  if (voice == nullptr) {
    set_error(error, "Brak parametru 'voice' w sekcji [%s]", section->name);
    return setup_failed(conf, nullptr, sapi_free);
  }
  const char *patch = conf_get(section, "patch");
  int patched = (patch != nullptr && std::strcmp(patch, "brenic") == 0) ? 1 : 0;
  int autospawn = 0;
  if (const char *value = conf_get(section, "autospawn"); value != nullptr) {
    autospawn = parse_bool(value);
    if (autospawn < 0) {
      set_error(error, "Błędna wartość '%s' parametru 'autospawn' w sekcji [%s]", value, section->name);
      return setup_failed(conf, nullptr, sapi_free);
    }
  }
  if (autospawn == 1) {
    for (const char *key : {"spawndir", "spawncmd"}) {
      if (conf_get(section, key) == nullptr) {
        set_error(error, "Brak parametru '%s' w sekcji [%s]", key, section->name);
        return setup_failed(conf, nullptr, sapi_free);
      }
    }
  }
  if (patched == 0 && conf_get(section, "path") == nullptr) {
    set_error(error, "Brak parametru 'path' w sekcji [%s]", section->name);
    return setup_failed(conf, nullptr, sapi_free);
  }

  auto *handle = static_cast<OrvaHandle *>(std::calloc(1, sizeof(OrvaHandle)));
  handle->conf = conf;
  handle->section = section;
  handle->mode = MODE_SAPI;
  handle->patched = patched;
  handle->autospawn = autospawn;
  if (patched == 0) handle->path = expand_tilde(conf_get(section, "path"));
  handle->spawncmd = expand_tilde(conf_get(section, "spawncmd"));
  handle->spawndir = expand_tilde(conf_get(section, "spawndir"));
  handle->wine = expand_tilde(conf_get(section, "wine"));
  handle->silmpx = conf_silmpx(section);
  handle->timeout = conf_timeout(section);
  if (!conf_readtimeout_ok(section, error)) return setup_failed(conf, handle, sapi_free);
  handle->sapiPort = conf_port(section, port, kBridgePort);
  const char *host_text = conf_host(section, host);
  // A bridge on another machine is never started from here.
  if (std::strcmp(host_text, kLocalHost) != 0 && std::strcmp(host_text, "localhost") != 0)
    handle->autospawn = 0;
  if (!port_in_range(handle->sapiPort) || !orva_InitAddr(host_text, handle->sapiPort, &handle->sapiAddr)) {
    set_error(error, "Błędny adres %s:%d w sekcji [%s]", host_text, handle->sapiPort, section->name);
    return setup_failed(conf, handle, sapi_free);
  }

  // Connect, else start the bridge (when allowed) and connect; then ask
  // for the engines.  A bridge that does not begin to answer within a
  // second is started in a second round, when allowed and not started in
  // the first, and asked again without a second wait.
  bool started = false;
  bool foreign = false;
  int fd = -1;
  FILE *stream = connect_bridge(handle, &fd, &foreign);
  for (int round = 0;; ++round) {
    if (stream == nullptr && handle->autospawn == 1 && !started && !foreign) {
      stream = spawn_bridge(handle, &fd, &foreign, round == 0);
      started = true;
    }
    if (stream == nullptr) {
      set_connect_error(error, &handle->sapiAddr, foreign);
      return setup_failed(conf, handle, sapi_free);
    }
    send_line(stream, "getEngine");
    if (round > 0) break;
    int ready = wait_readable(fd, 1000);
    if (ready > 0) break;
    if (ready < 0) {
      close_keep_errno(stream);
      set_errno_error(error);
      return setup_failed(conf, handle, sapi_free);
    }
    std::fclose(stream);
    stream = nullptr;
    errno = ETIMEDOUT;
  }
  int32_t engine = -1;
  bool chosen = sapi_find_engine(stream, voice, &engine);
  // A reply that stalled or broke off is the system's error, not a sign
  // that the voice is missing.
  bool failed = !chosen && std::ferror(stream) != 0;
  close_keep_errno(stream);
  if (failed) {
    set_errno_error(error);
    return setup_failed(conf, handle, sapi_free);
  }
  if (!chosen) {
    set_error(error, "Brak głosu SAPI '%s' w sekcji [%s]", voice, section->name);
    return setup_failed(conf, handle, sapi_free);
  }
  handle->engine = engine;
  return handle;
}

void sapi_free(OrvaHandle *handle) {
  for (char **text : {&handle->path, &handle->spawndir, &handle->spawncmd, &handle->wine}) {
    std::free(*text);
    *text = nullptr;
  }
}

FILE *sapi_autospawn(OrvaHandle *handle) {
  int fd = -1;
  return spawn_bridge(handle, &fd, nullptr, false);
}

int sapi_command(FILE *stream, const char *command, char reply[256]) {
  send_line(stream, command);
  if (std::fgets(reply, 256, stream) == nullptr) return -1;
  char *rest = nullptr;
  int code = leading_int(reply, &rest);
  while (std::isspace(static_cast<unsigned char>(*rest))) ++rest;
  std::memmove(reply, rest, std::strlen(rest) + 1);
  return code;
}

FILE *sapi_send(OrvaHandle *handle, char *text, char **error) {
  char *p = trim_blank(text);
  while (*p == '<' || std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') {
    set_error(error, "Puste zdanie");
    return nullptr;
  }
  int held = handle->patched == 0 && handle->path != nullptr ? lock_result_folder(handle, error) : -1;
  if (held == -2) return nullptr;
  int fd = -1;
  bool foreign = false;
  FILE *stream = connect_bridge(handle, &fd, &foreign, held);
  if (stream == nullptr) {
    if (held >= 0) close(held);
    set_connect_error(error, &handle->sapiAddr, foreign);
    return nullptr;
  }
  char set_engine[32];
  std::snprintf(set_engine, sizeof set_engine, "setEngine %d", static_cast<int>(handle->engine));
  const char *commands[] = {set_engine, handle->patched ? "outFile pipe" : "outFile osapi.wav", "setVol 100",
                            "setRate 0"};
  char reply[256];
  for (const char *command : commands) {
    errno = 0;
    if (sapi_command(stream, command, reply) < 0) {
      // A refusal or a closed connection leaves no error number of its own;
      // "Success" would be no message at all.
      if (errno == 0) errno = EPROTO;
      close_keep_errno(stream);
      set_errno_error(error);
      return nullptr;
    }
  }
  char *utf8 = iso2_to_utf8(p);
  if (utf8 == nullptr) {
    std::fclose(stream);
    set_error(error, "Błąd konwersji tekstu na UTF-8");
    return nullptr;
  }
  // One command per line: a line break inside the sentence would reach the
  // bridge as commands of its own.
  for (char *c = utf8; *c != '\0'; ++c)
    if (*c == '\n' || *c == '\r') *c = ' ';
  std::fprintf(stream, "speakMe %s\n", utf8);
  std::fflush(stream);
  std::free(utf8);
  return stream;
}

int16_t *sapi_receive(OrvaHandle *handle, FILE *stream, int32_t *count, char **error) {
  // The failure value of sapi_send is no request: refused like a native
  // request's failed descriptor.
  if (stream == nullptr) {
    errno = EBADF;
    set_errno_error(error);
    return nullptr;
  }
  char line[256];
  errno = 0;
  if (std::fgets(line, sizeof line, stream) == nullptr) {
    if (errno == 0) errno = EPROTO;
    close_keep_errno(stream);
    set_reply_error(error, 0);
    return nullptr;
  }
  if (handle->patched == 1) return receive_stream(handle, stream, line, count, error);
  // The stream goes only after the file is read: it holds the folder's lock.
  int16_t *samples = receive_file(handle, line, count, error);
  close_keep_errno(stream);
  return samples;
}

int16_t *sapi_wave(OrvaHandle *handle, char *text, int32_t *count, char **error) {
  FILE *stream = sapi_send(handle, text, error);
  if (stream == nullptr) return nullptr;
  return sapi_receive(handle, stream, count, error);
}

}  // namespace orvanta
