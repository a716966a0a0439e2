// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The named character entities that the markup filter decodes. Data only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmira_prep {

struct EntityEntry {
  const char *name;
  int32_t code_point;  // 0 ends the table
  std::size_t length;  // of the name
};

// name, code point, length of the name; searched from the front
inline constexpr EntityEntry entity_table[] = {
    {"lt",   60, 2},
    {"gt",   62, 2},
    {"amp",  38, 3},
    {"quot", 34, 4},
    {"apos", 39, 4},
    {nullptr, 0, 0},
};

}  // namespace velmira_prep
