// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a missing "orvanta.cfg" from the voices of a local bridge: only a
// file that the library's own reader accepts, complete, or none at all.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include "bootstrap.h"
#include "bridge.h"
#include "conf.h"
#include "net.h"

namespace orvanta {
namespace {

constexpr int kBridgeBudgetMs = 10000;

// The voice value goes between double quotes; a quote or backslash in it gets
// the file's own escape, so that reading the file gives the name back.
void write_quoted(FILE *out, const char *text) {
  std::fputc('"', out);
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') std::fputc('\\', out);
    std::fputc(*c, out);
  }
  std::fputc('"', out);
}

const char *section_name(const char *voice) {
  const char *space = std::strrchr(voice, ' ');
  return space != nullptr ? space + 1 : voice;
}

void write_section(FILE *out, const char *section, const char *voice, bool female) {
  std::fprintf(out, "[%s]\nmode = opensapi.rockbox\npatch = brenic\nport = %d\nhost = %s\nvoice = ", section,
               kBridgePort, kLocalHost);
  write_quoted(out, voice);
  std::fprintf(out, "\nsilmpx = %s\n\n", female ? "10.0" : "1.0");
}

bool ascii_prefix(const char *text, const char *prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (ascii_lower(static_cast<unsigned char>(*text)) != static_cast<unsigned char>(*prefix)) return false;
  return true;
}

// A name the user can give back to an open: not empty, no control byte (a
// carriage return from the bridge would be invisible in every listing).
bool plain_name(const char *name) {
  if (*name == '\0') return false;
  for (const char *c = name; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) return false;
  return true;
}

// True when "[name]" reads back, with the reader's own parser, as a section
// new to the file (the model holds the sections written so far).
bool reads_back_as_new(OrvaConf *written, const char *name) {
  if (!plain_name(name)) return false;
  std::string header = std::string("[") + name + "]";
  return parse_conf_line(written, header.data()) == 1;
}

// The file under a temporary name in its folder, renamed into place only
// once it is complete and on disk: a full disk, or a reply that breaks off,
// leaves no empty or partial file that every later open would then find.
class PendingFile {
 public:
  explicit PendingFile(const char *path) : path_(path), temp_(std::string(path) + ".XXXXXX") {}
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  FILE *open() {
    int fd = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    out_ = fdopen(fd, "w");
    if (out_ == nullptr) {
      int saved = errno;
      close(fd);
      unlink(temp_.c_str());
      errno = saved;
    }
    return out_;
  }
  FILE *stream() const { return out_; }
  // True when the file is in place.
  bool commit() {
    bool ok = std::fflush(out_) == 0 && std::ferror(out_) == 0 && fsync(fileno(out_)) == 0;
    int saved = errno;
    if (std::fclose(out_) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    out_ = nullptr;
    if (ok && std::rename(temp_.c_str(), path_) == 0) return true;
    if (ok) saved = errno;
    unlink(temp_.c_str());
    errno = saved;
    return false;
  }
  void discard() {
    if (out_ == nullptr) return;
    int saved = errno;
    std::fclose(out_);
    out_ = nullptr;
    unlink(temp_.c_str());
    errno = saved;
  }

 private:
  const char *path_;
  std::string temp_;
  FILE *out_ = nullptr;
};

}  // namespace

int bootstrap_from_stream(FILE *bridge, const char *path, ReadLimit *limit, BootstrapPatience patience) {
  const int entry_errno = errno;
  PendingFile file(path);
  OrvaConf *written = static_cast<OrvaConf *>(std::calloc(1, sizeof(OrvaConf)));
  if (written == nullptr) return 0;
  const long long start = monotonic_ms();
  char line[256];
  for (;;) {
    if (limit != nullptr)
      limit->deadline_ms = std::min(monotonic_ms() + patience.line_ms, start + patience.total_ms);
    ReplyLine r = read_reply_line(bridge, line, sizeof line);
    if (r == ReplyLine::end) break;
    if (r == ReplyLine::too_long) continue;
    EngineLine f = split_engine_line(line);
    if (f.code == nullptr || std::strcmp(f.code, "297") != 0) break;
    if (f.name == nullptr || f.gender == nullptr || f.language == nullptr) break;
    bool female = f.gender[0] == 'f' || f.gender[0] == 'F';
    if (std::strncmp(f.language, "415", 3) != 0 || f.vendor == nullptr || !ascii_prefix(f.vendor, "ivona"))
      continue;
    const char *section = section_name(f.name);
    if (!reads_back_as_new(written, section)) continue;
    if (file.stream() == nullptr && file.open() == nullptr) {
      int saved = errno;
      orva_FreeConf(written);
      errno = saved;
      return 0;
    }
    write_section(file.stream(), section, f.name, female);
  }
  int failure = std::ferror(bridge) ? errno : 0;
  orva_FreeConf(written);
  if (failure != 0) {
    file.discard();
    errno = failure;
    return 0;
  }
  if (file.stream() == nullptr) {
    errno = entry_errno;
    return 0;
  }
  return file.commit() ? 1 : 0;
}

int bootstrap_conf(const char *path, bool *foreign, bool *reached) {
  // The open reports the error number of the last step that failed; a bridge
  // that answers without an acceptable voice fails no step of its own, so
  // the number left by the failed open of path must survive the exchange.
  const int not_found = errno;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kBridgePort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = -1;
  ReadLimit *limit = nullptr;
  FILE *bridge = connect_stream(&addr, kBridgeBudgetMs, &fd, {}, &limit, foreign);
  if (reached != nullptr) *reached = false;
  if (bridge == nullptr) return 0;
  // A connect that succeeded may still have left EINPROGRESS behind.
  errno = not_found;
  std::fputs("getEngine\n", bridge);
  std::fflush(bridge);
  int written = bootstrap_from_stream(bridge, path, limit);
  int failed_step = errno;
  if (reached != nullptr) *reached = std::ferror(bridge) == 0;
  std::fclose(bridge);
  errno = failed_step;
  return written;
}

}  // namespace orvanta
