// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// UTF-8 to speakable ISO-8859-2, and ISO-8859-2 back to UTF-8 for the bridge.
//
// The result is sized by a counting pass and written by a filling pass.  Both
// passes are one template, so every decision (and so every byte count) is
// shared; only what "emit" does differs.
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvanta.h"
#include "text.h"
#include "text_tables.h"

namespace orvanta {
namespace {

using byte_ptr = const unsigned char *;

// One code point at p.  A zero byte is never stepped over, not even when it
// cuts a sequence short, so no caller can be led past the end of the text.
inline int32_t decode(byte_ptr &p) {
  const unsigned lead = *p;
  if (lead < 0x80) {
    if (lead != 0) ++p;
    return static_cast<int32_t>(lead);
  }
  ++p;
  int follow;
  if ((lead & 0xE0) == 0xC0) {
    follow = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    follow = 2;
  } else {
    return 0;
  }
  int32_t value = static_cast<int32_t>(lead & 0x1F);
  for (; follow > 0; --follow) {
    const unsigned next = *p;
    if ((next & 0xC0) != 0x80) {
      if (next != 0) ++p;  // the byte that broke the sequence goes with it
      return 0;
    }
    ++p;
    value = value * 64 + static_cast<int32_t>(next & 0x3F);
  }
  return value;
}

inline bool separator(int32_t c) {
  if (c <= 32) return true;
  if (c < 127) return false;
  if (c <= 160) return true;
  if (c < separator_extra[0]) return false;  // the lowest of the rest
  if (c >= 8192 && c <= 8203) return true;
  for (const int32_t *e = separator_extra; *e != 0; ++e)
    if (*e == c) return true;
  return false;
}

// Bytes read and compared at once by the plain-byte scan.
#if defined(__SSE2__)
constexpr size_t block_size = 16;
#else
constexpr size_t block_size = 8;
#endif

// Counting or filling: the only difference between the two passes.  When
// the filling pass knows the counted size (capacity, else 0), it may store a
// whole block of plain bytes ahead: the bytes past the plain ones are
// overwritten later, and the store stays inside the counted size.
template <bool Fill>
struct Emitter {
  char *dst;
  size_t capacity;
  size_t n = 0;

