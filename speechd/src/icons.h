// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Sound icons: short sound files played in place of speech, from one folder.
#ifndef SD_ORVANTA_ICONS_H
#define SD_ORVANTA_ICONS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::sd {

// An icon's name may only name a file of the folder itself.
bool icon_name_allowed(std::string_view name);

// The file of an icon: the name itself, else the name with ".wav"; empty
// when neither is a regular file of the folder.
std::string icon_file(const std::string &folder, std::string_view name);

// The sound of a file (any format libsndfile reads), its channels mixed to
// one, at the given rate.  False with *error set when it cannot be read.
bool read_icon(const std::string &path, int rate, std::vector<int16_t> *samples, std::string *error);

// Linear interpolation from one rate to another: icons are short and
// mostly below the voice's rate, where nothing is lost.
std::vector<int16_t> resample(std::span<const int16_t> in, int from_rate, int to_rate);

}  // namespace orvanta::sd

#endif
