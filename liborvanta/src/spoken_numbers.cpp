// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Numbers with their units, abbreviations and regnal numerals in Polish.
//
// One left-to-right pass.  At each place the rules are tried in turn (a
// minus, a currency before a number, a number with what follows it, a word
// that is an abbreviation or a numeral); whatever no rule takes is copied.
// Words are copied whole, so a digit or a letter inside a word ("mp3",
// "x86", "m.in" in "dom.in") never starts a rule.
//
// What a rule looks at on its left it reads from the output already made,
// and what it looks at on its right it judges the same whether or not the
// right has been read out yet ("$5" and "5 dolarów" both start a number):
// so the spoken form of a spoken form is itself.
#include "spoken_numbers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spoken_numbers_tables.h"

namespace orvanta {
namespace {

using std::string;
using std::string_view;

// ---- characters ------------------------------------------------------------

struct Char {
  char32_t cp;  // 0 at the end of the text, U+FFFD for a broken sequence
  size_t size;
};

Char char_at(string_view s, size_t i) {
  if (i >= s.size()) return {0, 0};
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1};
  const size_t n = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (n == 1 || n > s.size() - i) return {0xFFFD, 1};
  char32_t cp = lead & (0x3Fu >> (n - 1));
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = cp << 6 | (b & 0x3Fu);
  }
  // An overlong form ("C0 B6" for "6") is no character: it must not pass
  // for a digit or a letter that the byte-wise scans would not see.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp < least[n] || cp > 0x10FFFF ? Char{0xFFFD, 1} : Char{cp, n};
}

// The character that ends just before i (0 at the start).
Char char_before(string_view s, size_t i) {
  if (i == 0) return {0, 0};
  size_t j = i - 1;
  while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  const Char c = char_at(s, j);
  return c.size == i - j ? c : Char{0xFFFD, 1};
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_letter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
         (c >= 0x1E00 && c <= 0x1EFF);
}

// Combining marks, variation selectors and joiners belong to the character
// before them ("5" and U+20E3 are a keycap): no rule may split them off.
bool is_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         c == 0x200C || c == 0x200D || (c >= 0xE0100 && c <= 0xE01EF);
}

bool is_word_char(char32_t c) { return is_letter(c) || is_digit(c) || is_mark(c); }

// Latin Extended-A pairs its letters upper-then-lower, but from U+0139 to
// U+0148 and from U+0179 to U+017E the upper one is the odd one.
bool odd_upper_block(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x17F) return c == 0x178 || (c != 0x138 && c != 0x149 && c != 0x17F &&
                                                       (c % 2 == 1) == odd_upper_block(c));
  return (c >= 0x391 && c <= 0x3A9) || (c >= 0x400 && c <= 0x42F);
}

bool is_lower(char32_t c) { return is_letter(c) && !is_upper(c); }

char32_t to_upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c >= 0x100 && c <= 0x17F && is_lower(c) && c != 0x138 && c != 0x149 && c != 0x17F) return c - 1;
  return c;
}

void append_utf8(string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Blanks that may stand between a number and its unit.
bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x2009 || c == 0x202F; }
bool is_space(char32_t c) { return is_blank(c) || c == '\n' || c == '\r'; }

size_t skip_spaces(string_view s, size_t i) {
  for (Char c = char_at(s, i); is_space(c.cp); c = char_at(s, i)) i += c.size;
  return i;
}

// One blank or line break at i: the place after it, or i itself.
size_t skip_one_space(string_view s, size_t i) {
  const Char c = char_at(s, i);
  return is_space(c.cp) ? i + c.size : i;
}

size_t skip_one_blank(string_view s, size_t i) {
  const Char c = char_at(s, i);
  return is_blank(c.cp) ? i + c.size : i;
}

size_t word_end(string_view s, size_t i) {
  for (Char c = char_at(s, i); is_word_char(c.cp); c = char_at(s, i)) i += c.size;
  return i;
}

// The word that ends before i (past the blanks there and an abbreviation's
// dot: "ok." before "godz."), or empty.
string_view word_before(string_view s, size_t i) {
  size_t end = i;
  for (Char c = char_before(s, end); is_space(c.cp); c = char_before(s, end)) end -= c.size;
  if (end == i) return {};
  if (char_before(s, end).cp == '.') --end;
  size_t begin = end;
  for (Char c = char_before(s, begin); is_letter(c.cp); c = char_before(s, begin)) begin -= c.size;
  return s.substr(begin, end - begin);
}