  void put(char c) {
    if constexpr (Fill) dst[n] = c;
    ++n;
  }
  void put(std::string_view text) {
    if constexpr (Fill) {
      if (text.size() == 1) {
        dst[n] = text[0];
      } else if (!text.empty()) {
        std::memcpy(dst + n, text.data(), text.size());
      }
    }
    n += text.size();
  }
  // count plain bytes at src; end is the terminator of the source.
  void put_plain(byte_ptr src, size_t count, byte_ptr end) {
    if constexpr (Fill) {
      if (static_cast<size_t>(end - src) >= block_size && n + block_size <= capacity) {
        std::memcpy(dst + n, src, block_size);
      } else {
        std::memcpy(dst + n, src, count);
      }
    }
    n += count;
  }
};

constexpr int32_t romanian_comma_letters[4] = {0x015E, 0x015F, 0x0162, 0x0163};

// The rule table for one decoded character c; p is just past it, so the
// look-ahead of rules 1 and 4 reads at most the terminator.
template <bool Fill>
inline void emit_char(int32_t c, byte_ptr &p, Emitter<Fill> &out) {
  if (c == 13) {
    out.put('\n');
    if (*p == '\n') ++p;
    return;
  }
  if (c == 10) return out.put('\n');
  if (separator(c)) return out.put(' ');
  if (c == ',' && *p == ',') {
    ++p;
    return out.put('"');
  }
  if (c <= 127) return out.put(static_cast<char>(c));
  if (c == 0x2022) return out.put('*');
  if (c == 0x2026) return out.put(std::string_view("..."));
  if (c >= 0x0218 && c <= 0x021B) c = romanian_comma_letters[c - 0x0218];
  // Everything from 128 to 160 is a separator, so c is at least latin_first.
  if (c <= latin_last) return out.put(latin_replacements[c - latin_first].text);
  if (c >= 0x2018 && c <= 0x201B) return out.put('\'');
  if ((c >= 0x201C && c <= 0x201F) || c == 0x2039 || c == 0x203A) return out.put('"');
  if (c == 0x2013 || c == 0x2014 || c == 0x2015 || c == 0x2212) return out.put('-');
  for (const CodeText *s = symbol_words; s->code != 0; ++s)
    if (s->code == c) return out.put(s->text);
  out.put(' ');
}

// Output byte of an ASCII byte that needs no look-ahead, 0 for the ones that
// do (the terminator, CR, the comma) and for the bytes from 0x80 on.
struct AsciiMap {
  unsigned char out[256] = {};
  constexpr AsciiMap() {
    for (int b = 1; b < 128; ++b) out[b] = static_cast<unsigned char>(b);
    for (int b = 1; b <= 32; ++b) out[b] = ' ';
    out[10] = '\n';
    out[13] = 0;
    out[static_cast<unsigned char>(',')] = 0;
    out[127] = ' ';
  }
};
constexpr AsciiMap ascii_map;

// Plain bytes are copied unchanged by the table and the blocks alike: 0x20
// to 0x7E except the comma.  special_mask flags the other bytes of the
// block at p, bit_unit bits per byte.  A plain byte may be flagged as well
// (it then goes the byte-wise way, to the same result), never the reverse.
#if defined(__SSE2__)
constexpr unsigned bit_unit = 1;
using Mask = uint32_t;

inline Mask special_mask(byte_ptr p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // Signed: the bytes from 0x80 on are below 0x20 too.
  const __m128i special = _mm_or_si128(
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
  return static_cast<Mask>(_mm_movemask_epi8(special));
}
#else
constexpr unsigned bit_unit = 8;
using Mask = uint64_t;

constexpr uint64_t ones = 0x0101010101010101ULL;
constexpr uint64_t highs = 0x8080808080808080ULL;

// Bytes above a flagged one may be flagged falsely (a borrow spreads
// upwards); a flagged byte is never missed.
constexpr uint64_t zero_bytes(uint64_t v) { return (v - ones) & ~v & highs; }

inline Mask special_mask(byte_ptr p) {
  if constexpr (std::endian::native != std::endian::little) {
    return ~Mask{0};  // byte order unknown to the flags: all byte-wise
  } else {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return (w & highs) | ((w - 0x20 * ones) & ~w & highs) | zero_bytes(w ^ (0x7F * ones)) |
           zero_bytes(w ^ (',' * ones));
  }
}
#endif

// The characters that the fast paths of step leave: decoded in full and
// put through the whole rule table.
// Out of line, and by value, so that the cursor and the count of the fast
// loop can stay in registers.
struct Progress {
  byte_ptr p;
  size_t n;
};

template <bool Fill>
__attribute__((noinline)) Progress step_by_rules(byte_ptr p, Emitter<Fill> out) {
  const int32_t c = decode(p);
  emit_char(c, p, out);
  return {p, out.n};
}

// One character by the rules, p at a byte that is not the terminator.
template <bool Fill>
__attribute__((always_inline)) inline void step(byte_ptr &p, Emitter<Fill> &out) {
  const unsigned char b = *p;
  // Two-byte letters and signs from U+00A1 to U+017F (the Polish letters
  // among them) meet no rule before the Latin table; p[1] is at worst the
  // terminator, which fails the continuation test.
  if (b >= 0xC2 && b <= 0xC5 && (p[1] & 0xC0) == 0x80) {
    const int32_t c = static_cast<int32_t>(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    if (c > 0xA0) {
      p += 2;
      return out.put(latin_replacements[c - latin_first].text);
    }
  }
  if (const unsigned char mapped = ascii_map.out[b]; mapped != 0) {
    out.put(static_cast<char>(mapped));
    ++p;
    return;
  }
  if (b == ',') {  // rules 4 and 5 for the comma itself
    if (p[1] == ',') {
      p += 2;
      return out.put('"');
    }
    ++p;
    return out.put(',');
  }
  const Progress done = step_by_rules(p, out);
  p = done.p;
  out.n = done.n;
}

// What every two-byte sequence from U+0080 to U+07FF gives: no rule for
// those code points looks ahead, so the output is fixed per code point.
// The bytes come first so that one 16-byte store emits a whole row.
struct Row {
  char bytes[15];
  uint8_t length;
};
static_assert(sizeof(Row) == 16);

// The two-byte rows by code point, and the rows of the general punctuation
// block (dashes, quotes, the ellipsis and bullet, spaces), the only
// three-byte characters common in Polish text.
constexpr int32_t punctuation_first = 0x2000;
constexpr int32_t punctuation_rows = 0x80;

struct RowTable {
  Row rows[0x800];
  Row punctuation[punctuation_rows];
};

Row make_row(int32_t c) {
  const unsigned char nothing_after = 0;
  char text[32] = {};
  Emitter<true> out{text, 0};
  byte_ptr after = &nothing_after;
  emit_char(c, after, out);
  Row row{};
  if (out.n > sizeof row.bytes) std::abort();  // a longer text needs a wider row
  std::memcpy(row.bytes, text, out.n);
  row.length = static_cast<uint8_t>(out.n);
  return row;
}

// Made by the rule table itself, so the fast paths cannot drift from it.
RowTable make_row_table() {
  RowTable t{};
  for (int32_t c = 0x80; c < 0x800; ++c) t.rows[c] = make_row(c);
  for (int32_t i = 0; i < punctuation_rows; ++i) t.punctuation[i] = make_row(punctuation_first + i);
  return t;
}

const RowTable &row_table() {
  static const RowTable table = make_row_table();
  return table;
}

inline size_t two_byte_index(byte_ptr lead) {
  return (static_cast<size_t>(lead[0] & 0x1Fu) << 6) | (lead[1] & 0x3Fu);
}

// A well-formed three-byte sequence led by E1..EF (E0 can spell the
// control and comma values in overlong form, which look ahead) is, like the
// two-byte ones, mapped by its code point alone.
inline int32_t three_byte_value(byte_ptr lead) {
  return static_cast<int32_t>(((lead[0] & 0x0Fu) << 12) | ((lead[1] & 0x3Fu) << 6) |
                              (lead[2] & 0x3Fu));
}

// The row of a three-byte character, when it has one.
inline const Row *three_byte_row(int32_t c, const RowTable &t) {
  const uint32_t i = static_cast<uint32_t>(c - punctuation_first);
  return i < static_cast<uint32_t>(punctuation_rows) ? &t.punctuation[i] : nullptr;
}

// The rest are rare in Polish text and go through the rule table.
template <bool Fill>
__attribute__((noinline)) size_t three_byte_put(int32_t c, byte_ptr lead, char *dst) {
  Emitter<Fill> out{dst, 0};
  byte_ptr after = lead + 3;
  emit_char(c, after, out);
  return out.n;
}

#if defined(__SSE2__)
// A clean block: 16 bytes at p (a character boundary) holding only ASCII
// other than CR and no two commas in a row, well-formed two-byte sequences
// led by C2..DF and three-byte ones led by E1..EF.  No character in it looks
// ahead.  A sequence that starts in it may end at p[16] or p[17].  Reads
// p[0..17].
struct CleanBlock {
  uint32_t leads;     // bit i: a sequence starts at p[i]
  uint32_t controls;  // bit i: p[i] is below 0x20 or DEL, so it is mapped
  size_t size;        // bytes from p to the end of the last character
  bool ok;
};

inline uint32_t bits(__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }

inline CleanBlock clean_block(byte_ptr p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
  // Signed compares: 0x80..0xBF are -128..-65, C2..DF -62..-33, E1..EF -31..-17.
  const uint32_t high = bits(v);
  const uint32_t follows = bits(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0))));
  const uint32_t leads2 = bits(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)))));
  const uint32_t leads3 = bits(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))),
                                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF0)))));
  const __m128i comma = _mm_set1_epi8(',');
  const uint32_t look_ahead = bits(_mm_or_si128(
      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
      _mm_and_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(next, comma))));
  const uint32_t low_or_high = bits(
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
  // Where continuation bytes must be, and are: the disjoint byte classes
  // make this equality the whole well-formedness test.
  const uint32_t wanted = (leads2 << 1) | (leads3 << 1) | (leads3 << 2);
  const uint32_t beyond = ((p[16] & 0xC0u) == 0x80 ? 0x10000u : 0u) |
                          ((p[17] & 0xC0u) == 0x80 ? 0x20000u : 0u);
  const uint32_t found = follows | (beyond & wanted);
  const bool ok = look_ahead == 0 && high == (follows | leads2 | leads3) && found == wanted;
  const size_t size = wanted >= 0x20000u ? 18 : wanted >= 0x10000u ? 17 : 16;
  return {leads2 | leads3, low_or_high & ~high, size, ok};
}

