// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The little of UTF-8 the splitter needs: sequence lengths, the case of a
// character, and lowercase for abbreviation look-ups.
#ifndef SENTENCES_UTF8_H
#define SENTENCES_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace sentences::utf8 {

enum class Class { Upper, Lower, Digit, Opening, Other };

// Bytes of the sequence that the lead byte b starts: 1 for ASCII and for a
// byte that starts no valid sequence.
size_t sequence_length(unsigned char b);
// The class of the character at the start of ch (Other when it is broken).
Class classify(std::string_view ch);
// ASCII and Polish capitals to lowercase; every other byte as it is.
std::string lowercase(std::string_view word);

}  // namespace sentences::utf8

#endif
