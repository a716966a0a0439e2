// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// What the library knows of the bridge's wire without talking to it: the
// port a bridge listens on by default, and how its engine lines (the reply
// to getEngine) split into fields.
#pragma once

#include <cstddef>
#include <cstdio>

namespace orvanta {

inline constexpr int kBridgePort = 8765;

// The field at *cursor up to the next ":" (cut there); *cursor moves behind
// it, or becomes null after the last field.  Null once *cursor is null.
char *next_colon_field(char **cursor);

// An engine line cut at its colons: code, unused, engine number, voice name,
// gender and language, each null when the line has fewer fields; vendor is
// the rest behind the sixth ":" unsplit, null when there is none.
struct EngineLine {
  char *code, *unused, *number, *name, *gender, *language, *vendor;
};
EngineLine split_engine_line(char *line);

// The next line of a reply into line (size bytes; terminated, its line feed
// kept).  A line too long for it is consumed whole, up to its line feed, and
// reported without its text: a tail read as a line of its own would be a
// line of someone else's making.
enum class ReplyLine { line, too_long, end };
ReplyLine read_reply_line(FILE *stream, char *line, size_t size);

}  // namespace orvanta
