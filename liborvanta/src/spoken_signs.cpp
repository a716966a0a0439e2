// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Signs in words.  What the ISO-8859-2 normalisation already says (its
// letters, its symbol words, plain ASCII) is left to it; what it would make
// a blank gets a name: Greek letters theirs, Cyrillic its Polish
// transliteration, small digits their digit, and every other sign or emoji
// sequence its CLDR text-to-speech name, the longest sequence first.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "spoken.h"
#include "spoken_tables.h"
#include "spoken_utf8.h"
#include "text.h"
#include "unicode_tables.h"

namespace orvanta {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name stands apart from its neighbours, but not from the punctuation
// that closes it.
void emit_name(std::string &out, std::string_view name, std::string_view s, size_t next) {
  if (!out.empty() && !blank(out.back())) out += ' ';
  out += name;
  if (next < s.size() && !blank(s[next]) && std::strchr(",.;:!?)]}\"'", s[next]) == nullptr) out += ' ';
}

// The longest sequence of the CLDR table at s[at...], whose first character
// takes `first` bytes.
const SignName *longest_sign(std::string_view s, size_t at, size_t first) {
  const std::string_view head = s.substr(at, first), rest = s.substr(at);
  auto it = std::lower_bound(sign_names.begin(), sign_names.end(), head,
                             [](const SignName &row, std::string_view v) { return std::string_view(row.sequence) < v; });
  const SignName *best = nullptr;
  for (; it != sign_names.end() && std::string_view(it->sequence).starts_with(head); ++it) {
    const std::string_view seq(it->sequence);
    if (rest.starts_with(seq) && (best == nullptr || seq.size() > std::strlen(best->sequence))) best = &*it;
  }
  return best;
}

// True when the ISO-8859-2 normalisation gives the character nothing but
// blanks (or nothing at all), so that a name takes nothing from it.  It is
// tried after a letter, where nothing is dropped as a leading blank.
bool silent_in_iso2(std::string_view ch, char32_t c) {
  if (is_separator(static_cast<int32_t>(c))) return false;
  char in[8] = {'a'};
  std::memcpy(in + 1, ch.data(), std::min(ch.size(), sizeof in - 2));
  const size_t n = normalise_text(in, nullptr);
  char out[64];
  if (n < 2 || n > sizeof out) return false;  // a word too long to be a blank
  normalise_text(in, out);
  return std::all_of(out + 1, out + n - 1, [](char b) { return b == ' '; });
}

const GreekName *greek(char32_t c) {
  auto find = [](char32_t v) -> const GreekName * {
    auto it = std::lower_bound(greek_names.begin(), greek_names.end(), v,
                               [](const GreekName &row, char32_t x) { return row.cp < x; });
    return it != greek_names.end() && it->cp == v ? &*it : nullptr;
  };
  if (c < 0x370 || (c > 0x3FF && (c < 0x1F00 || c > 0x1FFF))) return nullptr;
  const GreekName *g = find(c);
  return g != nullptr ? g : find(base_letter(c));
}

const SmallDigit *small_digit(char32_t c) {
  auto it = std::lower_bound(small_digits.begin(), small_digits.end(), c,
                             [](const SmallDigit &row, char32_t v) { return row.cp < v; });
  return it != small_digits.end() && it->cp == c ? &*it : nullptr;
}

// ---- Cyrillic ------------------------------------------------------------

struct CyrillicChar {
  const CyrillicLetter *letter;
  bool upper;
};

CyrillicChar cyrillic(char32_t c) {
  if (c < 0x400 || c > 0x4FF) return {nullptr, false};
  for (char32_t v : {c, base_letter(c)})
    for (const CyrillicLetter &l : cyrillic_letters)
      if (l.lower == v || l.upper == v) return {&l, l.upper == v};
  return {nullptr, false};
}

bool opens_syllable(const CyrillicLetter *l) {
  return l->kind == Cyr::vowel || l->kind == Cyr::iotated || l->kind == Cyr::i;
}

bool ukrainian(const std::vector<CyrillicChar> &word) {
  return std::any_of(word.begin(), word.end(), [](const CyrillicChar &c) {
    const char32_t l = c.letter->lower;
    return l == 0x0456 || l == 0x0457 || l == 0x0454 || l == 0x0491;  // і ї є ґ
  });
}

// й closing -ый, or -ий after к г х, is not written (Горький → Gorki).
bool silent_final_j(const std::vector<CyrillicChar> &w, size_t k) {
  if (w[k].letter->lower != 0x0439 || k + 1 != w.size() || k == 0) return false;
  const char32_t prev = w[k - 1].letter->lower;
  if (prev == 0x044B) return true;
  if (prev != 0x0438 || k < 2) return false;
  const char32_t before = w[k - 2].letter->lower;
  return before == 0x043A || before == 0x0433 || before == 0x0445;
}

const char *consonant_form(const std::vector<CyrillicChar> &w, size_t k) {
  const CyrillicLetter &l = *w[k].letter;
  const CyrillicLetter *next = k + 1 < w.size() ? w[k + 1].letter : nullptr;
  const CyrillicLetter *after = k + 2 < w.size() ? w[k + 2].letter : nullptr;
  if (silent_final_j(w, k)) return "";
  if (l.lower == 0x043B)  // л is soft before ь and the soft vowels
    return next != nullptr && (next->kind == Cyr::soft || next->kind == Cyr::iotated || next->kind == Cyr::i)
               ? l.soft : l.plain;
  if (next != nullptr && next->kind == Cyr::soft && (after == nullptr || !opens_syllable(after))) return l.soft;
  return l.plain;
}

const char *letter_form(const std::vector<CyrillicChar> &w, size_t k, bool ukrainian_word) {
  const CyrillicLetter &l = *w[k].letter;
  if (ukrainian_word && l.ukrainian != nullptr) return l.ukrainian;
  const CyrillicLetter *prev = k > 0 ? w[k - 1].letter : nullptr;
  switch (l.kind) {
    case Cyr::consonant:
    case Cyr::hard_hushing:
    case Cyr::hushing: return consonant_form(w, k);
    case Cyr::iotated:
      if (prev == nullptr || opens_syllable(prev) || prev->kind == Cyr::soft || prev->kind == Cyr::hard) return l.plain;
      if (prev->lower == 0x043B || prev->kind == Cyr::hard_hushing || prev->kind == Cyr::hushing) return l.hard;
      return l.soft;
    case Cyr::i:
      if (prev != nullptr && prev->kind == Cyr::soft) return l.soft;
      if (prev != nullptr && prev->kind == Cyr::hard_hushing) return l.hard;
      return l.plain;
    case Cyr::vowel: return l.plain;
    case Cyr::soft:
    case Cyr::hard: break;
  }
  return "";
}

// The first letter (all of them when `all`) of a Polish piece in capitals.
std::string capitalised(std::string piece, bool all) {
  for (size_t i = 0; i < piece.size();) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (b < 0x80) {
      piece[i] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      ++i;
    } else {
      for (const PolishCase &pc : polish_cases)
        if (piece.compare(i, std::strlen(pc.lower), pc.lower) == 0) piece.replace(i, std::strlen(pc.lower), pc.upper);
      i += 2;
    }
    if (!all) break;
  }
  return piece;
}