// The counted bytes of a clean block: one per ASCII byte, plus what each
// sequence gives (a two-byte row may be empty) less the bytes it takes.
inline size_t count_clean_block(byte_ptr p, const CleanBlock &b, const RowTable &t) {
  size_t n = b.size;
  for (uint32_t m = b.leads; m != 0; m &= m - 1) {
    const byte_ptr lead = p + std::countr_zero(m);
    if (*lead < 0xE0) {
      n += t.rows[two_byte_index(lead)].length - size_t{2};
    } else {
      const int32_t c = three_byte_value(lead);
      const Row *row = three_byte_row(c, t);
      n += (row != nullptr ? row->length : three_byte_put<false>(c, lead, nullptr)) - size_t{3};
    }
  }
  return n;
}

// Writes a clean block at dst with 16-byte stores: each store's bytes past
// what it emits are overwritten by the next one.  Reads up to p[33]; writes
// at most 16 * 15 + 16 bytes.
inline size_t fill_clean_block(byte_ptr p, const CleanBlock &b, const RowTable &t,
                               char *dst) {
  size_t n = 0;
  size_t at = 0;
  for (uint32_t m = b.leads | b.controls; m != 0; m &= m - 1) {
    const size_t i = static_cast<size_t>(std::countr_zero(m));
    std::memcpy(dst + n, p + at, 16);
    n += i - at;
    if (p[i] < 0x80) {
      dst[n++] = static_cast<char>(ascii_map.out[p[i]]);
      at = i + 1;
    } else if (p[i] < 0xE0) {
      const Row &row = t.rows[two_byte_index(p + i)];
      std::memcpy(dst + n, &row, 16);
      n += row.length;
      at = i + 2;
    } else {
      const int32_t c = three_byte_value(p + i);
      if (const Row *row = three_byte_row(c, t); row != nullptr) {
        std::memcpy(dst + n, row, 16);
        n += row->length;
      } else {
        n += three_byte_put<true>(c, p + i, dst + n);
      }
      at = i + 3;
    }
  }
  std::memcpy(dst + n, p + at, 16);
  return n + (b.size - at);
}

