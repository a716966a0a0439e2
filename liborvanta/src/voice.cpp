// Opening and closing a voice: the file (written first from a local bridge
// when it is missing), the section search and the dispatch to the mode's
// setup; and the list of the file's voices.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "bootstrap.h"
#include "conf.h"
#include "error.h"
#include "native.h"
#include "orvanta_version.h"
#include "sapi.h"
#include "voice.h"

namespace orvanta {
namespace {

// The configuration file; when the per-user file is missing too, it is
// first written from the voices of a bridge on this machine.
FILE *open_conf_or_bootstrap() {
  std::string user_path;
  FILE *file = open_conf_file(kConfName, &user_path);
  if (file != nullptr || user_path.empty()) return file;
  if (!bootstrap_conf(user_path.c_str())) return nullptr;
  return std::fopen(user_path.c_str(), "r");
}

char **list_voices(FILE *file) {
  char line[kConfLineBytes];
  size_t count = 0;
  size_t size = sizeof(char *);
  std::string_view name;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (!section_header(trim_blank(line), &name)) continue;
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
    if (!section_header(trim_blank(line), &name)) continue;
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

// What the mode of a handle frees of its own.
ModeFree mode_free(const OrvaHandle *handle) {
  if (handle->mode == MODE_NATIVE) return native_free;
  if (handle->mode == MODE_SAPI) return sapi_free;
  return nullptr;
}

}  // namespace

OrvaHandle *open_voice(const char *name, const char *host, int port, char **error) {
  FILE *file = open_conf_or_bootstrap();
  OrvaConf *conf = file != nullptr ? read_conf_file(file) : nullptr;
  if (conf == nullptr) {
    set_errno_error(error);
    return nullptr;
  }
  if (conf->failed) {
    set_error(error, "%s w linii %d", conf->error, conf->lines);
    orva_FreeConf(conf);
    return nullptr;
  }
  ConfSection *section = conf->sections;
  while (section != nullptr && !ascii_equal(section->name, name)) section = section->next;
  if (section == nullptr) {
    set_error(error, "Brak sekcji [%s] w konfiguracji", name);
    orva_FreeConf(conf);
    return nullptr;
  }
  const char *mode = conf_get(section, "mode");
  if (mode == nullptr) {
    set_error(error, "Brak parametru 'mode' w sekcji [%s]", name);
    orva_FreeConf(conf);
    return nullptr;
  }
  // From here on the setup owns the model, on failure and on success.
  if (ascii_equal(mode, "native")) return native_setup(conf, section, host, port, error);
  if (ascii_equal(mode, "opensapi.rockbox")) return sapi_setup(conf, section, host, port, error);
  set_error(error, "Nieznany tryb '%s' w sekcji [%s]", mode, name);
  orva_FreeConf(conf);
  return nullptr;
}

}  // namespace orvanta

extern "C" {

ORVA_API const char *ORVA_version(void) { return ORVANTA_VERSION_TEXT; }

ORVA_API OrvaHandle *ORVA_openNetwork(const char *name, const char *host, int port, char **error) {
  try {
    return orvanta::open_voice(name, host, port, error);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}

ORVA_API OrvaHandle *ORVA_open(const char *name, char **error) {
  return ORVA_openNetwork(name, nullptr, 0, error);
}

ORVA_API void ORVA_close(OrvaHandle *handle) {
  if (handle == nullptr) return;
  try {
    orvanta::free_handle(handle, orvanta::mode_free(handle));
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
  }
}

ORVA_API char **ORVA_voices(void) {
  try {
    FILE *file = orvanta::open_conf_or_bootstrap();
    if (file == nullptr) return nullptr;
    char **list = orvanta::list_voices(file);
    std::fclose(file);
    return list;
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}

}  // extern "C"