// A run of Cyrillic letters from s[at...] in Polish letters; the end of the run.
size_t transliterate(std::string_view s, size_t at, std::string &out) {
  std::vector<CyrillicChar> word;
  size_t end = at;
  while (end < s.size()) {
    const Utf8Step st = utf8_step(s, end);
    const CyrillicChar c = cyrillic(st.cp);
    if (c.letter == nullptr) break;
    word.push_back(c);
    end += st.size;
  }
  const bool uk = ukrainian(word);
  const bool all_caps = word.size() > 1 && std::all_of(word.begin(), word.end(), [](auto &c) { return c.upper; });
  bool capital_due = false;
  for (size_t k = 0; k < word.size(); ++k) {
    capital_due = capital_due || word[k].upper;
    std::string piece = letter_form(word, k, uk);
    if (piece.empty()) continue;
    out += capital_due || all_caps ? capitalised(std::move(piece), all_caps) : piece;
    capital_due = false;
  }
  return end;
}

// ---- one character -------------------------------------------------------

// The ASCII byte at s[at], or the keycap sequence it opens; the next position.
size_t ascii_sign(std::string_view s, size_t at, bool keep_markers, std::string &out) {
  const char c = s[at];
  if (c == '~' && !keep_markers) {
    if (const SignName *name = longest_sign(s, at, 1)) emit_name(out, name->name, s, at + 1);
    return at + 1;
  }
  const bool keycap_base = (c >= '0' && c <= '9') || c == '#' || c == '*';
  if (keycap_base && at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) >= 0x80) {
    const SignName *keycap = longest_sign(s, at, 1);
    if (keycap != nullptr && std::strlen(keycap->sequence) > 1) {
      emit_name(out, keycap->name, s, at + std::strlen(keycap->sequence));
      return at + std::strlen(keycap->sequence);
    }
  }
  out += c;
  return at + 1;
}