// Does a new sentence start after i?  The end of the text, or (past blanks
// and opening quotes) a capital letter.
bool sentence_follows(string_view s, size_t i) {
  i = skip_spaces(s, i);
  if (i == s.size()) return true;
  for (Char c = char_at(s, i); c.cp == '"' || c.cp == 0x201E || c.cp == 0x201C || c.cp == 0xAB || c.cp == '(';
       c = char_at(s, i))
    i += c.size;
  return is_upper(char_at(s, i).cp);
}

// text at i, where text's first letter may also be written as a capital;
// *capital tells which was found.
bool written_at(string_view s, size_t i, string_view text, bool *capital) {
  if (i >= s.size()) return false;
  // The common case first: two ASCII letters that differ in more than case.
  const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(text[0]);
  if (a < 0x80 && b < 0x80 && a != b && (a | 0x20) != b) return false;
  const Char want = char_at(text, 0);
  const Char got = char_at(s, i);
  if (got.size != want.size || s.compare(i + got.size, text.size() - want.size, text.substr(want.size)) != 0)
    return false;
  *capital = got.cp != want.cp;
  return got.cp == want.cp || got.cp == to_upper(want.cp);
}

void append_capitalised(string &out, string_view text, bool capital) {
  if (!capital) {
    out += text;
    return;
  }
  const Char first = char_at(text, 0);
  append_utf8(out, to_upper(first.cp));
  out += text.substr(first.size);
}

bool in_word_list(string_view word, string_view list) {
  while (!list.empty()) {
    const size_t blank = std::min(list.find(' '), list.size());
    const string_view item = list.substr(0, blank);
    bool capital = false;
    if (item.size() == word.size() && written_at(word, 0, item, &capital)) return true;
    list.remove_prefix(std::min(blank + 1, list.size()));
  }
  return false;
}

// ---- numbers ---------------------------------------------------------------

struct Number {
  size_t begin, end;
  string_view integer;   // with its group blanks: "1 500"
  string_view fraction;  // digits after the decimal sign, or empty
};

