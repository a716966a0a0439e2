// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The engine lines of the bridge, cut into their fields; read by the open's
// engine search and by the bootstrap, each with its own rule for the fields.
#include <cstring>

#include "bridge.h"

namespace orvanta {

char *next_colon_field(char **cursor) {
  char *field = *cursor;
  if (field == nullptr) return nullptr;
  char *colon = std::strchr(field, ':');
  if (colon != nullptr) {
    *colon = '\0';
    *cursor = colon + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

EngineLine split_engine_line(char *line) {
  EngineLine fields{};
  char *cursor = line;
  fields.code = next_colon_field(&cursor);
  fields.unused = next_colon_field(&cursor);
  fields.number = next_colon_field(&cursor);
  fields.name = next_colon_field(&cursor);
  fields.gender = next_colon_field(&cursor);
  fields.language = next_colon_field(&cursor);
  fields.vendor = cursor;
  return fields;
}

ReplyLine read_reply_line(FILE *stream, char *line, size_t size) {
  if (std::fgets(line, static_cast<int>(size), stream) == nullptr) return ReplyLine::end;
  size_t n = std::strlen(line);
  if (n + 1 < size || line[n - 1] == '\n' || std::feof(stream)) return ReplyLine::line;
  char rest[256];
  while (std::fgets(rest, sizeof rest, stream) != nullptr) {
    size_t m = std::strlen(rest);
    if (m > 0 && rest[m - 1] == '\n') break;
  }
  return ReplyLine::too_long;
}

}  // namespace orvanta
