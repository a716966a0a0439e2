// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The small text helpers every part of the module shares: protocol lines and
// configuration keys are ASCII, spoken text is UTF-8.
#ifndef SD_ORVANTA_TEXT_UTIL_H
#define SD_ORVANTA_TEXT_UTIL_H

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::sd {

// ASCII letters lowered, every other byte as it is.
std::string lowered(std::string_view text);
// ASCII case ignored.
bool same_name(std::string_view a, std::string_view b);
// Blanks, tabs and CRs cut off both ends.
std::string_view trimmed(std::string_view text);
// Line breaks made blanks: a text that goes into one protocol or engine line.
std::string one_line(std::string_view text);
// The text cut into its UTF-8 characters; a byte that starts no valid
// sequence stands alone.
std::vector<std::string_view> characters(std::string_view text);

}  // namespace orvanta::sd

#endif
