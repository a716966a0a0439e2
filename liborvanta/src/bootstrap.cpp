// Writing a missing "orvanta.cfg" from the voices of a local bridge.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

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

// The reader takes a line in pieces of kConfLineBytes - 1 bytes, line feed
// included: a longer voice line would be read back as a cut name and a
// further line of the bridge's making.  Only the escapes can make it longer.
bool voice_line_fits(const char *name) {
  size_t bytes = std::strlen("voice = \"") + std::strlen("\"\n");
  for (const char *c = name; *c != '\0'; ++c) bytes += (*c == '"' || *c == '\\') ? 2 : 1;
  return bytes <= kConfLineBytes - 1;
}

void write_section(FILE *out, const char *name, bool female) {
  const char *space = std::strrchr(name, ' ');
  const char *section = space != nullptr ? space + 1 : name;
  std::fprintf(out, "[%s]\nmode = opensapi.rockbox\npatch = brenic\nport = %d\nhost = %s\nvoice = ", section,
               kBridgePort, kLocalHost);
  write_quoted(out, name);
  std::fprintf(out, "\nsilmpx = %s\n\n", female ? "10.0" : "1.0");
}

}  // namespace

int bootstrap_from_stream(FILE *bridge, const char *path) {
  FILE *out = nullptr;
  char line[256];
  while (std::fgets(line, sizeof line, bridge) != nullptr) {
    EngineLine f = split_engine_line(line);
    if (f.code == nullptr || std::strcmp(f.code, "297") != 0) break;
    const char *name = f.name;
    const char *gender = f.gender;
    const char *language = f.language;
    if (name == nullptr || gender == nullptr || language == nullptr) break;
    bool female = gender[0] == 'f' || gender[0] == 'F';
    if (std::strncmp(language, "415", 3) != 0 || f.vendor == nullptr || strncasecmp(f.vendor, "ivona", 5) != 0)
      continue;
    if (!voice_line_fits(name)) continue;
    if (out == nullptr) {
      out = std::fopen(path, "w");
      if (out == nullptr) return 0;
    }
    write_section(out, name, female);
  }
  if (out == nullptr) return 0;
  std::fclose(out);
  return 1;
}

int bootstrap_conf(const char *path) {
  // The open reports the error number of the last step that failed; a bridge
  // that answers without an acceptable voice fails no step of its own, so
  // the number left by the failed open of path must survive the exchange.
  const int not_found = errno;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kBridgePort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = -1;
  FILE *bridge = connect_stream(&addr, kBridgeBudgetMs, &fd);
  if (bridge == nullptr) return 0;
  // A connect that succeeded may still have left EINPROGRESS behind.
  errno = not_found;
  std::fputs("getEngine\n", bridge);
  std::fflush(bridge);
  int written = bootstrap_from_stream(bridge, path);
  int failed_step = errno;
  std::fclose(bridge);
  errno = failed_step;
  return written;
}

}  // namespace orvanta
