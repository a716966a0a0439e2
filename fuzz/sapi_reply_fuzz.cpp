// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a bridge sends them after a sentence: the first byte picks the
// dialect (bit 0: stream) and whether the rest after the first line is also
// the file "osapi.wav" of the file dialect (bit 1); the rest is the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "orvanta.h"
#include "sapi.h"

namespace {

const std::string &scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/orvanta-fuzz-sapi-XXXXXX";
    const char *made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint8_t mode = data[0];
  std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);

  std::string dir = scratch_dir();
  std::string wav = dir + "/osapi.wav";
  unlink(wav.c_str());
  if ((mode & 2) != 0) {
    size_t nl = bytes.find('\n');
    if (FILE *f = std::fopen(wav.c_str(), "wb")) {
      if (nl != std::string::npos) std::fwrite(bytes.data() + nl + 1, 1, bytes.size() - nl - 1, f);
      std::fclose(f);
    }
  }

  OrvaHandle handle{};
  handle.mode = MODE_SAPI;
  handle.patched = (mode & 1) != 0 ? 1 : 0;
  handle.path = dir.data();
  FILE *stream = fmemopen(bytes.data(), bytes.size(), "r");
  if (stream == nullptr) return 0;
  int32_t count = -1;
  char *error = nullptr;
  int16_t *samples = orvanta::sapi_receive(&handle, stream, &count, &error);
  if (samples != nullptr) {
    // Every counted sample lies inside the buffer: touching them all lets
    // the sanitizer see any overrun.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += samples[i];
    if (count < 0 || error != nullptr) std::abort();
    (void)sum;
  } else if (error == nullptr) {
    std::abort();  // a failure always says why
  }
  std::free(samples);
  std::free(error);

  // The same bytes as replies to the configuring commands.
  stream = fmemopen(bytes.data(), bytes.size(), "r");
  if (stream == nullptr) return 0;
  char reply[256];
  for (int i = 0; i < 5; ++i) {
    if (orvanta::sapi_command(stream, "setVol 100", reply) < 0 && std::feof(stream)) break;
    if (std::memchr(reply, '\0', sizeof reply) == nullptr) std::abort();
  }
  std::fclose(stream);
  return 0;
}
