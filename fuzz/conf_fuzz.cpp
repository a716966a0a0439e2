// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as "orvanta.cfg" in a private working directory, read, and
// every native section opened.  Bridge sections are left alone: opening one
// connects, and may run the file's own shell command.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "conf.h"
#include "orvanta.h"

namespace {

std::string g_dir;

void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool enter_private_dir() {
  char pattern[] = "/tmp/orvanta-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_dir = pattern;
  std::atexit(remove_dir);
  if (chdir(pattern) != 0) std::abort();
  setenv("HOME", pattern, 1);
  return true;
}

bool is_native(const char *mode) {
  static const char word[] = "native";
  for (size_t i = 0; i < sizeof word; ++i) {
    char c = mode[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

void open_and_close(const char *name, const char *host) {
  char *err = nullptr;
  OrvaHandle *h = ORVA_openNetwork(name, host, 0, &err);
  if (h != nullptr) ORVA_close(h);
  std::free(err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = enter_private_dir();
  (void)ready;
  FILE *f = std::fopen("orvanta.cfg", "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  OrvaConf *conf = orvanta::read_conf("orvanta.cfg");
  if (conf == nullptr) return 0;
  // Names to open, with a host argument that keeps the open off the resolver
  // when the file's host is not a dotted address.
  std::vector<std::pair<std::string, const char *>> opens;
  for (const ConfSection *s = conf->sections; s != nullptr; s = s->next) {
    const char *mode = orvanta::conf_get(s, "mode");
    if (mode == nullptr || !is_native(mode)) continue;
    const char *host = orvanta::conf_get(s, "host");
    in_addr a;
    opens.emplace_back(s->name, host == nullptr || inet_aton(host, &a) ? nullptr : "127.0.0.1");
  }
  orva_FreeConf(conf);

  for (const auto &[name, host] : opens) open_and_close(name.c_str(), host);
  open_and_close("\x7fnone", nullptr);  // the failed-line or missing-section path
  return 0;
}
