// The built-in Polish voice: phone tables, duration rules, small lookup
// tables and the defaults of a new settings record.  Data only.
#include "voice_data.h"
#include "inton.h"

namespace velmira_mbrola {

// Searched first, on the first two characters of the symbol.
// symbol, MBROLA name, duration ms, vowel, rule count, first rule
constexpr MbrolaPhone two_char_table[kTwoCharCount] = {
    {"*S", "S",   155, 1,  0,   0},
    {"*Z", "Z",   155, 1,  0,   0},
    {"*h", "x",   200, 1,  1, 243},
    {"*m", "m",   200, 1,  0,   0},
    {"*r", "r",   105, 1,  1, 246},
    {"*s", "s",   150, 1,  1, 244},
    {"*z", "z",   150, 1,  1, 245},
    {"C'", "ts'", 110, 0,  3, 186},
    {"D'", "dz",   70, 0,  3, 257},
    {"G'", "dz'",  70, 0,  7, 189},
    {"R'", "r",    50, 0,  0,   0},
    {"S'", "s'",  105, 0,  1, 237},
    {"W'", "w",     1, 0,  1, 229},
    {"Z'", "z'",   65, 0,  0,   0},
    {"a'", "a",   100, 1,  4, 182},
    {"a+", "a",   150, 1, 19,   0},
    {"b'", "b",    70, 0,  3, 247},
    {"c'", "ts",   70, 0,  3, 254},
    {"d'", "d",    70, 0,  3, 263},
    {"e+", "e",   150, 1, 15,  53},
    {"f'", "f",    70, 0,  3, 266},
    {"g'", "g",    65, 0,  3, 272},
    {"i+", "i",   150, 1,  7, 103},
    {"j'", "j",    10, 0,  0,   0},
    {"k'", "k",    50, 0,  3, 275},
    {"l'", "l",    65, 0,  3, 278},
    {"m'", "m",    85, 0,  3, 290},
    {"n'", "n'",   50, 0,  0,   0},
    {"o+", "o",   150, 1, 14, 110},
    {"p'", "p",    70, 0,  4, 250},
    {"r'", "r",    50, 0,  3, 281},
    {"s'", "s",   105, 0,  3, 284},
    {"t'", "t",    70, 0,  3, 260},
    {"u+", "u",   150, 1, 12, 150},
    {"v'", "v",    70, 0,  3, 269},
    {"w'", "w",    10, 0,  1, 228},
    {"x'", "x",    55, 0,  3, 287},
    {"y+", "I",   150, 1, 10, 172},
    {"z'", "z",    65, 0,  3, 293},
};

// Searched second, on the first character of the symbol alone; both
// three-character rows answer to "*", and the first one wins.
// symbol, MBROLA name, duration ms, vowel, rule count, first rule
constexpr MbrolaPhone one_char_table[kOneCharCount] = {
    {"*S'", "s'", 155, 1,  0,   0},
    {"*Z'", "z'", 155, 1,  0,   0},
    {":",   "_",    0, 0,  0,   0},
    {"C",   "tS",  85, 0,  0,   0},
    {"D",   "dz",  85, 0,  0,   0},
    {"E",   "e~", 125, 1, 15,  68},
    {"G",   "dZ",  85, 0,  0,   0},
    {"H",   "S",  105, 0,  2, 235},
    {"I",   "I",   40, 1,  2, 240},
    {"J",   "i",    7, 0,  1, 242},
    {"L",   "l",   10, 0,  0,   0},
    {"N",   "N",   50, 0,  0,   0},
    {"O",   "o~", 100, 1, 13,  83},
    {"Q",   "z",   65, 0,  0,   0},
    {"R",   "r",   20, 0,  0,   0},
    {"S",   "S",  105, 0,  2, 235},
    {"T",   "s",  105, 0,  0,   0},
    {"U",   "i",   85, 1,  7,  96},
    {"V",   "I",   40, 0,  0,   0},
    {"Y",   "e",   40, 1,  2, 238},
    {"Z",   "Z",   65, 0,  0,   0},
    {"_",   "_",    2, 0,  0,   0},
    {"a",   "a",   85, 1, 19,  19},
    {"b",   "b",   70, 0,  0,   0},
    {"c",   "ts",  85, 0,  0,   0},
    {"d",   "d",   35, 0,  4, 198},
    {"e",   "e",   85, 1, 15,  38},
    {"f",   "f",   70, 0,  1, 202},
    {"g",   "g",   65, 0,  0,   0},
    {"h",   "x",   20, 0,  0,   0},
    {"i",   "i",   85, 1,  7,  96},
    {"j",   "j",   40, 0,  4, 216},
    {"k",   "k",   50, 0,  3, 220},
    {"l",   "l",   65, 0,  0,   0},
    {"m",   "m",   85, 0,  3, 230},
    {"n",   "n",   55, 0,  2, 233},
    {"o",   "o",   85, 1, 14, 124},
    {"p",   "p",   55, 0,  0,   0},
    {"r",   "r",   50, 0,  0,   0},
    {"s",   "s",  105, 0,  0,   0},
    {"t",   "t",   50, 0,  2, 196},
    {"u",   "u",   85, 1, 12, 138},
    {"v",   "v",   35, 0, 10, 203},
    {"w",   "w",   50, 0,  5, 223},
    {"x",   "x",   55, 0,  3, 213},
    {"y",   "I",   85, 1, 10, 162},
    {"z",   "z",   65, 0,  0,   0},
};

// Each phone's rules are a consecutive run, tried in order; the comment names
// the phones whose run starts there.  An empty right context equals no
// phone's symbol, so those rules never match.
// left context, right context, flags, length ms
constexpr DurationRule duration_rules[kRuleCount] = {
    // 0: a+
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      100},
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       80},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      100},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       80},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      100},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       80},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      100},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       80},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_s,      100},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_s,       80},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      100},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       80},
    {nullptr,  "G'",     RULE_ADDLEN,                       50},
    {"J",      "d",      RULE_ADDLEN,                       15},
    {nullptr,  "d",      RULE_ADDLEN,                       30},
    {nullptr,  "w",      RULE_ADDLEN,                       30},
    {nullptr,  "t",      RULE_ADDLEN,                       30},
    {nullptr,  "$",      RULE_ADDLEN,                      100},
    {nullptr,  "_",      RULE_ADDLEN,                       80},
    // 19: a
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      100},
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       80},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      100},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       80},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      100},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       80},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      100},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       80},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_s,      100},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_s,       80},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      100},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       80},
    {nullptr,  "G'",     RULE_ADDLEN,                       50},
    {"J",      "d",      RULE_ADDLEN,                       15},
    {nullptr,  "d",      RULE_ADDLEN,                       30},
    {nullptr,  "w",      RULE_ADDLEN,                       30},
    {nullptr,  "t",      RULE_ADDLEN,                       30},
    {nullptr,  "$",      RULE_ADDLEN,                      100},
    {nullptr,  "_",      RULE_ADDLEN,                       80},
    // 38: e
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       52},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       91},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       91},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       52},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       91},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       52},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       52},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       91},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {nullptr,  "$",      RULE_ADDLEN,                       91},
    {nullptr,  "_",      RULE_ADDLEN,                       62},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
    // 53: e+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       52},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       91},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       91},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       52},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       91},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       52},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       52},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       91},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       91},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       52},
    {nullptr,  "$",      RULE_ADDLEN,                       91},
    {nullptr,  "_",      RULE_ADDLEN,                       62},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
    // 68: E
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       55},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       55},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       55},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       55},
    {"e",      "",       RULE_BEFORE_j,                      0},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_s,       55},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_s,       40},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       55},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       40},
    {nullptr,  "$",      RULE_ADDLEN,                       55},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 83: O
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       85},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       85},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       85},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       85},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       85},
    {"e",      "",       RULE_BEFORE_j,                      0},
    {nullptr,  "$",      RULE_ADDLEN,                       85},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 96: i U
    {"C'",     "_",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  40},
    {"C'",     "$",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  90},
    {"C'",     "",       RULE_BEFORE_s_SOFT,                 0},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 103: i+
    {"C'",     "_",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  40},
    {"C'",     "$",      RULE_ADDLEN | RULE_BEFORE_s_SOFT,  90},
    {"C'",     "",       RULE_BEFORE_s_SOFT,                 0},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 110: o+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       90},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       90},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       90},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       60},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 124: o
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,       90},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,       90},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,       90},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"e",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       40},
    {"e",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_j,       90},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       60},
    {nullptr,  "$",      RULE_ADDLEN,                       90},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 138: u
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      120},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      120},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 150: u+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {"c",      "$",      RULE_ADDLEN | RULE_BEFORE_j,      120},
    {"c",      "_",      RULE_ADDLEN | RULE_BEFORE_j,       60},
    {"x",      "$",      RULE_ADDLEN | RULE_BEFORE_f,      120},
    {"x",      "_",      RULE_ADDLEN | RULE_BEFORE_f,       90},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 162: y
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    {nullptr,  "@",      RULE_ADDLEN,                       40},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
    // 172: y+
    {"C",      "_",      RULE_ADDLEN | RULE_BEFORE_S,       40},
    {"C",      "$",      RULE_ADDLEN | RULE_BEFORE_S,      120},
    {"D",      "$",      RULE_ADDLEN | RULE_BEFORE_z,      120},
    {"D",      "_",      RULE_ADDLEN | RULE_BEFORE_z,       40},
    {"G",      "$",      RULE_ADDLEN | RULE_BEFORE_Z,      120},
    {"G",      "_",      RULE_ADDLEN | RULE_BEFORE_Z,       40},
    {nullptr,  "$",      RULE_ADDLEN,                      120},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    {nullptr,  "@",      RULE_ADDLEN,                       40},
    {nullptr,  "c'",     RULE_DOUBLE_NEXT,                   0},
    // 182: a'
    {nullptr,  "g",      RULE_SUBLEN | RULE_EXTRA_N,        15},
    {nullptr,  "k",      RULE_SUBLEN | RULE_EXTRA_N,        15},
    {nullptr,  "n",      RULE_SUBLEN,                       15},
    {nullptr,  "*",      RULE_EXTRA_N,                       0},
    // 186: C'
    {nullptr,  "@",      0,                                 65},
    {nullptr,  "i",      0,                                 90},
    {nullptr,  "J",      0,                                 65},
    // 189: G'
    {"r",      "J",      0,                                 60},
    {"r",      "i",      0,                                 60},
    {"v",      "i",      0,                                 60},
    {"v",      "J",      0,                                 60},
    {nullptr,  "J",      0,                                 20},
    {nullptr,  "i",      0,                                 20},
    {nullptr,  "@",      0,                                 30},
    // 196: t
    {nullptr,  "x",      0,                                 80},
    {nullptr,  "p",      0,                                 70},
    // 198: d
    {nullptr,  "d",      0,                                 70},
    {nullptr,  "G'",     0,                                 70},
    {nullptr,  "r",      0,                                 70},
    {nullptr,  "Z'",     0,                                 70},
    // 202: f
    {nullptr,  "p",      0,                                100},
    // 203: v
    {nullptr,  "r",      0,                                 55},
    {nullptr,  "l",      0,                                 55},
    {nullptr,  "w",      0,                                 55},
    {nullptr,  "J",      0,                                 55},
    {nullptr,  "a",      0,                                 50},
    {nullptr,  "o",      0,                                 20},
    {nullptr,  "i",      0,                                 20},
    {nullptr,  "u",      0,                                 20},
    {nullptr,  "e",      0,                                 20},
    {nullptr,  "Z'",     0,                                 55},
    // 213: x
    {nullptr,  "@",      RULE_ADDLEN,                       30},
    {nullptr,  "C'",     RULE_ADDLEN | RULE_PAUSE_AFTER,    30},
    {nullptr,  "*m",     RULE_AFTER_I,                       0},
    // 216: j
    {"d",      "@",      RULE_ADDLEN,                       40},
    {"r",      "",       0,                                 80},
    {"L",      "",       0,                                100},
    {nullptr,  "G",      RULE_DOUBLE_NEXT,                   0},
    // 220: k
    {"^",      "",       RULE_ADDLEN | RULE_BEFORE_x,       10},
    {nullptr,  "@",      0,                                 65},
    {nullptr,  "c'",     0,                                  0},
    // 223: w
    {"p",      "C'",     RULE_BEFORE_I,                    100},
    {"@",      "$",      0,                                105},
    {"@",      "",       0,                                 40},
    {nullptr,  "@",      0,                                 85},
    {nullptr,  "$",      0,                                105},
    // 228: w'
    {"@",      "R",      0,                                 30},
    // 229: W'
    {nullptr,  "@",      RULE_SUBLEN,                        1},
    // 230: m
    {"i",      "$",      0,                                  5},
    {"i",      "@",      0,                                 20},
    {nullptr,  "@",      0,                                 55},
    // 233: n
    {nullptr,  "t",      0,                                 85},
    {nullptr,  "$",      0,                                 85},
    // 235: H S
    {"C",      "@",      0,                                 20},
    {"C",      "",       0,                                 40},
    // 237: S'
    {nullptr,  "J",      0,                                 85},
    // 238: Y
    {nullptr,  "$",      RULE_ADDLEN,                       55},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 240: I
    {nullptr,  "$",      RULE_ADDLEN,                       55},
    {nullptr,  "_",      RULE_ADDLEN,                       40},
    // 242: J
    {nullptr,  "@",      0,                                 14},
    // 243: *h
    {nullptr,  "*",      RULE_AFTER_I,                       0},
    // 244: *s
    {nullptr,  "*",      RULE_AFTER_I,                       0},
    // 245: *z
    {nullptr,  "*",      RULE_AFTER_I,                       0},
    // 246: *r
    {nullptr,  "*",      RULE_AFTER_I,                       0},
    // 247: b'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 250: p'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "r",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 254: c'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 257: D'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 260: t'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 263: d'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 266: f'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 269: v'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 272: g'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 275: k'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 278: l'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 281: r'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 284: s'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 287: x'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 290: m'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
    // 293: z'
    {nullptr,  "i",      0,                                  0},
    {nullptr,  "@",      RULE_AFTER_i,                       0},
    {nullptr,  "*",      RULE_AFTER_i | RULE_PAUSE_AFTER,    0},
};

