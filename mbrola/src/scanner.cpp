// The transcription scanner: one phone at a time, with the punctuation and
// marks that stand before it.
#include <cstring>

#include "internal.h"

namespace velmira {
namespace {

// White space as the "C" locale classifies it, whatever locale the host set.
bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_c_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

const MbrolaPhone *find_phone(const ModMbrola *mod, const char **cursor) {
  const char *text = *cursor;
  // strncmp stops at the text's terminator, so a last single character never
  // matches a two-character symbol and nothing past the NUL is read.
  for (int32_t i = 0; i < mod->two_char_count; ++i) {
    const MbrolaPhone *phone = &mod->two_char_phones[i];
    if (std::strncmp(text, phone->symbol, 2) == 0) {
      *cursor = text + 2;
      return phone;
    }
  }
  for (int32_t i = 0; i < mod->one_char_count; ++i) {
    const MbrolaPhone *phone = &mod->one_char_phones[i];
    if (text[0] != '\0' && text[0] == phone->symbol[0]) {
      *cursor = text + 1;
      return phone;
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

}  // namespace velmira
