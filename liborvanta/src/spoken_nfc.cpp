// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// Letters first: text is brought to NFC, so that a Polish letter written as
// a base and a combining mark (as macOS and some PDF tools write them) is
// one letter again, and what cannot be seen is taken out instead of becoming
// a blank inside a word.
#include <algorithm>
#include <string>
#include <string_view>

#include "spoken.h"
#include "spoken_utf8.h"
#include "unicode_tables.h"

namespace orvanta {
namespace {

// Hangul syllables are composed by arithmetic, not by table.
constexpr char32_t kHangulBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr char32_t kVowels = 21, kTrails = 28, kSyllables = 11172;
constexpr char32_t kZwj = 0x200D, kKeycap = 0x20E3;

bool invisible(char32_t c) { return c == 0x200B || c == 0x200C || c == 0x2060 || c == 0xFEFF; }

int combining_class(char32_t c) {
  auto it = std::lower_bound(combining_classes.begin(), combining_classes.end(), c,
                             [](const CombiningClass &row, char32_t v) { return row.cp < v; });
  return it != combining_classes.end() && it->cp == c ? it->ccc : 0;
}

const Decomposition *decomposition_of(char32_t c) {
  auto it = std::lower_bound(decompositions.begin(), decompositions.end(), c,
                             [](const Decomposition &row, char32_t v) { return row.cp < v; });
  return it != decompositions.end() && it->cp == c ? &*it : nullptr;
}

char32_t composite_of(char32_t a, char32_t b) {
  if (a >= kLeadBase && a < kLeadBase + 19 && b >= kVowelBase && b < kVowelBase + kVowels)
    return kHangulBase + ((a - kLeadBase) * kVowels + (b - kVowelBase)) * kTrails;
  if (a >= kHangulBase && a < kHangulBase + kSyllables && (a - kHangulBase) % kTrails == 0 && b > kTrailBase &&
      b < kTrailBase + kTrails)
    return a + (b - kTrailBase);
  auto it = std::lower_bound(compositions.begin(), compositions.end(), std::pair{a, b},
                             [](const Composition &row, std::pair<char32_t, char32_t> v) {
                               return row.first != v.first ? row.first < v.first : row.second < v.second;
                             });
  return it != compositions.end() && it->first == a && it->second == b ? it->composite : 0;
}

void decompose(char32_t c, std::u32string &out) {
  if (c >= kHangulBase && c < kHangulBase + kSyllables) {
    const char32_t s = c - kHangulBase;
    out += kLeadBase + s / (kVowels * kTrails);
    out += kVowelBase + s % (kVowels * kTrails) / kTrails;
    if (s % kTrails != 0) out += kTrailBase + s % kTrails;
    return;
  }
  const Decomposition *d = decomposition_of(c);
  if (d == nullptr) {
    out += c;
    return;
  }
  decompose(d->first, out);
  if (d->second != 0) decompose(d->second, out);
}

// Nothing to do for the text as a whole: the common case, kept cheap.
bool settled(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step st = utf8_step(s, i);
    i += st.size;
    if (st.cp < nfc_unstable.front().first && st.cp < combining_marks.front().first) continue;  // Latin letters
    if (in_ranges(nfc_unstable, st.cp) || in_ranges(combining_marks, st.cp) || invisible(st.cp) || st.cp == kZwj)
      return false;
  }
  return true;
}

std::u32string decomposed(std::string_view s) {
  std::u32string cps;
  cps.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Step st = utf8_step(s, i);
    decompose(st.cp, cps);
    i += st.size;
  }
  return cps;
}

// Marks after one letter go in the order of their combining classes.
void reorder(std::u32string &cps) {
  for (size_t i = 1; i < cps.size(); ++i) {
    const int k = combining_class(cps[i]);
    if (k == 0) continue;
    for (size_t j = i; j > 0 && combining_class(cps[j - 1]) > k; --j) std::swap(cps[j - 1], cps[j]);
  }
}

std::u32string composed(const std::u32string &cps) {
  std::u32string out;
  out.reserve(cps.size());
  size_t starter = std::u32string::npos;
  for (char32_t c : cps) {
    const int k = combining_class(c);
    if (starter != std::u32string::npos) {
      const bool adjacent = out.size() == starter + 1;
      const int last = adjacent ? -1 : combining_class(out.back());
      if (adjacent || (last != 0 && last < k)) {
        if (const char32_t joined = composite_of(out[starter], c); joined != 0) {
          out[starter] = joined;
          continue;
        }
      }
    }
    if (k == 0) starter = out.size();
    out += c;
  }
  return out;
}

bool emoji_before(const std::u32string &out) {
  if (out.empty()) return false;
  const char32_t c = out.back();
  return in_ranges(pictographic, c) || (c >= 0x1F3FB && c <= 0x1F3FF);  // or a skin tone
}

bool keycap_base(const std::u32string &out) {
  return !out.empty() && ((out.back() >= '0' && out.back() <= '9') || out.back() == '#' || out.back() == '*');
}

// Zero-width spaces and joiners and the word joiner go before letters are
// composed, so that a letter and its mark meet across them; a joiner inside
// an emoji sequence stays, for the sign names to read the sequence whole.
std::u32string visible(const std::u32string &cps) {
  std::u32string out;
  out.reserve(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (invisible(c)) continue;
    if (c == kZwj && !(emoji_before(out) && i + 1 < cps.size() && in_ranges(pictographic, cps[i + 1]))) continue;
    out += c;
  }
  return out;
}

// A mark NFC could not join to a letter would be a blank inside the word:
// it goes, but for the keycap of a digit.
std::u32string unmarked(const std::u32string &cps) {
  std::u32string out;
  out.reserve(cps.size());
  for (char32_t c : cps)
    if (!in_ranges(combining_marks, c) || (c == kKeycap && keycap_base(out))) out += c;
  return out;
}

}  // namespace

char32_t base_letter(char32_t c) {
  const Decomposition *d = decomposition_of(c);
  return d == nullptr ? c : base_letter(d->first);
}

std::string nfc(std::string_view utf8) {
  std::u32string cps = decomposed(utf8);
  reorder(cps);
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : composed(cps)) append_utf8(out, c);
  return out;
}

std::string compose_and_clean(std::string_view utf8) {
  if (settled(utf8)) return std::string(utf8);
  std::u32string cps = visible(decomposed(utf8));
  reorder(cps);
  std::string out;
  out.reserve(utf8.size());
  std::u32string letters = composed(cps);
  const std::u32string kept = unmarked(letters);
  // A mark taken out may leave two letters side by side that compose (a
  // Hangul lead and vowel), which a second reading would otherwise join.
  letters = kept.size() == letters.size() ? kept : composed(kept);
  for (char32_t c : letters) append_utf8(out, c);
  return out;
}

}  // namespace orvanta