// symbol, MBROLA name, duration ms, vowel, rule count, first rule
constexpr MbrolaPhone pause_phone = {"_", "_", 1, 0, 0, 0};

// by accent level 0..7, 1/256 model steps
constexpr int32_t level_fall_floor[8] = {768, 768, 768, 768, 768, 1280, 3072, 3072};
// by a counter cycling 0..4
constexpr int8_t tail_pattern[5] = {0, 5, 3, 1, 0};
// by accent level 0..7, 1/256 model steps
constexpr int32_t level_range[8] = {1024, 1024, 1792, 1792, 1792, 2560, 3584, 3584};
// by phrase type 0..6: model row
constexpr uint8_t type_contour_map[7] = {0, 1, 3, 2, 5, 4, 0};
// by punctuation class 0..3: accent level
constexpr int32_t punct_level[4] = {0, 3, 4, 6};

constexpr ModMbrola mod_mbrola_defaults = {
    one_char_table,                                                     // one_char_phones
    two_char_table,                                                     // two_char_phones
    kOneCharCount,                                                      // one_char_count
    kTwoCharCount,                                                      // two_char_count
    &builtin_inton_model,                                               // inton_model
    {100, 20, 180, 100, 50, 220, 15, 220, 150, 40, 80, 80, 50, 180, 15, 50},  // phrase_pause
    {0, 400, 450, 600, 650, 1000},                                      // break_pause
    {{1.0, 1.0}, {1.0, 1.3}, {0.8, 0.6}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}},  // mark_scale: dur, pitch
    5,                                                                  // dur_i
    2,                                                                  // dur_pause
    5,                                                                  // punct_stretch
    5,                                                                  // dur_double
    100,                                                                // min_final_dur
    25,                                                                 // dur_I
    1,                                                                  // dur_j
    4,                                                                  // dur_sibilant
    1,                                                                  // dur_f
    5,                                                                  // dur_x
    20,                                                                 // group_base
    50,                                                                 // group_min
    0.2f,                                                               // group_factor
    0,                                                                  // flags
};

