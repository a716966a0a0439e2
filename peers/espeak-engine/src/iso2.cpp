// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <iconv.h>

#include "engine.h"

namespace engine {

// espeak-ng is given UTF-8, so the meaning of the library's 8-bit bytes
// never depends on which character set espeak-ng ties to a language.
std::string iso2_to_utf8(const std::string &text) {
  iconv_t cd = iconv_open("UTF-8", "ISO-8859-2");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(text.size() * 2 + 4, '\0');  // every ISO-8859-2 byte is at most 2 UTF-8 bytes
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *to = out.data();
  size_t to_left = out.size();
  while (in_left > 0 && iconv(cd, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) {
    ++in;  // a byte iconv will not take is dropped, not the rest of the line
    --in_left;
  }
  iconv_close(cd);
  out.resize(out.size() - to_left);
  return out;
}

}  // namespace engine
