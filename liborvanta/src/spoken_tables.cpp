// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The spoken-form stage's own tables.  Data only.
#include "spoken_tables.h"

namespace orvanta {

// Greek letters, capital and small, by their Polish names; accented letters
// reach this table through their canonical decomposition.
// code point, name
constexpr GreekName greek_rows[] = {
    {0x0391, "alfa"},  // Α
    {0x0392, "beta"},  // Β
    {0x0393, "gamma"},  // Γ
    {0x0394, "delta"},  // Δ
    {0x0395, "epsilon"},  // Ε
    {0x0396, "dzeta"},  // Ζ
    {0x0397, "eta"},  // Η
    {0x0398, "theta"},  // Θ
    {0x0399, "jota"},  // Ι
    {0x039A, "kappa"},  // Κ
    {0x039B, "lambda"},  // Λ
    {0x039C, "mi"},  // Μ
    {0x039D, "ni"},  // Ν
    {0x039E, "ksi"},  // Ξ
    {0x039F, "omikron"},  // Ο
    {0x03A0, "pi"},  // Π
    {0x03A1, "ro"},  // Ρ
    {0x03A3, "sigma"},  // Σ
    {0x03A4, "tau"},  // Τ
    {0x03A5, "ypsilon"},  // Υ
    {0x03A6, "fi"},  // Φ
    {0x03A7, "chi"},  // Χ
    {0x03A8, "psi"},  // Ψ
    {0x03A9, "omega"},  // Ω
    {0x03B1, "alfa"},  // α
    {0x03B2, "beta"},  // β
    {0x03B3, "gamma"},  // γ
    {0x03B4, "delta"},  // δ
    {0x03B5, "epsilon"},  // ε
    {0x03B6, "dzeta"},  // ζ
    {0x03B7, "eta"},  // η
    {0x03B8, "theta"},  // θ
    {0x03B9, "jota"},  // ι
    {0x03BA, "kappa"},  // κ
    {0x03BB, "lambda"},  // λ
    {0x03BC, "mi"},  // μ
    {0x03BD, "ni"},  // ν
    {0x03BE, "ksi"},  // ξ
    {0x03BF, "omikron"},  // ο
    {0x03C0, "pi"},  // π
    {0x03C1, "ro"},  // ρ
    {0x03C2, "sigma"},  // ς
    {0x03C3, "sigma"},  // σ
    {0x03C4, "tau"},  // τ
    {0x03C5, "ypsilon"},  // υ
    {0x03C6, "fi"},  // φ
    {0x03C7, "chi"},  // χ
    {0x03C8, "psi"},  // ψ
    {0x03C9, "omega"},  // ω
    {0x03D0, "beta"},  // ϐ
    {0x03D1, "theta"},  // ϑ
    {0x03D5, "fi"},  // ϕ
    {0x03D6, "pi"},  // ϖ
    {0x03F0, "kappa"},  // ϰ
    {0x03F1, "ro"},  // ϱ
    {0x03F2, "sigma"},  // ϲ
    {0x03F4, "theta"},  // ϴ
    {0x03F5, "epsilon"},  // ϵ
    {0x03F9, "sigma"},  // Ϲ
};
const std::span<const GreekName> greek_names{greek_rows};

// Cyrillic by the Polish practical transliteration (Пушкин → Puszkin,
// Чехов → Czechow, Толстой → Tołstoj).  A word holding і, ї, є or ґ is
// Ukrainian; the Ukrainian column then replaces every other form.
// lower,  upper,  kind,                plain,  soft,   hard,   ukrainian
constexpr CyrillicLetter cyrillic_rows[] = {
    {0x0430, 0x0410, Cyr::vowel,        "a",    "a",    "a",    nullptr},  // а
    {0x0431, 0x0411, Cyr::consonant,    "b",    "b",    "b",    nullptr},  // б
    {0x0432, 0x0412, Cyr::consonant,    "w",    "w",    "w",    nullptr},  // в
    {0x0433, 0x0413, Cyr::consonant,    "g",    "g",    "g",    "h"},      // г
    {0x0434, 0x0414, Cyr::consonant,    "d",    "d",    "d",    nullptr},  // д
    {0x0435, 0x0415, Cyr::iotated,      "je",   "ie",   "e",    "e"},      // е
    {0x0436, 0x0416, Cyr::hard_hushing, "ż",    "ż",    "ż",    nullptr},  // ж
    {0x0437, 0x0417, Cyr::consonant,    "z",    "ź",    "z",    nullptr},  // з
    {0x0438, 0x0418, Cyr::i,            "i",    "ji",   "y",    "y"},      // и
    {0x0439, 0x0419, Cyr::consonant,    "j",    "j",    "j",    nullptr},  // й
    {0x043A, 0x041A, Cyr::consonant,    "k",    "k",    "k",    nullptr},  // к
    {0x043B, 0x041B, Cyr::consonant,    "ł",    "l",    "ł",    nullptr},  // л
    {0x043C, 0x041C, Cyr::consonant,    "m",    "m",    "m",    nullptr},  // м
    {0x043D, 0x041D, Cyr::consonant,    "n",    "ń",    "n",    nullptr},  // н
    {0x043E, 0x041E, Cyr::vowel,        "o",    "o",    "o",    nullptr},  // о
    {0x043F, 0x041F, Cyr::consonant,    "p",    "p",    "p",    nullptr},  // п
    {0x0440, 0x0420, Cyr::consonant,    "r",    "r",    "r",    nullptr},  // р
    {0x0441, 0x0421, Cyr::consonant,    "s",    "ś",    "s",    nullptr},  // с
    {0x0442, 0x0422, Cyr::consonant,    "t",    "t",    "t",    nullptr},  // т
    {0x0443, 0x0423, Cyr::vowel,        "u",    "u",    "u",    nullptr},  // у
    {0x0444, 0x0424, Cyr::consonant,    "f",    "f",    "f",    nullptr},  // ф
    {0x0445, 0x0425, Cyr::consonant,    "ch",   "ch",   "ch",   nullptr},  // х
    {0x0446, 0x0426, Cyr::hard_hushing, "c",    "ć",    "c",    nullptr},  // ц
    {0x0447, 0x0427, Cyr::hushing,      "cz",   "cz",   "cz",   nullptr},  // ч
    {0x0448, 0x0428, Cyr::hard_hushing, "sz",   "sz",   "sz",   nullptr},  // ш
    {0x0449, 0x0429, Cyr::hushing,      "szcz", "szcz", "szcz", nullptr},  // щ
    {0x044A, 0x042A, Cyr::hard,         "",     "",     "",     nullptr},  // ъ
    {0x044B, 0x042B, Cyr::vowel,        "y",    "y",    "y",    nullptr},  // ы
    {0x044C, 0x042C, Cyr::soft,         "",     "",     "",     nullptr},  // ь
    {0x044D, 0x042D, Cyr::vowel,        "e",    "e",    "e",    nullptr},  // э
    {0x044E, 0x042E, Cyr::iotated,      "ju",   "iu",   "u",    nullptr},  // ю
    {0x044F, 0x042F, Cyr::iotated,      "ja",   "ia",   "a",    nullptr},  // я
    {0x0451, 0x0401, Cyr::iotated,      "jo",   "io",   "o",    nullptr},  // ё
    {0x0452, 0x0402, Cyr::consonant,    "dź",   "dź",   "dź",   nullptr},  // ђ
    {0x0454, 0x0404, Cyr::iotated,      "je",   "ie",   "e",    nullptr},  // є
    {0x0455, 0x0405, Cyr::consonant,    "dz",   "dz",   "dz",   nullptr},  // ѕ
    {0x0456, 0x0406, Cyr::i,            "i",    "ji",   "i",    nullptr},  // і
    {0x0457, 0x0407, Cyr::iotated,      "ji",   "ji",   "ji",   nullptr},  // ї
    {0x0458, 0x0408, Cyr::consonant,    "j",    "j",    "j",    nullptr},  // ј
    {0x0459, 0x0409, Cyr::consonant,    "l",    "l",    "l",    nullptr},  // љ
    {0x045A, 0x040A, Cyr::consonant,    "ń",    "ń",    "ń",    nullptr},  // њ
    {0x045B, 0x040B, Cyr::consonant,    "ć",    "ć",    "ć",    nullptr},  // ћ
    {0x045E, 0x040E, Cyr::consonant,    "ł",    "ł",    "ł",    nullptr},  // ў
    {0x045F, 0x040F, Cyr::consonant,    "dż",   "dż",   "dż",   nullptr},  // џ
    {0x0491, 0x0490, Cyr::consonant,    "g",    "g",    "g",    nullptr},  // ґ
};
const std::span<const CyrillicLetter> cyrillic_letters{cyrillic_rows};

// Sub- and superscript digits as plain digits; ¹ ² ³ keep the words the
// ISO-8859-2 normalisation gives them.
// code point, digit
constexpr SmallDigit small_digit_rows[] = {
    {0x2070, '0'}, {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'}, {0x2078, '8'}, {0x2079, '9'},
    {0x2080, '0'}, {0x2081, '1'}, {0x2082, '2'}, {0x2083, '3'}, {0x2084, '4'}, {0x2085, '5'}, {0x2086, '6'},
    {0x2087, '7'}, {0x2088, '8'}, {0x2089, '9'},
};
const std::span<const SmallDigit> small_digits{small_digit_rows};

// Hyphens are punctuation inside a word (groff writes U+2010 for every
// hyphen), not signs to be named: they get the plain hyphen.
// code point, text
constexpr PlainForm plain_form_rows[] = {
    {0x2010, "-"},  // hyphen
    {0x2011, "-"},  // non-breaking hyphen
    {0x2012, "-"},  // figure dash
};
const std::span<const PlainForm> plain_forms{plain_form_rows};

// The Polish letters the transliteration writes, small and capital.
// lower, upper
constexpr PolishCase polish_case_rows[] = {
    {"ą", "Ą"}, {"ć", "Ć"}, {"ę", "Ę"}, {"ł", "Ł"}, {"ń", "Ń"}, {"ó", "Ó"}, {"ś", "Ś"}, {"ź", "Ź"}, {"ż", "Ż"},
};
const std::span<const PolishCase> polish_cases{polish_case_rows};

// ISO-8859-2 bytes 0xA0 to 0xFF as code points (the lower half is Latin-1).
constexpr char32_t iso2_rows[] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};
const std::span<const char32_t> iso2_upper_half{iso2_rows};

}  // namespace orvanta
