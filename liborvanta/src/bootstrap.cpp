// Writing a missing "orvanta.cfg" from the voices of a local bridge, and
// listing the voice sections of the file.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include "internal.h"

namespace orvanta {
namespace {

constexpr int kBridgePort = 8765;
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

// The reader takes a line in pieces of at most 255 bytes, line feed
// included: a longer voice line would be read back as a cut name and a
// further line of the bridge's making.  Only the escapes can make it longer.
bool voice_line_fits(const char *name) {
  size_t bytes = std::strlen("voice = \"") + std::strlen("\"\n");
  for (const char *c = name; *c != '\0'; ++c) bytes += (*c == '"' || *c == '\\') ? 2 : 1;
  return bytes <= 255;
}

void write_section(FILE *out, const char *name, bool female) {
  const char *space = std::strrchr(name, ' ');
  const char *section = space != nullptr ? space + 1 : name;
  std::fprintf(out, "[%s]\nmode = opensapi.rockbox\npatch = brenic\nport = 8765\nhost = 127.0.0.1\nvoice = ", section);
  write_quoted(out, name);
  std::fprintf(out, "\nsilmpx = %s\n\n", female ? "10.0" : "1.0");
}

// The section name of a header line ("[" then a "]" somewhere after it; text
// after the "]" is allowed here, unlike in the parser).
bool header_name(char *line, std::string_view *name) {
  char *p = trim_blank(line);
  if (*p != '[') return false;
  char *close = std::strchr(p + 1, ']');
  if (close == nullptr) return false;
  *name = std::string_view(p + 1, static_cast<size_t>(close - (p + 1)));
  return true;
}

char **list_voices(FILE *file) {
  char line[256];
  size_t count = 0;
  size_t size = sizeof(char *);
  std::string_view name;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (!header_name(line, &name)) continue;
    ++count;
    size += sizeof(char *) + name.size() + 1;
  }
  auto **list = static_cast<char **>(std::malloc(size));
  if (list == nullptr) return nullptr;
  char *text = reinterpret_cast<char *>(list + count + 1);
  const char *end = reinterpret_cast<const char *>(list) + size;
  size_t stored = 0;
  std::rewind(file);
  // The bounds hold even if the file changed between the two passes.
  while (stored < count && std::fgets(line, sizeof line, file) != nullptr) {
    if (!header_name(line, &name)) continue;
    if (name.size() + 1 > static_cast<size_t>(end - text)) break;
    char *folded = const_cast<char *>(name.data());
    for (size_t i = 0; i < name.size(); ++i) {
      int c = static_cast<unsigned char>(folded[i]);
      folded[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    bool seen = false;
    for (size_t i = 0; i < stored && !seen; ++i)
      seen = std::strlen(list[i]) == name.size() && std::memcmp(list[i], name.data(), name.size()) == 0;
    if (seen) continue;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    list[stored++] = text;
    text += name.size() + 1;
  }
  list[stored] = nullptr;
  return list;
}

}  // namespace

char *next_colon_field(char **cursor) {
  char *field = *cursor;
  if (field == nullptr) return nullptr;
  char *colon = std::strchr(field, ':');
  if (colon != nullptr) {
    *colon = '\0';
    *cursor = colon + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

int bootstrap_from_stream(FILE *bridge, const char *path) {
  FILE *out = nullptr;
  char line[256];
  while (std::fgets(line, sizeof line, bridge) != nullptr) {
    char *cursor = line;
    const char *code = next_colon_field(&cursor);
    if (code == nullptr || std::strcmp(code, "297") != 0) break;
    next_colon_field(&cursor);
    next_colon_field(&cursor);
    const char *name = next_colon_field(&cursor);
    const char *gender = next_colon_field(&cursor);
    const char *language = next_colon_field(&cursor);
    if (name == nullptr || gender == nullptr || language == nullptr) break;
    bool female = gender[0] == 'f' || gender[0] == 'F';
    // cursor: the vendor, the rest of the line unsplit.
    if (std::strncmp(language, "415", 3) != 0 || cursor == nullptr || strncasecmp(cursor, "ivona", 5) != 0)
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

extern "C" ORVA_API char **ORVA_voices(void) {
  try {
    FILE *file = orvanta::open_conf_file("orvanta.cfg");
    if (file == nullptr) return nullptr;
    char **list = orvanta::list_voices(file);
    std::fclose(file);
    return list;
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}
