// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// The tables that turn UTF-8 characters into speakable ISO-8859-2 text.
// All texts are ISO-8859-2 bytes; the comments show them as characters.
#include "text_tables.h"

namespace orvanta {

// code point: Ogham space, Mongolian vowel separator, line and paragraph
// separators, medium mathematical space, ideographic space; 0 ends the list
constexpr int32_t separator_extra[7] = {
    0x1680, 0x180E, 0x2028, 0x2029, 0x205F, 0x3000, 0,
};

// code point, ISO-8859-2 text        //  character, text as read
constexpr CodeText latin_replacements[latin_rows] = {
    {0x00A0, " "                   },  // NBSP  a separator, never looked up
    {0x00A1, "!"                   },  // ¡     !
    {0x00A2, " cent "              },  // ¢     " cent "
    {0x00A3, " funt "              },  // £     " funt "
    {0x00A4, " waluta "            },  // ¤     " waluta "
    {0x00A5, " jen "               },  // ¥     " jen "
    {0x00A6, " kreska "            },  // ¦     " kreska "
    {0x00A7, " paragraf "          },  // §     " paragraf "
    {0x00A8, " "                   },  // ¨     " "
    {0x00A9, " k~!opyrajt "        },  // ©     " k~!opyrajt "
    {0x00AA, " "                   },  // ª     " "
    {0x00AB, "\""                  },  // «     "
    {0x00AC, ""                    },  // ¬     ""
    {0x00AD, "\xAD"                },  // SHY   SHY
    {0x00AE, " rejestr "           },  // ®     " rejestr "
    {0x00AF, "-"                   },  // ¯     -
    {0x00B0, " stopie\xF1 "        },  // °     " stopień "
    {0x00B1, " plus minus "        },  // ±     " plus minus "
    {0x00B2, " kwadrat "           },  // ²     " kwadrat "
    {0x00B3, " sze\xB6" "cian "    },  // ³     " sześcian "
    {0x00B4, " "                   },  // ´     " "
    {0x00B5, " mikro"              },  // µ     " mikro"
    {0x00B6, " "                   },  // ¶     " "
    {0x00B7, "."                   },  // ·     .
    {0x00B8, " "                   },  // ¸     " "
    {0x00B9, " jeden "             },  // ¹     " jeden "
    {0x00BA, " "                   },  // º     " "
    {0x00BB, "\""                  },  // »     "
    {0x00BC, " jedna czwarta "     },  // ¼     " jedna czwarta "
    {0x00BD, " jedna druga "       },  // ½     " jedna druga "
    {0x00BE, " trzy czwarte "      },  // ¾     " trzy czwarte "
    {0x00BF, "?"                   },  // ¿     ?
    {0x00C0, "A"                   },  // À     A
    {0x00C1, "A"                   },  // Á     A
    {0x00C2, "A"                   },  // Â     A
    {0x00C3, "A"                   },  // Ã     A
    {0x00C4, "E"                   },  // Ä     E
    {0x00C5, "O"                   },  // Å     O
    {0x00C6, "E"                   },  // Æ     E
    {0x00C7, "S~'"                 },  // Ç     S~'
    {0x00C8, "E"                   },  // È     E
    {0x00C9, "E"                   },  // É     E
    {0x00CA, "E"                   },  // Ê     E
    {0x00CB, "E"                   },  // Ë     E
    {0x00CC, "I"                   },  // Ì     I
    {0x00CD, "I"                   },  // Í     I
    {0x00CE, "I"                   },  // Î     I
    {0x00CF, "I"                   },  // Ï     I
    {0x00D0, "D"                   },  // Ð     D
    {0x00D1, "\xD1"                },  // Ñ     Ń
    {0x00D2, "O"                   },  // Ò     O
    {0x00D3, "\xD3"                },  // Ó     Ó
    {0x00D4, "O"                   },  // Ô     O
    {0x00D5, "O"                   },  // Õ     O
    {0x00D6, "E"                   },  // Ö     E
    {0x00D7, " razy "              },  // ×     " razy "
    {0x00D8, "E"                   },  // Ø     E
    {0x00D9, "U"                   },  // Ù     U
    {0x00DA, "U"                   },  // Ú     U
    {0x00DB, "U"                   },  // Û     U
    {0x00DC, "I"                   },  // Ü     I
    {0x00DD, "Y"                   },  // Ý     Y
    {0x00DE, "T"                   },  // Þ     T
    {0x00DF, "s~'"                 },  // ß     s~'
    {0x00E0, "a"                   },  // à     a
    {0x00E1, "a"                   },  // á     a
    {0x00E2, "a"                   },  // â     a
    {0x00E3, "a"                   },  // ã     a
    {0x00E4, "e"                   },  // ä     e
    {0x00E5, "o"                   },  // å     o
    {0x00E6, "e"                   },  // æ     e
    {0x00E7, "s~'"                 },  // ç     s~'
    {0x00E8, "e"                   },  // è     e
    {0x00E9, "e"                   },  // é     e
    {0x00EA, "e"                   },  // ê     e
    {0x00EB, "e"                   },  // ë     e
    {0x00EC, "i"                   },  // ì     i
    {0x00ED, "i"                   },  // í     i
    {0x00EE, "i"                   },  // î     i
    {0x00EF, "i"                   },  // ï     i
    {0x00F0, "d"                   },  // ð     d
    {0x00F1, "\xF1"                },  // ñ     ń
    {0x00F2, "o"                   },  // ò     o
    {0x00F3, "\xF3"                },  // ó     ó
    {0x00F4, "o"                   },  // ô     o
    {0x00F5, "o"                   },  // õ     o
    {0x00F6, "e"                   },  // ö     e
    {0x00F7, " dzielone "          },  // ÷     " dzielone "
    {0x00F8, "e"                   },  // ø     e
    {0x00F9, "u"                   },  // ù     u
    {0x00FA, "u"                   },  // ú     u
    {0x00FB, "u"                   },  // û     u
    {0x00FC, "i"                   },  // ü     i
    {0x00FD, "y"                   },  // ý     y
    {0x00FE, "t"                   },  // þ     t
    {0x00FF, "y"                   },  // ÿ     y
    {0x0100, "A"                   },  // Ā     A
    {0x0101, "a"                   },  // ā     a
    {0x0102, "E"                   },  // Ă     E
    {0x0103, "e"                   },  // ă     e
    {0x0104, "\xA1"                },  // Ą     Ą
    {0x0105, "\xB1"                },  // ą     ą
    {0x0106, "\xC6"                },  // Ć     Ć
    {0x0107, "\xE6"                },  // ć     ć
    {0x0108, "C"                   },  // Ĉ     C
    {0x0109, "c"                   },  // ĉ     c
    {0x010A, "C"                   },  // Ċ     C
    {0x010B, "c"                   },  // ċ     c
    {0x010C, "Cz"                  },  // Č     Cz
    {0x010D, "cz"                  },  // č     cz
    {0x010E, "D\xBF"               },  // Ď     Dż
    {0x010F, "d\xBF"               },  // ď     dż
    {0x0110, "D"                   },  // Đ     D
    {0x0111, "d"                   },  // đ     d
    {0x0112, "E"                   },  // Ē     E
    {0x0113, "e"                   },  // ē     e
    {0x0114, "E"                   },  // Ĕ     E
    {0x0115, "e"                   },  // ĕ     e
    {0x0116, "E"                   },  // Ė     E
    {0x0117, "e"                   },  // ė     e
    {0x0118, "\xCA"                },  // Ę     Ę
    {0x0119, "\xEA"                },  // ę     ę
    {0x011A, "E"                   },  // Ě     E
    {0x011B, "e"                   },  // ě     e
    {0x011C, "G"                   },  // Ĝ     G
    {0x011D, "g"                   },  // ĝ     g
    {0x011E, "G"                   },  // Ğ     G
    {0x011F, "g"                   },  // ğ     g
    {0x0120, "G"                   },  // Ġ     G
    {0x0121, "g"                   },  // ġ     g
    {0x0122, "G"                   },  // Ģ     G
    {0x0123, "g"                   },  // ģ     g
    {0x0124, "H"                   },  // Ĥ     H
    {0x0125, "h"                   },  // ĥ     h
    {0x0126, "H"                   },  // Ħ     H
    {0x0127, "h"                   },  // ħ     h
    {0x0128, "I"                   },  // Ĩ     I
    {0x0129, "i"                   },  // ĩ     i
    {0x012A, "I"                   },  // Ī     I
    {0x012B, "i"                   },  // ī     i
    {0x012C, "I"                   },  // Ĭ     I
    {0x012D, "i"                   },  // ĭ     i
    {0x012E, "I"                   },  // Į     I
    {0x012F, "i"                   },  // į     i
    {0x0130, "I"                   },  // İ     I
    {0x0131, "i"                   },  // ı     i
    {0x0132, "E"                   },  // Ĳ     E
    {0x0133, "e"                   },  // ĳ     e
    {0x0134, "J"                   },  // Ĵ     J
    {0x0135, "j"                   },  // ĵ     j
    {0x0136, "K"                   },  // Ķ     K
    {0x0137, "k"                   },  // ķ     k
    {0x0138, "k"                   },  // ĸ     k
    {0x0139, "L"                   },  // Ĺ     L
    {0x013A, "l"                   },  // ĺ     l
    {0x013B, "L"                   },  // Ļ     L
    {0x013C, "l"                   },  // ļ     l
    {0x013D, "L"                   },  // Ľ     L
    {0x013E, "l"                   },  // ľ     l
    {0x013F, "L"                   },  // Ŀ     L
    {0x0140, "l"                   },  // ŀ     l
    {0x0141, "\xA3"                },  // Ł     Ł
    {0x0142, "\xB3"                },  // ł     ł
    {0x0143, "\xD1"                },  // Ń     Ń
    {0x0144, "\xF1"                },  // ń     ń
    {0x0145, "N"                   },  // Ņ     N
    {0x0146, "n"                   },  // ņ     n
    {0x0147, "\xD1"                },  // Ň     Ń
    {0x0148, "\xF1"                },  // ň     ń
    {0x0149, "n"                   },  // ŉ     n
    {0x014A, "NG"                  },  // Ŋ     NG
    {0x014B, "ng"                  },  // ŋ     ng
    {0x014C, "O"                   },  // Ō     O
    {0x014D, "o"                   },  // ō     o
    {0x014E, "O"                   },  // Ŏ     O
    {0x014F, "o"                   },  // ŏ     o
    {0x0150, "O"                   },  // Ő     O
    {0x0151, "o"                   },  // ő     o
    {0x0152, "E"                   },  // Œ     E
    {0x0153, "e"                   },  // œ     e
    {0x0154, "R"                   },  // Ŕ     R
    {0x0155, "r"                   },  // ŕ     r
    {0x0156, "R"                   },  // Ŗ     R
    {0x0157, "r"                   },  // ŗ     r
    {0x0158, "\xAF"                },  // Ř     Ż
    {0x0159, "\xBF"                },  // ř     ż
    {0x015A, "\xA6"                },  // Ś     Ś
    {0x015B, "\xB6"                },  // ś     ś
    {0x015C, "S"                   },  // Ŝ     S
    {0x015D, "s"                   },  // ŝ     s
    {0x015E, "SZ"                  },  // Ş     SZ
    {0x015F, "sz"                  },  // ş     sz
    {0x0160, "SZ"                  },  // Š     SZ
    {0x0161, "sz"                  },  // š     sz
    {0x0162, "T"                   },  // Ţ     T
    {0x0163, "t"                   },  // ţ     t
    {0x0164, "T"                   },  // Ť     T
    {0x0165, "t"                   },  // ť     t
    {0x0166, "T"                   },  // Ŧ     T
    {0x0167, "t"                   },  // ŧ     t
    {0x0168, "U"                   },  // Ũ     U
    {0x0169, "u"                   },  // ũ     u
    {0x016A, "U"                   },  // Ū     U
    {0x016B, "u"                   },  // ū     u
    {0x016C, "U"                   },  // Ŭ     U
    {0x016D, "u"                   },  // ŭ     u
    {0x016E, "U"                   },  // Ů     U
    {0x016F, "u"                   },  // ů     u
    {0x0170, "U"                   },  // Ű     U
    {0x0171, "u"                   },  // ű     u
    {0x0172, "U"                   },  // Ų     U
    {0x0173, "u"                   },  // ų     u
    {0x0174, "W"                   },  // Ŵ     W
    {0x0175, "w"                   },  // ŵ     w
    {0x0176, "Y"                   },  // Ŷ     Y
    {0x0177, "y"                   },  // ŷ     y
    {0x0178, "Y"                   },  // Ÿ     Y
    {0x0179, "\xAC"                },  // Ź     Ź
    {0x017A, "\xBC"                },  // ź     ź
    {0x017B, "\xAF"                },  // Ż     Ż
    {0x017C, "\xBF"                },  // ż     ż
    {0x017D, "\xAF"                },  // Ž     Ż
    {0x017E, "\xBF"                },  // ž     ż
    {0x017F, "s"                   },  // ſ     s
};

// code point, ISO-8859-2 text
constexpr CodeText symbol_words[3] = {
    {0x2116, " numer "},  // №
    {0x2122, " tm "   },  // ™
    {0,      ""       },
};

}  // namespace orvanta
