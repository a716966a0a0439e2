// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The transcription scanner: one phone at a time, with the punctuation and
// marks that stand before it.
#include <cstdint>

#include "scanner.h"
#include "voice_data.h"

namespace velmira_mbrola {
namespace {

// White space as the "C" locale classifies it, whatever locale the host set.
bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_c_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A two-character entry answers to the text when both of its first two
// characters are there and equal the text's.  A shorter symbol never answers,
// so a match never steps the cursor past the terminator; text[1] is read only
// once text[0] is known not to be the terminator.
bool starts_with_pair(const char *text, const char *symbol) {
  return symbol[0] != '\0' && symbol[1] != '\0' && text[0] == symbol[0] && text[1] == symbol[1];
}

// The built-in tables indexed by first byte, so that a phone costs a table
// read instead of a search of both tables.  Within one first byte the entries
// keep their table order, so the first match is still the one that wins.
struct PhoneIndex {
  struct Pair {
    char second;
    uint8_t index;
  };
  uint8_t pair_start[257] = {};  // byte b's pairs: pairs[pair_start[b] .. pair_start[b + 1])
  Pair pairs[kTwoCharCount] = {};
  int8_t single[256] = {};       // first one-character entry of byte b, -1 for none

  PhoneIndex() {
    static_assert(kTwoCharCount <= UINT8_MAX && kOneCharCount <= INT8_MAX);
    uint8_t used = 0;
    for (int b = 0; b < 256; ++b) {
      pair_start[b] = used;
      for (int32_t i = 0; i < kTwoCharCount; ++i) {
        const char *symbol = two_char_table[i].symbol;
        if (static_cast<unsigned char>(symbol[0]) == b && symbol[0] != '\0' && symbol[1] != '\0')
          pairs[used++] = {symbol[1], static_cast<uint8_t>(i)};
      }
      single[b] = -1;
      for (int32_t i = 0; i < kOneCharCount && b != 0; ++i)
        if (static_cast<unsigned char>(one_char_table[i].symbol[0]) == b) {
          single[b] = static_cast<int8_t>(i);
          break;
        }
    }
    pair_start[256] = used;
  }
};

// Made once from constant tables and never changed.
const PhoneIndex &builtin_index() {
  static const PhoneIndex index;
  return index;
}

}  // namespace

// A record still pointing at a built-in table (with its full count) is served
// by the index; tables a caller put in its place are searched entry by entry.
const MbrolaPhone *find_phone(const ModMbrola *mod, const char **cursor) {
  const char *text = *cursor;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (first == 0)
    return nullptr;
  if (mod->two_char_phones == two_char_table && mod->two_char_count == kTwoCharCount) {
    const PhoneIndex &index = builtin_index();
    for (int k = index.pair_start[first]; k < index.pair_start[first + 1]; ++k)
      if (text[1] == index.pairs[k].second) {
        *cursor = text + 2;
        return &two_char_table[index.pairs[k].index];
      }
  } else {
    for (int32_t i = 0; i < mod->two_char_count; ++i)
      if (starts_with_pair(text, mod->two_char_phones[i].symbol)) {
        *cursor = text + 2;
        return &mod->two_char_phones[i];
      }
  }
  if (mod->one_char_phones == one_char_table && mod->one_char_count == kOneCharCount) {
    const int8_t i = builtin_index().single[first];
    if (i >= 0) {
      *cursor = text + 1;
      return &one_char_table[i];
    }
  } else {
    for (int32_t i = 0; i < mod->one_char_count; ++i)
      if (text[0] == mod->one_char_phones[i].symbol[0]) {
        *cursor = text + 1;
        return &mod->one_char_phones[i];
      }
  }
  return nullptr;
}

const MbrolaPhone *scan_phone(const ModMbrola *mod, const char *text, const char **end,
                              int32_t *punct, int32_t *digit, int32_t *mark, int32_t *separated) {
  int32_t found_punct = 0, found_digit = 0, found_mark = 0, found_separated = 0;
  const char *p = text;
  while (*p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (is_c_space(c)) {
      found_separated = 1;
      ++p;
    } else if (c == '~') {
      ++p;
    } else if (c == ',' || c == '!' || c == '?') {
      found_punct = c == ',' ? 1 : c == '!' ? 2 : 3;
      ++p;
    } else if (c == '{') {
      found_separated = 1;
      for (++p; *p && *p != '}'; ++p)
        if (is_c_digit(static_cast<unsigned char>(*p)))
          found_digit = static_cast<unsigned char>(*p);
      if (!*p)
        break;
      ++p;
    } else if (c == '[') {
      found_separated = 1;
      for (++p; *p && *p != ']'; ++p) {
        if (*p == 's')
          found_mark = 1;
        else if (*p == 'b')
          found_mark = 2;
      }
      if (!*p)
        break;
      ++p;
    } else {
      break;
    }
  }
  if (!*p) {
    if (end)
      *end = p;
    return nullptr;
  }
  const MbrolaPhone *phone = find_phone(mod, &p);
  if (end)
    *end = p;
  if (!phone)
    return nullptr;
  if (punct)
    *punct = found_punct;
  if (digit)
    *digit = found_digit;
  if (mark && found_mark)
    *mark = found_mark;
  if (separated)
    *separated = found_separated;
  return phone;
}

}  // namespace velmira_mbrola
