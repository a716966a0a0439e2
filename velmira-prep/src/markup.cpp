// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Tag stripping and entity decoding on a line already in ISO-8859-2. Tags
// never span lines: each line is handled on its own.
#include "prep.h"

#include "entity_table.h"
#include "velmira.h"

#include <cstdlib>
#include <cstring>

namespace velmira_prep {
namespace {

// The "C" locale's letters, never bytes above 0x7F.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char *decode_numeric(const char *p, std::FILE *out) {
  const char *start = p + 2;
  int base = 10;
  if (*start == 'x' || *start == 'X') {
    ++start;
    base = 16;
  }
  char *end = nullptr;
  const auto number = static_cast<int32_t>(std::strtol(start, &end, base));
  // No digits read as 0; a number below 1 names no character for a text (a
  // NUL would cut it short), so it stays as written, like any other text
  // that is no entity.
  if (*end != ';' || number < 1) return nullptr;
  emit_code_point(number, out);
  return end + 1;
}

const char *decode_named(const char *p, std::FILE *out) {
  const char *name = p + 1;
  for (const EntityEntry *e = entity_table; e->code_point != 0; ++e) {
    if (std::strncmp(name, e->name, e->length) != 0) continue;
    // The first entry that matches decides; no later one is tried.
    if (name[e->length] != ';') return nullptr;
    emit_code_point(e->code_point, out);
    return name + e->length + 1;
  }
  return nullptr;
}

}  // namespace

void emit_code_point(int32_t c, std::FILE *out) {
  if (c <= 127) {
    std::fputc(static_cast<unsigned char>(c & 0xFF), out);
    return;
  }
  const auto u = static_cast<uint32_t>(c);
  char utf8[4] = {};
  if (u <= 0x7FF) {
    utf8[0] = static_cast<char>(0xC0 | (u >> 6));
    utf8[1] = static_cast<char>(0x80 | (u & 0x3F));
  } else if (u <= 0xFFFF) {
    utf8[0] = static_cast<char>(0xE0 | (u >> 12));
    utf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    std::fputc('?', out);
    return;
  }
  char iso[VELMIRA_UTF2ISO_CHAR_MAX];
  if (velmira_utf2iso(utf8, iso, VELMIRA_UTF2ISO_NEAR, 0) != 0) std::fputs(iso, out);
}

const char *decode_entity(const char *p, std::FILE *out) {
  return p[1] == '#' ? decode_numeric(p, out) : decode_named(p, out);
}

void strip_markup(const char *text, std::FILE *out) {
  const char *p = text;
  // Once no ">" is left in the text, no later "<" can open a tag; remembering
  // that keeps a line full of "<" linear.
  bool no_gt_left = false;
  while (*p) {
    const std::size_t plain = std::strcspn(p, "<&");
    if (p[plain] == '\0') {
      std::fputs(p, out);
      return;
    }
    std::fwrite(p, 1, plain, out);
    p += plain;
    if (*p == '&') {
      if (const char *next = decode_entity(p, out)) {
        p = next;
      } else {
        std::fputc('&', out);
        ++p;
      }
      continue;
    }
    if (p[1] == '/') {
      const char *q = p + 2;
      while (is_ascii_letter(*q)) ++q;
      if (*q == '>') {
        p = q + 1;
        continue;
      }
    } else if (is_ascii_letter(p[1]) && !no_gt_left) {
      if (const char *gt = std::strchr(p + 2, '>')) {
        p = gt + 1;
        continue;
      }
      no_gt_left = true;
    }
    std::fputc('<', out);
    ++p;
  }
}

}  // namespace velmira_prep
