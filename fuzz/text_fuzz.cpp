// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a caller's UTF-8 text: both normalisation passes must
// agree, stay inside the text and their output, and give only bytes that an
// engine can be sent; the bridge's conversion back must be exact.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <iconv.h>

#include "orvanta.h"
#include "text.h"

namespace {

bool speakable(unsigned char b) { return b == '\n' || (b >= 0x20 && b <= 0x7E) || b >= 0xA1; }

// Back from UTF-8 with glibc, to compare with the text handed to the bridge.
bool same_after_iconv(const char *utf8, const char *iso, size_t iso_length) {
  iconv_t cd = iconv_open("ISO-8859-2", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return true;
  std::unique_ptr<char[]> back(new char[iso_length + 1]);
  char *in = const_cast<char *>(utf8);
  size_t in_left = std::strlen(utf8);
  char *out = back.get();
  size_t out_left = iso_length + 1;
  const size_t r = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  return r != static_cast<size_t>(-1) && in_left == 0 &&
         static_cast<size_t>(out - back.get()) == iso_length &&
         std::memcmp(back.get(), iso, iso_length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exactly sized, so any read past the terminator is a heap overflow.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';

  const size_t count = orvanta::normalise_text(text.get(), nullptr);
  if (count == 0) {
    char untouched = 'x';
    if (orvanta::normalise_text(text.get(), &untouched) != 0 || untouched != 'x') std::abort();
    if (ORVA_toiso2(text.get()) != nullptr) std::abort();
    return 0;
  }
  std::unique_ptr<char[]> out(new char[count]);
  if (orvanta::normalise_text(text.get(), out.get()) != count) std::abort();
  const size_t length = std::strlen(out.get());
  if (length + 1 != count) std::abort();
  for (size_t i = 0; i < length; ++i)
    if (!speakable(static_cast<unsigned char>(out[i]))) std::abort();

  char *exported = ORVA_toiso2(text.get());
  if (exported == nullptr || std::strcmp(exported, out.get()) != 0) std::abort();
  std::free(exported);

  char *utf8 = orvanta::iso2_to_utf8(out.get());
  if (utf8 == nullptr || !same_after_iconv(utf8, out.get(), length)) std::abort();
  std::free(utf8);
  return 0;
}
