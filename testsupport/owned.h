// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Owners for what the library hands to its callers: malloc'd blocks (freed
// with free), handles (ORVA_close) and configuration models (orva_FreeConf).
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "orvanta.h"

struct Freer {
  void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;
using CText = Owned<char>;

struct Closer {
  void operator()(OrvaHandle *h) const { ORVA_close(h); }
};
using HandlePtr = std::unique_ptr<OrvaHandle, Closer>;

struct ConfFreer {
  void operator()(OrvaConf *c) const { orva_FreeConf(c); }
};
using ConfPtr = std::unique_ptr<OrvaConf, ConfFreer>;

// The names ORVA_voices lists, or {"(none)"} when it gives none.
inline std::vector<std::string> listed_voices() {
  std::unique_ptr<char *, Freer> list(ORVA_voices());
  if (!list) return {"(none)"};
  std::vector<std::string> names;
  for (char **p = list.get(); *p != nullptr; ++p) names.emplace_back(*p);
  return names;
}
