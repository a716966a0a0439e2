// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary lines through the filter's path: the library's sizing and filling
// calls, then strip_markup, and decode_entity at every "&". A line lives in an
// allocation of exactly its bytes, so any read past it is caught.
#include "prep.h"
#include "velmira.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Output of one call, kept in memory.
struct Capture {
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&data, &size);
  ~Capture() { std::free(data); }
  std::size_t finish() {
    std::fclose(out);
    return size;
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

void strip_within_bounds(const char *line) {
  Capture c;
  velmira_prep::strip_markup(line, c.out);
  // Tags only drop bytes and an entity never writes more than it spells.
  check(c.finish() <= std::strlen(line));
}

void entities_within_bounds(const char *line) {
  const char *end = line + std::strlen(line);
  for (const char *p = std::strchr(line, '&'); p; p = std::strchr(p + 1, '&')) {
    Capture c;
    const char *next = velmira_prep::decode_entity(p, c.out);
    const std::size_t written = c.finish();
    if (!next) {
      check(written == 0);
      continue;
    }
    check(next > p && next <= end && next[-1] == ';');
    check(written <= static_cast<std::size_t>(next - p));
  }
}

void conversion_within_bounds(const char *line) {
  const int32_t size = velmira_utf2iso(line, nullptr, 1, 0);
  check(velmira_utf2iso(line, nullptr, 3, 0) <= size);
  if (size == 0) return;
  for (int flags : {1, 3}) {
    std::unique_ptr<char[]> buf(new char[static_cast<std::size_t>(size)]);
    const int32_t filled = velmira_utf2iso(line, buf.get(), flags, 0);
    check(filled > 0 && filled <= size && std::strlen(buf.get()) + 1 == static_cast<std::size_t>(filled));
    strip_within_bounds(buf.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<char[]> line(new char[size + 1]);
  std::memcpy(line.get(), data, size);
  line[size] = '\0';
  strip_within_bounds(line.get());
  entities_within_bounds(line.get());
  conversion_within_bounds(line.get());
  return 0;
}
