// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Walks arbitrary bytes with the transcription scanner as the phrase generator
// does.  The text is an exactly sized heap copy, so a read past its
// terminator is caught by the address sanitizer.  A second walk with copies of
// the built-in tables (searched entry by entry, not through the built-in
// index) must stop at the same places with the same phones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scanner.h"
#include "voice_data.h"

using namespace velmira_mbrola;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

struct Copies {
  std::vector<MbrolaPhone> two{two_char_table, two_char_table + kTwoCharCount};
  std::vector<MbrolaPhone> one{one_char_table, one_char_table + kOneCharCount};
  ModMbrola mod = [this] {
    ModMbrola m = mod_mbrola_defaults;
    m.two_char_phones = two.data();
    m.one_char_phones = one.data();
    return m;
  }();
};

// The same row of the same table, whichever copy it comes from.
std::ptrdiff_t row(const MbrolaPhone *phone, const MbrolaPhone *two, const MbrolaPhone *one) {
  if (!phone)
    return -1;
  if (phone >= two && phone < two + kTwoCharCount)
    return phone - two;
  return 1000 + (phone - one);
}

void walk_copies(const char *text, const Copies &copies) {
  const char *p = text;
  for (;;) {
    const char *end = nullptr, *copy_end = nullptr;
    const MbrolaPhone *phone = scan_phone(&mod_mbrola_defaults, p, &end, nullptr, nullptr, nullptr, nullptr);
    const MbrolaPhone *copy = scan_phone(&copies.mod, p, &copy_end, nullptr, nullptr, nullptr, nullptr);
    check(end == copy_end);
    check(row(phone, two_char_table, one_char_table) == row(copy, copies.two.data(), copies.one.data()));
    if (!phone)
      return;
    p = end;
  }
}

void walk(const char *text, std::size_t length, bool with_outs) {
  const char *terminator = text + length;
  const char *p = text;
  for (;;) {
    const char *end = nullptr;
    int32_t punct = -1, digit = -1, mark = -1, separated = -1;
    const MbrolaPhone *phone = with_outs
        ? scan_phone(&mod_mbrola_defaults, p, &end, &punct, &digit, &mark, &separated)
        : scan_phone(&mod_mbrola_defaults, p, &end, nullptr, nullptr, nullptr, nullptr);
    check(end != nullptr && end >= p && end <= terminator);
    if (!phone) {
      // Stopped at the terminator or at a character that begins no phone.
      const char *cursor = end;
      check(*end == '\0' || find_phone(&mod_mbrola_defaults, &cursor) == nullptr);
      check(punct == -1 && digit == -1 && mark == -1 && separated == -1);
      return;
    }
    check(end > p);
    // The phone's symbol stands right before end.
    bool two = phone >= two_char_table && phone < two_char_table + kTwoCharCount;
    check(two ? end - p >= 2 && std::strncmp(end - 2, phone->symbol, 2) == 0 : end[-1] == phone->symbol[0]);
    if (with_outs) {
      check(punct >= 0 && punct <= 3);
      check(digit == 0 || (digit >= '0' && digit <= '9'));
      check(mark == -1 || mark == 1 || mark == 2);
      check(separated == 0 || separated == 1);
    }
    p = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = static_cast<char *>(std::malloc(size + 1));
  if (!text)
    return 0;
  if (size)
    std::memcpy(text, data, size);
  text[size] = '\0';
  std::size_t length = std::strlen(text);
  walk(text, length, true);
  walk(text, length, false);
  static const Copies copies;
  walk_copies(text, copies);
  std::free(text);
  return 0;
}