// Room the fast paths need: source bytes to read, destination bytes to store.
constexpr size_t clean_read = 34;
constexpr size_t clean_write = 16 * 16 + 16;
#endif

template <bool Fill>
size_t normalise(const char *text, char *dst, size_t capacity) {
  byte_ptr p = reinterpret_cast<byte_ptr>(text);
  while (*p != 0) {
    byte_ptr next = p;
    if (!separator(decode(next))) break;
    p = next;
  }
  if (*p == 0) return 0;

  // A block is loaded only while it lies wholly before the terminator.  One
  // load serves every character that starts inside the block; a character
  // may run past its end, and the next block starts where it stopped.
  const byte_ptr end = p + std::strlen(reinterpret_cast<const char *>(p));
  Emitter<Fill> out{dst, capacity};
#if defined(__SSE2__)
  const RowTable &table = row_table();
#endif
  while (static_cast<size_t>(end - p) >= block_size) {
#if defined(__SSE2__)
    // Clean blocks are the bulk of Polish text; the filling pass takes them
    // only when told the counted size, as its stores run ahead.
    if (static_cast<size_t>(end - p) >= clean_read &&
        (!Fill || (capacity != 0 && out.n + clean_write <= capacity))) {
      const CleanBlock b = clean_block(p);
      if (b.ok) {
        if constexpr (Fill) {
          out.n += fill_clean_block(p, b, table, dst + out.n);
        } else {
          out.n += count_clean_block(p, b, table);
        }
        p += b.size;
        continue;
      }
    }
#endif
    const byte_ptr base = p;
    Mask mask = special_mask(base);
    const byte_ptr block_end = base + block_size;
    while (mask != 0) {
      const byte_ptr special = base + std::countr_zero(mask) / bit_unit;
      out.put_plain(p, static_cast<size_t>(special - p), end);
      p = special;
      step(p, out);
      if (p >= block_end) break;
      mask &= ~Mask{0} << (static_cast<unsigned>(p - base) * bit_unit);
    }
    if (p < block_end) {
      out.put_plain(p, static_cast<size_t>(block_end - p), end);
      p = block_end;
    }
  }
  while (*p != 0) step(p, out);
  out.put('\0');
  return out.n;
}

}  // namespace

int32_t utf8_next(const char **cursor) {
  if (cursor == nullptr || *cursor == nullptr) return 0;
  byte_ptr p = reinterpret_cast<byte_ptr>(*cursor);
  const int32_t c = decode(p);
  *cursor = reinterpret_cast<const char *>(p);
  return c;
}

bool is_separator(int32_t c) { return separator(c); }

size_t normalise_text(const char *src, char *dst) {
  if (src == nullptr) return 0;
  return dst == nullptr ? normalise<false>(src, nullptr, 0) : normalise<true>(src, dst, 0);
}

char *iso2_to_utf8(const char *text) {
  iconv_t cd = iconv_open("UTF-8", "iso-8859-2");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  const size_t length = std::strlen(text);
  char *buffer = nullptr;
  if (length <= (SIZE_MAX - 1) / 6) buffer = static_cast<char *>(std::malloc(6 * length + 1));
  if (buffer != nullptr) {
    char *in = const_cast<char *>(text);  // iconv's signature; it only reads
    size_t in_left = length;
    char *out = buffer;
    size_t out_left = 6 * length;  // the terminator's byte stays free
    iconv(cd, &in, &in_left, &out, &out_left);
    *out = '\0';
  }
  iconv_close(cd);
  return buffer;
}

}  // namespace orvanta

extern "C" ORVA_API char *ORVA_toiso2(const char *text) {
  if (text == nullptr) return nullptr;
  const size_t n = orvanta::normalise_text(text, nullptr);
  if (n == 0) return nullptr;
  char *buffer = static_cast<char *>(std::malloc(n + 1));
  if (buffer == nullptr) return nullptr;
  // The filling pass of normalise_text, told the counted size.
  orvanta::normalise<true>(text, buffer, n);
  return buffer;
}
