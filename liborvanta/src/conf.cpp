// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding, reading and parsing "orvanta.cfg", the small value helpers the
// modes' setups use, and the release of a handle with its model.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <locale.h>

#include "conf.h"
#include "error.h"

namespace orvanta {

unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Names and keys compare without regard to ASCII case only: strcasecmp would
// follow the host program's locale and fold ISO-8859-2 letters too.
bool ascii_equal(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (ascii_lower(static_cast<unsigned char>(*a)) != ascii_lower(static_cast<unsigned char>(*b)))
      return false;
    if (*a == '\0') return true;
  }
}

bool ascii_equal_n(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

namespace {

// The "C" locale's white space, whatever locale the host program has set.
bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr const char kSyntax[] = "Syntax error";
constexpr const char kNameTooLong[] = "Nazwa zbyt długa";
constexpr const char kDuplicateName[] = "Powtórzona nazwa";
constexpr const char kNoSection[] = "Brak zdefiniowanej sekcji";
constexpr const char kDuplicateKey[] = "Powielony parametr";

int fail(OrvaConf *conf, const char *message) {
  conf->error = message;
  return 0;
}

int add_section(OrvaConf *conf, const char *name, size_t len) {
  if (len >= sizeof(ConfSection::name)) return fail(conf, kNameTooLong);
  char buf[sizeof(ConfSection::name)];
  std::memcpy(buf, name, len);
  buf[len] = '\0';
  for (const ConfSection *s = conf->sections; s != nullptr; s = s->next)
    if (ascii_equal(s->name, buf)) return fail(conf, kDuplicateName);
  auto *section = static_cast<ConfSection *>(std::calloc(1, sizeof(ConfSection)));
  std::memcpy(section->name, buf, len + 1);
  section->next = conf->sections;
  conf->sections = section;
  return 1;
}

int add_param(OrvaConf *conf, const char *key, const char *value) {
  ConfSection *section = conf->sections;
  if (section == nullptr) return fail(conf, kNoSection);
  if (conf_get(section, key) != nullptr) return fail(conf, kDuplicateKey);
  size_t klen = std::strlen(key);
  size_t vlen = std::strlen(value);
  // Record, key and value in one block, so one free releases the parameter.
  auto *param = static_cast<ConfParam *>(std::malloc(offsetof(ConfParam, key) + klen + 1 + vlen + 1));
  char *text = param->key;
  std::memcpy(text, key, klen + 1);
  param->value = text + klen + 1;
  std::memcpy(param->value, value, vlen + 1);
  param->next = section->params;
  section->params = param;
  return 1;
}

}  // namespace

char *trim_blank(char *text) {
  while (is_blank(static_cast<unsigned char>(*text))) ++text;
  char *end = text + std::strlen(text);
  while (end > text && is_blank(static_cast<unsigned char>(end[-1]))) --end;
  *end = '\0';
  return text;
}

FILE *open_conf_file(const char *name, std::string *user_path) {
  FILE *f = std::fopen(name, "r");
  if (f != nullptr) return f;
  if (name[0] == '/' || name[0] == '.') return nullptr;

  // Without a usable HOME there is no per-user file to read, and none to
  // create: an empty HOME would otherwise put the file in the root directory.
  const char *home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return nullptr;
  char path[PATH_MAX];
  int n = std::snprintf(path, sizeof path, "%s/.%s", home, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    errno = ENAMETOOLONG;  // a truncated path would name some other file
    return nullptr;
  }
  f = std::fopen(path, "r");
  if (f == nullptr && user_path != nullptr) {
    int saved = errno;
    *user_path = path;
    errno = saved;
  }
  return f;
}

OrvaConf *read_conf(const char *name) {
  FILE *f = open_conf_file(name);
  return f != nullptr ? read_conf_file(f) : nullptr;
}

OrvaConf *read_conf_file(FILE *f) {
  auto *conf = static_cast<OrvaConf *>(std::calloc(1, sizeof(OrvaConf)));
  // Lines are read whole, however long: a cut line's tail would be parsed
  // as a line of its own and could set any key.
  char *line = nullptr;
  size_t size = 0;
  while (getline(&line, &size, f) >= 0) {
    ++conf->lines;
    if (!parse_conf_line(conf, line)) {
      conf->failed = 1;
      break;
    }
  }
  std::free(line);
  std::fclose(f);
  return conf;
}

bool section_header(const char *line, std::string_view *name) {
  if (line[0] != '[') return false;
  const char *close = std::strchr(line + 1, ']');
  if (close == nullptr || close[1] != '\0') return false;
  *name = std::string_view(line + 1, static_cast<size_t>(close - (line + 1)));
  return true;
}

int parse_conf_line(OrvaConf *conf, char *raw) {
  char *line = trim_blank(raw);
  if (line[0] == '\0' || line[0] == '#') return 1;

  if (line[0] == '[') {
    std::string_view name;
    if (!section_header(line, &name)) return fail(conf, kSyntax);
    return add_section(conf, name.data(), name.size());
  }

  char *eq = std::strchr(line, '=');
  if (eq == nullptr) return fail(conf, kSyntax);
  *eq = '\0';
  char *key = trim_blank(line);
  char *value = trim_blank(eq + 1);
  if (key[0] == '\0' || value[0] == '\0') return fail(conf, kSyntax);
  if (!unquote_value(value)) return fail(conf, kSyntax);
  return add_param(conf, key, value);
}

int unquote_value(char *value) {
  const char *src = value;
  char *dst = value;
  char quote = '\0';
  if (*src == '"' || *src == '\'') quote = *src++;
  while (*src != '\0') {
    char c = *src++;
    if (quote != '\0' && c == quote) {
      if (*src != '\0') return 0;
      break;
    }
    if (c == '\\') {
      if (*src == '\0') break;  // a lone backslash at the end has nothing to escape
      c = *src++;
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c == 't') c = '\t';
    }
    *dst++ = c;
  }
  *dst = '\0';
  return 1;
}