// ---- intonation model ----
// Built-in contours and model, read by the intonation planner.

namespace {

// The built-in contours in list order; each links to the next.
// name, count, positions (% of the vowel), values (fraction of the vowel's range)
constexpr IntonContour inton_contours[6] = {
    {&inton_contours[1], "rise",     2, {0, 100},              {0.0, 1.0}},
    {&inton_contours[2], "fall",     2, {0, 100},              {1.0, 0.0}},
    {&inton_contours[3], "frise",    5, {0, 17, 35, 68, 100},  {1.0, 0.24, 0.0, 0.03, 0.09}},
    {&inton_contours[4], "fris2",    5, {0, 36, 73, 87, 100},  {1.0, 0.24, 0.0, 0.03, 0.0125}},
    {&inton_contours[5], "drop",     5, {0, 24, 50, 75, 100},  {1.0, 0.78, 0.566, 0.19, 0.0}},
    {nullptr,            "question", 3, {0, 50, 100},          {0.0, 2.0, 0.0}},
};
constexpr const IntonContour *c_rise = &inton_contours[0];
constexpr const IntonContour *c_fall = &inton_contours[1];
constexpr const IntonContour *c_frise = &inton_contours[2];
constexpr const IntonContour *c_fris2 = &inton_contours[3];
constexpr const IntonContour *c_drop = &inton_contours[4];
constexpr const IntonContour *c_question = &inton_contours[5];

}  // namespace

// final, inner contour; final from/to, inner from/to, head from/to, body from/to,
// body_max, body_dip, tail from/to (model steps)
constexpr IntonModel builtin_inton_model = {
    1.0, 1.0, c_rise, c_fall, &inton_contours[0],
    {nullptr, nullptr, nullptr, c_question, nullptr, nullptr},
    {
        {c_fall,  c_fall,  30,  5, 30,  7, 20, 25, 34, 22,  3,  3, 12,  8},   // types 0, 6
        {c_frise, c_fris2, 38, 10, 36, 10, 20, 25, 34, 20,  3,  3, 15, 25},   // type 1
        {c_drop,  c_drop,  38,  1, 42, 25, 20, 25, 34, 22,  3,  3, 12,  8},   // type 3
        {c_frise, c_fris2, 38, 10, 36, 10, 20, 25, 34, 20, 13, 13, 15, 65},   // type 2
        {c_frise, c_fall,  38,  1, 42, 25, 20, 25, 34, 22,  3,  3, 12, 10},   // type 5
        {c_fall,  c_fall,  30,  5, 30,  7, 20, 25, 22, 18,  3,  3, 13, 22},   // type 4
    },
    266, 130,
};

}  // namespace velmira_mbrola
