// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Numbers with what follows them, abbreviations and regnal numerals, as a
// Polish reader says them: "5 zł" becomes "5 złotych", "np." "na przykład",
// "Jan Paweł II" "Jan Paweł drugi".  The digits themselves stay, since
// engines read them.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// UTF-8 (already composed) in, UTF-8 out.  Never fails: bytes it does not
// understand are copied as they are.
std::string spoken_numbers(std::string_view utf8);

}  // namespace orvanta
