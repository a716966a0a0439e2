// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The built-in abbreviation table's text, made at build time from
// data/abbreviations.tsv.
#ifndef SENTENCES_TABLE_DATA_H
#define SENTENCES_TABLE_DATA_H

#include <string_view>

namespace sentences {
extern const std::string_view polish_table;
}

#endif
