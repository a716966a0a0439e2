// Opening and closing a voice: the section search, the native settings and
// the address routine shared with the bridge mode.
#include <cstdlib>
#include <cstring>
#include <exception>

#include <arpa/inet.h>
#include <netdb.h>

#include "internal.h"
#include "orvanta_version.h"

namespace orvanta {

OrvaHandle *setup_failed(OrvaConf *conf, OrvaHandle *handle) {
  if (handle != nullptr)
    ORVA_close(handle);
  else
    orva_FreeConf(conf);
  return nullptr;
}

double conf_silmpx(const ConfSection *section) {
  const char *value = conf_get(section, "silmpx");
  return value != nullptr ? std::strtod(value, nullptr) : 1.0;
}

int conf_timeout(const ConfSection *section) {
  const char *value = conf_get(section, "timeout");
  if (value == nullptr) return 1000;
  // Clamped as read, so that a huge value does not wrap into the range.
  long ms = std::strtol(value, nullptr, 10);
  if (ms < 200) return 200;
  if (ms > 5000) return 5000;
  return static_cast<int>(ms);
}

int conf_port(const ConfSection *section, int port_arg, int default_port) {
  if (port_arg != 0) return port_arg;
  const char *value = conf_get(section, "port");
  return value != nullptr ? static_cast<int>(std::strtol(value, nullptr, 10)) : default_port;
}

const char *conf_host(const ConfSection *section, const char *host_arg) {
  if (host_arg != nullptr) return host_arg;
  const char *value = conf_get(section, "host");
  return value != nullptr ? value : "127.0.0.1";
}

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
    return setup_failed(conf, nullptr);
  }

  auto *h = static_cast<OrvaHandle *>(std::calloc(1, sizeof(OrvaHandle)));
  h->conf = conf;
  h->section = section;
  h->mode = MODE_NATIVE;
  h->frequency = static_cast<int32_t>(std::strtol(frequency, nullptr, 10));
  h->silmpx = conf_silmpx(section);
  h->timeout = conf_timeout(section);
  h->nativePort = conf_port(section, port, 9123);

  const char *address = conf_host(section, host);
  if (!orva_InitAddr(address, h->nativePort, &h->nativeAddr)) {
    set_error(error, "Błędny adres %s:%d w sekcji [%s]", address, h->nativePort, section->name);
    return setup_failed(conf, h);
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
      return setup_failed(conf, h);
    }
  }

  if (const char *respawn = conf_get(section, "respawn")) {
    int on = parse_bool(respawn);
    if (on < 0) {
      set_error(error, "Błędna wartość '%s' parametru 'respawn' w sekcji [%s]", respawn, section->name);
      return setup_failed(conf, h);
    }
    h->respawn = on;
  }
  if (h->respawn == 0) return h;

  const char *client = conf_abs_path(section, "ivonacl", error);
  if (client == nullptr) return setup_failed(conf, h);
  h->ivonacl = expand_tilde(client);
  const char *voice = conf_abs_path(section, "voice", error);
  if (voice == nullptr) return setup_failed(conf, h);
  h->voice = expand_tilde(voice);
  return h;
}

OrvaHandle *open_voice(const char *name, const char *host, int port, char **error) {
  OrvaConf *conf = read_conf("orvanta.cfg");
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
    orva_FreeConf(handle->conf);
    if (handle->mode == MODE_NATIVE) orvanta::native_free(handle);
    else if (handle->mode == MODE_SAPI) orvanta::sapi_free(handle);
    std::free(handle);
  } catch (const std::exception &) {  // typed, so a thread cancellation unwinds through
  }
}

ORVA_API int orva_InitAddr(const char *host, int port, struct sockaddr_in *addr) {
  if (inet_aton(host, &addr->sin_addr) == 0) {
    const hostent *he = gethostbyname(host);
    if (he == nullptr || he->h_addr_list[0] == nullptr) return 0;
    std::memcpy(&addr->sin_addr, he->h_addr_list[0], sizeof addr->sin_addr);
    endhostent();
  }
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  return 1;
}

}  // extern "C"