const char *conf_get(const ConfSection *section, const char *key) {
  for (const ConfParam *p = section->params; p != nullptr; p = p->next)
    if (ascii_equal(p->key, key)) return p->value;
  return nullptr;
}

int parse_bool(const char *text) {
  if (ascii_equal(text, "yes") || ascii_equal(text, "true")) return 1;
  if (ascii_equal(text, "no") || ascii_equal(text, "false")) return 0;
  return -1;
}

const char *conf_abs_path(const ConfSection *section, const char *key, char **error) {
  const char *value = conf_get(section, key);
  if (value == nullptr) {
    set_error(error, "Brak parametru '%s' w sekcji [%s]", key, section->name);
    return nullptr;
  }
  if (value[0] == '/' || (value[0] == '~' && value[1] == '/')) return value;
  set_error(error, "Ścieżka podana w '%s' nie jest absolutna w sekcji [%s]", key, section->name);
  return nullptr;
}

char *expand_tilde(const char *text) {
  if (text == nullptr) return nullptr;
  const char *home = std::getenv("HOME");
  if (text[0] != '~' || text[1] != '/' || home == nullptr) return strdup(text);
  size_t hlen = std::strlen(home);
  size_t rlen = std::strlen(text + 1);
  auto *out = static_cast<char *>(std::malloc(hlen + rlen + 1));
  std::memcpy(out, home, hlen);
  std::memcpy(out + hlen, text + 1, rlen + 1);
  return out;
}

double conf_silmpx(const ConfSection *section) {
  const char *value = conf_get(section, "silmpx");
  if (value == nullptr) return 1.0;
  // The file's numbers have a full stop, whatever locale the host has set.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale != static_cast<locale_t>(nullptr) ? strtod_l(value, nullptr, c_locale)
                                                   : std::strtod(value, nullptr);
}

namespace {

// The leading decimal integer of a key's value, clamped as read, so that a
// huge value does not wrap into the range.
int clamped_ms(const ConfSection *section, const char *key, int absent, long low, long high) {
  const char *value = section != nullptr ? conf_get(section, key) : nullptr;
  if (value == nullptr) return absent;
  long ms = std::strtol(value, nullptr, 10);
  return static_cast<int>(ms < low ? low : ms > high ? high : ms);
}

}  // namespace

int conf_timeout(const ConfSection *section) { return clamped_ms(section, "timeout", 1000, 200, 5000); }

int conf_readtimeout(const ConfSection *section) {
  return clamped_ms(section, "readtimeout", 30000, 1000, 600000);
}

bool whole_number(const char *text, bool sign, long *value) {
  const char *digits = text;
  if (sign && (*digits == '+' || *digits == '-')) ++digits;
  if (*digits < '0' || *digits > '9') return false;
  for (const char *c = digits; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  int saved = errno;
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  bool fits = errno == 0;
  errno = saved;
  if (!fits) return false;
  *value = v;
  return true;
}

bool conf_readtimeout_ok(const ConfSection *section, char **error) {
  const char *value = conf_get(section, "readtimeout");
  long ms = 0;
  if (value == nullptr || whole_number(value, true, &ms)) return true;
  set_error(error, "Błędna wartość '%s' parametru 'readtimeout' w sekcji [%s], dopuszczalna jest liczba milisekund",
            value, section->name);
  return false;
}

bool port_in_range(int port) { return port >= 1 && port <= 65535; }

int conf_port(const ConfSection *section, int port_arg, int default_port) {
  if (port_arg != 0) return port_arg;
  const char *value = conf_get(section, "port");
  if (value == nullptr) return default_port;
  // Saturated, so that no value wraps into the range of ports.
  long port = std::strtol(value, nullptr, 10);
  return static_cast<int>(port < INT_MIN ? INT_MIN : port > INT_MAX ? INT_MAX : port);
}

const char *conf_host(const ConfSection *section, const char *host_arg) {
  if (host_arg != nullptr) return host_arg;
  const char *value = conf_get(section, "host");
  return value != nullptr ? value : kLocalHost;
}

void free_handle(OrvaHandle *handle, ModeFree free_mode) {
  orva_FreeConf(handle->conf);
  if (free_mode != nullptr) free_mode(handle);
  std::free(handle);
}

OrvaHandle *setup_failed(OrvaConf *conf, OrvaHandle *handle, ModeFree free_mode) {
  if (handle != nullptr)
    free_handle(handle, free_mode);
  else
    orva_FreeConf(conf);
  return nullptr;
}

}  // namespace orvanta

extern "C" ORVA_API void orva_FreeConf(OrvaConf *conf) {
  if (conf == nullptr) return;  // like ORVA_close: a cleanup path may hold none
  ConfSection *s = conf->sections;
  while (s != nullptr) {
    ConfParam *p = s->params;
    while (p != nullptr) {
      ConfParam *next = p->next;
      std::free(p);
      p = next;
    }
    ConfSection *next = s->next;
    std::free(s);
    s = next;
  }
  std::free(conf);
}