size_t sign(std::string_view s, size_t at, Utf8Step st, std::string &out) {
  if (st.cp == 0x200D) return at + st.size;  // a joiner of no sequence the names know
  if (const GreekName *g = greek(st.cp)) {
    emit_name(out, g->name, s, at + st.size);
    return at + st.size;
  }
  if (const SmallDigit *d = small_digit(st.cp)) {
    out += d->digit;
    return at + st.size;
  }
  for (const PlainForm &p : plain_forms)
    if (p.cp == st.cp) {
      out += p.text;
      return at + st.size;
    }
  // Letters of the Latin range are the normalisation's own.
  const bool letter = st.cp >= 0xC0 && st.cp < 0x180;
  if (!letter && !raw_byte(st.cp)) {
    const SignName *name = longest_sign(s, at, st.size);
    const size_t length = name != nullptr ? std::strlen(name->sequence) : 0;
    if (name != nullptr && (length > st.size || silent_in_iso2(s.substr(at, st.size), st.cp))) {
      emit_name(out, name->name, s, at + length);
      return at + length;
    }
  }
  out.append(s.substr(at, st.size));
  return at + st.size;
}

// Plain prose is copied in runs: ASCII that is no tilde and opens no
// keycap, and the letters of the Latin range, which the normalisation reads.
size_t plain_run(std::string_view s, size_t at, bool keep_markers) {
  size_t end = at;
  while (end < s.size()) {
    const auto b = static_cast<unsigned char>(s[end]);
    if (b < 0x80) {
      const bool next_wide = end + 1 < s.size() && static_cast<unsigned char>(s[end + 1]) >= 0x80;
      const bool keycap_base = (b >= '0' && b <= '9') || b == '#' || b == '*';
      if ((b == '~' && !keep_markers) || (keycap_base && next_wide)) break;
      ++end;
    } else if (b >= 0xC3 && b <= 0xC5 && continuation(s, end + 1)) {  // U+00C0 to U+017F
      end += 2;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

std::string name_signs(std::string_view s, bool keep_markers) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (size_t i = 0; i < s.size();) {
    const size_t run = plain_run(s, i, keep_markers);
    out.append(s.substr(i, run - i));
    if ((i = run) == s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i = ascii_sign(s, i, keep_markers, out);
      continue;
    }
    const Utf8Step st = utf8_step(s, i);
    if (cyrillic(st.cp).letter != nullptr) i = transliterate(s, i, out);
    else i = sign(s, i, st, out);
  }
  return out;
}

}  // namespace orvanta
