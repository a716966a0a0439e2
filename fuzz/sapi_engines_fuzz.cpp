// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a bridge's reply to getEngine: read by the open's engine search and
// by the bootstrap, whose file must then read back without failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "bootstrap.h"
#include "conf.h"
#include "sapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char *>(data), size);

  FILE *stream = fmemopen(bytes.data(), bytes.size(), "r");
  if (stream == nullptr) return 0;
  int32_t engine = -1;
  orvanta::sapi_find_engine(stream, "IVONA 2 Ewa", &engine);
  std::fclose(stream);

  static const std::string path = [] {
    char pattern[] = "/tmp/orvanta-fuzz-engines-XXXXXX";
    const char *dir = mkdtemp(pattern);
    return std::string(dir != nullptr ? dir : "/tmp") + "/orvanta.cfg";
  }();
  unlink(path.c_str());
  stream = fmemopen(bytes.data(), bytes.size(), "r");
  if (stream == nullptr) return 0;
  int written = orvanta::bootstrap_from_stream(stream, path.c_str());
  std::fclose(stream);
  if (written != (access(path.c_str(), F_OK) == 0 ? 1 : 0)) std::abort();
  if (written == 1) {
    // The file is one its own reader takes whole: a file that fails to
    // read would lock every later open out, since it is never written again.
    OrvaConf *conf = orvanta::read_conf(path.c_str());
    if (conf == nullptr || conf->failed != 0 || conf->sections == nullptr) std::abort();
    for (const ConfSection *s = conf->sections; s != nullptr; s = s->next)
      if (orvanta::conf_get(s, "voice") == nullptr || orvanta::conf_get(s, "mode") == nullptr) std::abort();
    orva_FreeConf(conf);
  }
  return 0;
}
