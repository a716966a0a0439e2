// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening and closing a voice: the file (written first from a local bridge
// when it is missing), the section search and the dispatch to the mode's
// setup; and the list of the file's voices.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "bootstrap.h"
#include "bridge.h"
#include "conf.h"
#include "error.h"
#include "native.h"
#include "net.h"
#include "orvanta_version.h"
#include "sapi.h"
#include "voice.h"

namespace orvanta {
namespace {

// How the search for the configuration file went when it found none.
struct Search {
  bool foreign = false;       // the local bridge belongs to another user and was not asked
  bool bootstrapped = false;  // both files were looked for and the bridge tried
  bool reached = false;       // the bridge gave its whole reply (with no voice to take)
};

// The configuration file; when the per-user file is missing too, it is
// first written from the voices of a bridge on this machine.
FILE *open_conf_or_bootstrap(Search *search) {
  std::string user_path;
  FILE *file = open_conf_file(kConfName, &user_path);
  if (file != nullptr || user_path.empty()) return file;
  search->bootstrapped = true;
  if (!bootstrap_conf(user_path.c_str(), &search->foreign, &search->reached)) return nullptr;
  return std::fopen(user_path.c_str(), "r");
}

// No file and no bridge to make one from: a message that says what was
// looked for and where to read how to write the file.  errno is the failed
// step's.
void set_no_conf_error(char **error, const Search &search) {
  char reason[256];
  if (search.reached) {
    std::snprintf(reason, sizeof reason, "nie podał żadnego polskiego głosu IVONA");
  } else {
    char buf[128];
    std::snprintf(reason, sizeof reason, "nie odpowiada (%s)", strerror_r(errno, buf, sizeof buf));
  }
  set_error(error,
            "Brak konfiguracji: nie można otworzyć ./%s ani ~/.%s, a most SAPI na %s:%d, z którego biblioteka "
            "tworzy ją sama, %s; zobacz man orvanta.cfg",
            kConfName, kConfName, kLocalHost, kBridgePort, reason);
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char **list_voices(FILE *file) {
  // Whole lines, as the reader takes them, and its test of a header line.
  char *line = nullptr;
  size_t line_size = 0;
  size_t count = 0;
  size_t size = sizeof(char *);
  std::string_view name;
  while (getline(&line, &line_size, file) >= 0) {
    if (!section_header(trim_blank(line), &name)) continue;
    ++count;
    size += sizeof(char *) + name.size() + 1;
  }
  auto **list = static_cast<char **>(std::malloc(size));
  if (list == nullptr) {
    std::free(line);
    return nullptr;
  }
  char *text = reinterpret_cast<char *>(list + count + 1);
  const char *end = reinterpret_cast<const char *>(list) + size;
  size_t stored = 0;
  std::rewind(file);
  // The bounds hold even if the file changed between the two passes.
  while (stored < count && getline(&line, &line_size, file) >= 0) {
    if (!section_header(trim_blank(line), &name)) continue;
    if (name.size() + 1 > static_cast<size_t>(end - text)) break;
    // ASCII folding, whatever the host's locale (in a Turkish one, toupper
    // would leave "i" as it is).
    char *folded = const_cast<char *>(name.data());
    for (size_t i = 0; i < name.size(); ++i)
      folded[i] = i == 0 ? ascii_upper(folded[i]) : static_cast<char>(ascii_lower(static_cast<unsigned char>(folded[i])));
    bool seen = false;
    for (size_t i = 0; i < stored && !seen; ++i)
      seen = std::strlen(list[i]) == name.size() && std::memcmp(list[i], name.data(), name.size()) == 0;
    if (seen) continue;
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    list[stored++] = text;
    text += name.size() + 1;
  }
  std::free(line);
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
  Search search;
  FILE *file = open_conf_or_bootstrap(&search);
  OrvaConf *conf = file != nullptr ? read_conf_file(file) : nullptr;
  if (conf == nullptr) {
    if (file == nullptr && search.bootstrapped && !search.foreign) {
      set_no_conf_error(error, search);
    } else if (search.foreign) {
      sockaddr_in bridge{};
      bridge.sin_family = AF_INET;
      bridge.sin_port = htons(kBridgePort);
      bridge.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      set_connect_error(error, &bridge, true);
    } else {
      set_errno_error(error);
    }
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
  if (const char *expand = conf_get(section, "expand"); expand != nullptr && parse_bool(expand) < 0) {
    set_error(error, "Błędna wartość '%s' parametru 'expand' w sekcji [%s]", expand, section->name);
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
    orvanta::Search search;
    FILE *file = orvanta::open_conf_or_bootstrap(&search);
    if (file == nullptr) return nullptr;
    char **list = orvanta::list_voices(file);
    std::fclose(file);
    return list;
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
    return nullptr;
  }
}

}  // extern "C"
