// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Arbitrary bytes through the spoken-form stage: it stays inside the text,
// keeps valid UTF-8 valid, says nothing new when applied again to valid
// UTF-8, and hands the normalisation text it can read; the ISO-8859-2 form
// of the stage keeps the normalisation's markers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "orvanta.h"
#include "spoken.h"
#include "spoken_utf8.h"

namespace {

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const orvanta::Utf8Step st = orvanta::utf8_step(s, i);
    if (orvanta::raw_byte(st.cp)) return false;
    i += st.size;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::string spoken = orvanta::spoken_form(text);
  if (valid_utf8(text) && (!valid_utf8(spoken) || orvanta::spoken_form(spoken) != spoken)) std::abort();

  // The exported call stops at the first zero byte, as C text does.
  char *exported = ORVA_spokenForm(text.c_str(), nullptr);
  if (exported == nullptr) std::abort();
  if (std::strlen(text.c_str()) == text.size() && exported != spoken) std::abort();
  char *iso = ORVA_toiso2(exported);
  std::free(iso);
  std::free(exported);

  // ISO-8859-2 input: every byte is a character, and each "~" is one of
  // the normalisation's markers, which the stage keeps.
  const std::string iso2 = orvanta::spoken_form_iso2(text);
  if (std::count(text.begin(), text.end(), '~') != std::count(iso2.begin(), iso2.end(), '~')) std::abort();
  return 0;
}
