// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The speech markup the server sends, reduced to what a text-only engine can
// use: plain text runs, index marks and pauses, in document order.
#ifndef SD_ORVANTA_SSML_H
#define SD_ORVANTA_SSML_H

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::sd {

struct Segment {
  enum Kind { Text, Mark, Break };
  Kind kind = Text;
  std::string text;  // Text: decoded UTF-8; Mark: the mark's name
  int ms = 0;        // Break: length of the pause
};

// Tags are dropped, entities decoded, <mark name="…"/> and <break …/> kept
// as segments; paragraph and sentence elements end a sentence.  Adjacent
// text is merged, so Text segments never follow each other.
std::vector<Segment> parse_ssml(std::string_view markup);

// &amp; &lt; &gt; &quot; &apos; and numeric references; anything else is
// kept as written.
std::string decode_entities(std::string_view text);

// "500ms", "1.5s", "2" (milliseconds); -1 when the value is no time.
int parse_break_time(std::string_view value);

}  // namespace orvanta::sd

#endif