size_t digits_end(string_view s, size_t i) {
  while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// How far a number's groups of three are read: "1 500", "12 000 000"; and
// "100.000" before money, where a dot groups thousands ("18.951 ms" is a
// decimal).
enum class Groups { none, blanks, blanks_and_dots };

// The end of the groups, when the first group is short enough to be one.
size_t groups_end(string_view s, size_t begin, size_t end, Groups groups) {
  if (end - begin > 3 || groups == Groups::none) return end;
  for (;;) {
    const Char blank = char_at(s, end);
    if (blank.cp != ' ' && (blank.cp != '.' || groups != Groups::blanks_and_dots) && blank.cp != 0xA0 &&
        blank.cp != 0x202F && blank.cp != 0x2009)
      return end;
    const size_t group = end + blank.size;
    if (digits_end(s, group) != group + 3) return end;
    end = group + 3;
  }
}

Number read_number(string_view s, size_t i, Groups groups) {
  Number n{i, groups_end(s, i, digits_end(s, i), groups), {}, {}};
  n.integer = s.substr(i, n.end - i);
  if (n.end + 1 < s.size() && (s[n.end] == ',' || s[n.end] == '.') &&
      is_digit(static_cast<unsigned char>(s[n.end + 1]))) {
    const size_t fraction_end = digits_end(s, n.end + 1);
    n.fraction = s.substr(n.end + 1, fraction_end - n.end - 1);
    n.end = fraction_end;
  }
  return n;
}

enum class Count { one, few, many, fraction };

Count count_of(string_view integer) {
  const size_t first = integer.find_first_not_of('0');
  if (first == string_view::npos) return Count::many;
  if (integer.substr(first) == "1") return Count::one;
  const char last = integer.back();
  const char tens = integer.size() > 1 ? integer[integer.size() - 2] : '0';
  return last >= '2' && last <= '4' && tens != '1' ? Count::few : Count::many;
}

Count count_of(const Number &n) { return n.fraction.empty() ? count_of(n.integer) : Count::fraction; }

string_view form(const CountForms &f, Count c) {
  switch (c) {
    case Count::one: return f.one;
    case Count::few: return f.few;
    case Count::many: return f.many;
    case Count::fraction: return f.fraction;
  }
  return f.many;
}

// ---- units -----------------------------------------------------------------

struct UnitMatch {
  const UnitRow *row = nullptr;
  size_t end = 0;
};

// text exactly at i; the first byte decides most of the time.
bool written_here(string_view s, size_t i, string_view text) {
  return i < s.size() && s[i] == text[0] && s.compare(i, text.size(), text) == 0;
}

bool ends_with_dot(string_view text) { return !text.empty() && text.back() == '.'; }

bool ends_a_word(char32_t c) {
  return c == 0 || is_space(c) || c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' ||
         c == '"' || c == '\'' || c == '-' || c == '/' || c == 0x201D || c == 0xBB || c == 0x2026 ||
         c == 0x2212;  // said as a word after a blank
}

// Nothing of a word may follow a unit: "m" in "m.in." or "5 mies." is no
// metre, nor "%" in "100%-owy".
bool unit_boundary(string_view s, size_t e, string_view sign) {
  const Char next = char_at(s, e);
  if (is_word_char(next.cp)) return false;
  // After a sign only what ends a word: "4 $(pgrep" and "5$]" are code.
  if (!is_letter(char_at(sign, 0).cp) && !ends_a_word(next.cp)) return false;
  if ((next.cp == '.' && !ends_with_dot(sign)) || next.cp == '-' || next.cp == '/')
    return !is_letter(char_at(s, e + 1).cp);
  return true;
}

// The longest unit written at i; one-letter units only after a blank, since
// "5m" is five minutes as often as five metres and "3g" a network.
UnitMatch match_unit(string_view s, size_t i, bool blank, bool multipliers) {
  UnitMatch best;
  size_t best_size = 0;
  for (const UnitRow &row : unit_rows) {
    if (row.sign.size() <= best_size || !written_here(s, i, row.sign)) continue;
    if ((row.sign.size() == 1 && is_letter(static_cast<unsigned char>(row.sign[0])) && !blank) ||
        (!multipliers && row.kind == UnitKind::multiplier) || !unit_boundary(s, i + row.sign.size(), row.sign))
      continue;
    best = {&row, i + row.sign.size()};
    best_size = row.sign.size();
  }
  return best;
}

// A unit stays on its number's line: a "%" line after a number is a
// fortune file's separator, not a percentage.
UnitMatch unit_after(string_view s, size_t i, bool multipliers) {
  const size_t j = skip_one_blank(s, i);
  return match_unit(s, j, j != i, multipliers);
}

// "3,50 zł": the whole units and the hundredths, each with its own noun; a
// zero side is left out unless both are zero.
void append_money(string &out, const Number &n, const UnitRow &row) {
  const size_t first = n.fraction.find_first_not_of('0');
  const bool no_units = n.integer.find_first_not_of('0') == string_view::npos;
  if (!no_units || first == string_view::npos) {
    out.append(n.integer).append(" ").append(form(row.forms, count_of(n.integer)));
    if (first == string_view::npos) return;
    out += ' ';
  }
  const string_view hundredths = n.fraction.substr(first);
  out.append(hundredths).append(" ").append(form(row.hundredths, count_of(hundredths)));
}

// A fraction is written with the Polish decimal comma: engines read "1.5"
// as "jeden pięć" and "18.951" as a number of thousands.
void append_amount(string &out, const Number &n, const UnitRow &row) {
  if (row.kind == UnitKind::money && n.fraction.size() == 2) return append_money(out, n, row);
  out.append(n.integer);
  if (!n.fraction.empty()) out.append(",").append(n.fraction);
  out.append(" ").append(form(row.forms, count_of(n)));
}

// A dot that belonged to the abbreviation and also ended the sentence is
// given back to the sentence.
void append_sentence_dot(string &out, string_view s, size_t end, string_view written) {
  if (ends_with_dot(written) && sentence_follows(s, end)) out += '.';
}

// "5 tys. zł": the multiplier takes the number's grammar, the unit after it
// the genitive plural.
size_t append_multiplied(string &out, string_view s, const Number &n, UnitMatch m) {
  append_amount(out, n, *m.row);
  const UnitMatch unit = unit_after(s, m.end, false);
  if (unit.row == nullptr) {
    append_sentence_dot(out, s, m.end, m.row->sign);
    return m.end;
  }
  out.append(" ").append(unit.row->forms.many);
  append_sentence_dot(out, s, unit.end, unit.row->sign);
  return unit.end;
}

// The rest of a date, a time, an address or a version ("15.02.2003",
// "17:14:42", "192.168.4.1") takes no unit but the year's.
bool continues_number(const string &out) {
  const size_t n = out.size();
  return n >= 2 && (out[n - 1] == '.' || out[n - 1] == ',' || out[n - 1] == ':') && is_digit(static_cast<unsigned char>(out[n - 2]));
}

size_t number_with_unit(string_view s, size_t i, string &out) {
  Number n = read_number(s, i, Groups::blanks_and_dots);
  UnitMatch m = unit_after(s, n.end, true);
  if (m.row != nullptr && m.row->kind != UnitKind::money && n.integer.find('.') != string_view::npos) {
    n = read_number(s, i, Groups::blanks);
    m = unit_after(s, n.end, true);
  }
  if (m.row != nullptr && continues_number(out) && m.row->sign != "r.") m.row = nullptr;
  if (m.row == nullptr) {
    out.append(s.substr(i, n.end - i));
    return n.end;
  }
  if (m.row->kind == UnitKind::multiplier) return append_multiplied(out, s, n, m);
  append_amount(out, n, *m.row);
  append_sentence_dot(out, s, m.end, m.row->sign);
  return m.end;
}

// Code is full of "$1" and "$0x80": a "$" with one digit is never money,
// another sign with one digit only when words or the sentence's end follow.
bool amount_after_sign(string_view s, const Number &n, string_view sign) {
  const Char next = char_at(s, n.end);
  if (is_word_char(next.cp)) return false;
  // "$0" and "$1" are a shell's parameters far more often than money.
  if (sign == "$" && n.integer.size() == 1 && n.fraction.empty()) return false;
  // "$22,232.87": the number goes on in a way no amount does.
  if ((next.cp == '.' || next.cp == ',' || next.cp == ':') && is_digit(char_at(s, n.end + 1).cp)) return false;
  // A minus sign after it will be said as a word after a blank.
  if (n.integer.size() > 1 || !n.fraction.empty() || next.cp == 0x2212) return true;
  if (next.size == 0) return true;
  if (is_blank(next.cp)) {
    // A word, a sign that will be named, or a minus that will be said.
    const size_t j = n.end + next.size;
    const Char word = char_at(s, j);
    return is_letter(word.cp) || word.cp >= 0x80 || (word.cp == '-' && is_digit(char_at(s, j + 1).cp));
  }
  if (next.cp != '.' && next.cp != ',' && next.cp != '!' && next.cp != '?' && next.cp != ';') return false;
  const Char after = char_at(s, n.end + 1);
  return after.size == 0 || is_space(after.cp) || after.cp == 0x2212;
}

// "$5", "€3,50", "$2 mln".
// Where an amount may start: the start, a blank, an opening bracket or
// quote.  Not after another sign: "$$5" would lose a "$" each time read.
bool opens_amount(char32_t before) {
  return before == 0 || is_space(before) || before == '(' || before == '[' || before == '{' || before == '"' ||
         before == '\'' || before == 0x201E || before == 0x201C || before == 0xAB;
}

size_t prefix_money(string_view s, size_t i, string &out) {
  if (!opens_amount(char_before(out, out.size()).cp)) return 0;
  for (const UnitRow &row : unit_rows) {
    if (!row.prefix || !written_here(s, i, row.sign)) continue;
    // Written close: "$ " before a sign that is read out later ("$ €3")
    // would turn into money when read again.
    const size_t start = i + row.sign.size();
    if (!is_digit(char_at(s, start).cp)) return 0;
    // Its groups are not read: in "$5 $500" the "5" must stay apart from
    // the "500" that the second "$" will leave behind.
    const Number n = read_number(s, start, Groups::none);
    // Not money: the sign and its number stay as written, so that no unit
    // of the number makes them money when read again ("£2r.").
    if (!amount_after_sign(s, n, row.sign)) {
      out.append(s.substr(i, n.end - i));
      return n.end;
    }
    const UnitMatch mult = unit_after(s, n.end, true);
    if (mult.row == nullptr || mult.row->kind != UnitKind::multiplier) {
      append_amount(out, n, row);
      return n.end;
    }
    append_amount(out, n, *mult.row);
    out.append(" ").append(row.forms.many);
    append_sentence_dot(out, s, mult.end, mult.row->sign);
    return mult.end;
  }
  return 0;
}

// U+2212 is always a minus; a hyphen or an en dash only when it opens a
// number, so that ranges ("3-4"), dates and list dashes keep theirs.
size_t minus(string_view s, size_t i, Char c, string &out) {
  const size_t next = i + c.size;
  if (c.cp == 0x2212) {
    if (!out.empty() && !is_space(static_cast<unsigned char>(out.back())) && out.back() != '(') out += ' ';
    out += "minus";
    if (next < s.size() && !is_space(char_at(s, next).cp)) out += ' ';
    return next;
  }
  if (c.cp != '-' && c.cp != 0x2013) return 0;
  const char32_t before = char_before(out, out.size()).cp;
  if (!is_digit(char_at(s, next).cp) || !(before == 0 || is_space(before) || before == '(' || before == '[' ||
                                          before == '{'))
    return 0;
  // "-346ABC" and "-0x30" are an option and a hex number; "-5km" is a minus.
  const size_t end = read_number(s, next, Groups::none).end;
  if (is_letter(char_at(s, end).cp) && match_unit(s, end, false, true).row == nullptr) return 0;
  out += "minus ";
  return next;
}

// ---- abbreviations ---------------------------------------------------------

bool starts_abbreviation(string_view s, size_t i, Needs needs);

// A digit, or a currency sign before one ("$5" will be "5 dolarów").
bool starts_number(string_view s, size_t i) {
  if (is_digit(char_at(s, i).cp)) return true;
  for (const UnitRow &row : unit_rows)
    if (row.prefix && written_here(s, i, row.sign)) return is_digit(char_at(s, i + row.sign.size()).cp);
  return false;
}

// "ok. 5", "ok. godz. 5"; "dr Nowak", "prof. dr hab. Nowak".
bool needs_met(string_view s, size_t e, Needs needs) {
  const size_t j = skip_one_space(s, e);
  switch (needs) {
    case Needs::any: return true;
    case Needs::number: return starts_number(s, j) || (j != e && starts_abbreviation(s, j, needs));
    case Needs::name: return j != e && (is_upper(char_at(s, j).cp) || starts_abbreviation(s, j, needs));
  }
  return false;
}

// The abbreviation's end, or 0 when the row does not apply at i.
size_t row_applies(string_view s, size_t i, const AbbreviationRow &row, const string &out, bool *capital) {
  if (!written_at(s, i, row.written, capital)) return 0;
  const size_t e = i + row.written.size();
  const Char next = char_at(s, e);
  if (is_word_char(next.cp) || (next.cp == '.' && is_letter(char_at(s, e + 1).cp))) return 0;
  if (!needs_met(s, e, row.needs)) return 0;
  if (!row.after.empty() && !in_word_list(word_before(out, out.size()), row.after)) return 0;
  return e;
}

bool starts_abbreviation(string_view s, size_t i, Needs needs) {
  bool capital = false;
  for (const AbbreviationRow &row : abbreviation_rows)
    if (row.needs == needs && row.after.empty() && written_at(s, i, row.written, &capital)) return true;
  return false;
}

// The rows in table order, by the small ASCII letter they start with; those
// that start with another letter are under 0.
using RowIndex = std::array<std::vector<uint16_t>, 128>;

RowIndex make_row_index() {
  RowIndex index;
  for (size_t r = 0; r < abbreviation_rows.size(); ++r) {
    const auto first = static_cast<unsigned char>(abbreviation_rows[r].written[0]);
    index[first < 0x80 ? first : 0].push_back(static_cast<uint16_t>(r));
  }
  return index;
}

const std::vector<uint16_t> &rows_starting(unsigned char c) {
  static const RowIndex index = make_row_index();
  return index[c < 0x80 ? c | 0x20 : 0];
}

// The word after i, past blanks and opening quotes.
string_view word_after(string_view s, size_t i) {
  i = skip_spaces(s, i);
  for (Char c = char_at(s, i); c.cp == '"' || c.cp == '\'' || c.cp == 0x201E || c.cp == 0xAB; c = char_at(s, i))
    i += c.size;
  size_t end = i;
  for (Char c = char_at(s, end); is_letter(c.cp); c = char_at(s, end)) end += c.size;
  return s.substr(i, end - i);
}

// word ends with ending, whatever the case of its ASCII letters ("PASZKWILU").
bool ends_with_folded(string_view word, string_view ending) {
  if (ending.size() > word.size()) return false;
  const string_view tail = word.substr(word.size() - ending.size());
  for (size_t k = 0; k < tail.size(); ++k) {
    const auto a = static_cast<unsigned char>(tail[k]), b = static_cast<unsigned char>(ending[k]);
    if (a != b && !(a < 0x80 && (a | 0x20) == b && b >= 'a' && b <= 'z')) return false;
  }
  return true;
}

// "tzw. dresem" is "tak zwanym dresem".
size_t adjective(string_view s, size_t i, string &out) {
  for (const AdjectiveRow &row : adjective_abbreviations) {
    bool capital = false;
    if (!written_at(s, i, row.written, &capital) || is_word_char(char_at(s, i + row.written.size()).cp)) continue;
    const string_view next = word_after(s, i + row.written.size());
    append_capitalised(out, row.stem, capital);
    for (const AdjectiveEnding &e : adjective_endings)
      if (ends_with_folded(next, e.word_ending)) {
        out += e.adjective_ending;
        break;
      }
    return i + row.written.size();
  }
  return 0;
}

size_t abbreviation(string_view s, size_t i, string &out) {
  if (const size_t e = adjective(s, i, out)) return e;
  for (const uint16_t r : rows_starting(static_cast<unsigned char>(s[i]))) {
    const AbbreviationRow &row = abbreviation_rows[r];
    bool capital = false;
    const size_t e = row_applies(s, i, row, out, &capital);
    if (e == 0) continue;
    append_capitalised(out, row.spoken, capital);
    // "itp..." is the abbreviation and an ellipsis: the ellipsis keeps its three dots.
    if (ends_with_dot(row.written) && char_at(s, e).cp == '.') out += '.';
    else if (row.may_end) append_sentence_dot(out, s, e, row.written);
    return e;
  }
  return 0;
}

// ---- Roman numerals --------------------------------------------------------

// 1 to 29 in the canonical form, else 0.  XXX and up are left alone: in
// real text they are placeholders and ratings far more often than kings.
int roman_value(string_view r) {
  static constexpr string_view ones[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  const size_t tens = std::min<size_t>(r.find_first_not_of('X'), r.size());
  if (tens > 2) return 0;
  const auto one = std::find(std::begin(ones), std::end(ones), r.substr(tens));
  const int value = static_cast<int>(10 * tens) + static_cast<int>(one - std::begin(ones));
  return one == std::end(ones) ? 0 : value;
}

void append_ordinal_part(string &out, const OrdinalStem &stem, OrdinalCase c) {
  out.append(stem.stem).append(ordinal_endings[static_cast<int>(stem.declension)][static_cast<int>(c)]);
}

void append_ordinal(string &out, int value, OrdinalCase c) {
  if (value < 10) return append_ordinal_part(out, ordinal_ones[value], c);
  if (value < 20) return append_ordinal_part(out, ordinal_teens[value - 10], c);
  append_ordinal_part(out, ordinal_tens[value / 10], c);
  if (value % 10 == 0) return;
  out += ' ';
  append_ordinal_part(out, ordinal_ones[value % 10], c);
}

// A name: a capital and then only small letters, not a capitalised
// preposition or pronoun.
bool is_name(string_view w) {
  const Char first = char_at(w, 0);
  if (!is_upper(first.cp) || first.size == w.size()) return false;
  for (size_t i = first.size; i < w.size();) {
    const Char c = char_at(w, i);
    if (!is_lower(c.cp)) return false;
    i += c.size;
  }
  return std::find(not_names.begin(), not_names.end(), w) == not_names.end();
}

OrdinalCase case_of_name(string_view name) {
  for (const NameCase &row : name_cases)
    if (row.whole_word ? name == row.ending : name.ends_with(row.ending)) return row.case_;
  return OrdinalCase::m_nom;
}

// "XX w." and "XX wieku": the century, in the locative after "w".
size_t century(string_view s, size_t e, int value, string &out) {
  const size_t j = skip_one_space(s, e);
  if (j == e) return 0;
  static constexpr string_view words[] = {"w.", "wieku", "wiek"};
  for (const string_view w : words) {
    if (s.compare(j, w.size(), w) != 0 || is_word_char(char_at(s, j + w.size()).cp)) continue;
    const bool in = in_word_list(word_before(out, out.size()), "w we");
    append_ordinal(out, value, w == "wiek" ? OrdinalCase::m_nom : in ? OrdinalCase::m_loc : OrdinalCase::m_gen);
    out += w == "wiek" ? " wiek" : " wieku";
    if (w == "w.") append_sentence_dot(out, s, j + w.size(), w);
    return j + w.size();
  }
  return 0;
}

// "Jan Paweł II": the numeral after a name, in the case the name shows.  A
// lone I, V or X is left alone (the pronoun, initials, "Malcolm X"), and so
// is a numeral before a number ("Od II 1969" is a month).
size_t roman(string_view s, size_t i, string &out) {
  const size_t e = std::min(s.find_first_not_of("IVX", i), s.size());
  if (e == i || is_word_char(char_at(s, e).cp)) return 0;
  const int value = roman_value(s.substr(i, e - i));
  if (value == 0) return 0;
  if (const size_t end = century(s, e, value, out)) return end;
  const size_t blank = out.size() - std::min<size_t>(out.size(), 1);
  const string_view name = word_before(out, out.size());
  if (e - i == 1 || out.empty() || out[blank] != ' ' || !is_name(name) ||
      string_view(out).substr(blank - std::min(blank, name.size()), name.size()) != name ||
      is_digit(char_at(s, skip_one_space(s, e)).cp))
    return 0;
  append_ordinal(out, value, case_of_name(name));
  return e;
}

// ---- the pass --------------------------------------------------------------

// Punctuation that glues a letter to the word before it: "e-np.", "www.np.pl".
bool at_word_start(string_view s, size_t i) {
  const char32_t b = char_before(s, i).cp;
  return !is_word_char(b) && b != '.' && b != '-' && b != '/' && b != '@' && b != '_' && b != '\\';
}

// Every abbreviation and numeral starts with at most five letters, and
// those longer than three letters are followed by a dot.
bool may_be_abbreviation(string_view s, size_t i, size_t end) {
  return end - i <= 10 && (end - i <= 4 || (end < s.size() && s[end] == '.') || s[i] == 'X') && at_word_start(s, i);
}

size_t word(string_view s, size_t i, string &out) {
  const size_t end = word_end(s, i);
  if (may_be_abbreviation(s, i, end)) {
    if (const size_t e = roman(s, i, out)) return e;
    if (const size_t e = abbreviation(s, i, out)) return e;
  }
  out.append(s.substr(i, end - i));
  return end;
}

// Blanks and ASCII punctuation start no rule but the minus and the dollar.
bool plain_ascii(char32_t c) { return c < 0x80 && !is_word_char(c) && c != '-' && c != '$'; }

size_t step(string_view s, size_t i, string &out) {
  const Char c = char_at(s, i);
  if (is_digit(c.cp)) return number_with_unit(s, i, out);
  if (is_letter(c.cp)) return word(s, i, out);
  if (plain_ascii(c.cp)) {
    size_t end = i + 1;
    while (end < s.size() && plain_ascii(static_cast<unsigned char>(s[end]))) ++end;
    out.append(s.substr(i, end - i));
    return end;
  }
  if (const size_t e = minus(s, i, c, out)) return e;
  if (const size_t e = prefix_money(s, i, out)) return e;
  out.append(s.substr(i, c.size));
  return i + c.size;
}

}  // namespace

string spoken_numbers(string_view utf8) {
  string out;
  out.reserve(utf8.size() + utf8.size() / 16 + 16);
  for (size_t i = 0; i < utf8.size();) {
    const size_t next = step(utf8, i, out);
    // Every rule moves on; should one ever not, its byte is copied.
    if (next <= i) out += utf8[i];
    i = std::max(next, i + 1);
  }
  return out;
}

}  // namespace orvanta
