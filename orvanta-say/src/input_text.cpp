// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "input_text.h"

#include <array>
#include <cerrno>

namespace say {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view replacement = "\uFFFD";

// A single-byte encoding's upper half as UTF-8, as iconv has it; a byte it
// does not know becomes U+FFFD.
using Table = std::array<std::string, 128>;

Table make_table(const char *name) {
  Table table;
  iconv_t cd = iconv_open("UTF-8", name);
  for (size_t i = 0; i < table.size(); ++i) {
    char in = static_cast<char>(0x80 + i);
    char buf[8];
    char *ip = &in, *op = buf;
    size_t il = 1, ol = sizeof buf;
    if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0)
      table[i].assign(buf, static_cast<size_t>(op - buf));
    else
      table[i] = replacement;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

const Table &cp1250() {
  static const Table table = make_table("WINDOWS-1250");
  return table;
}

const Table &iso8859_2() {
  static const Table table = make_table("ISO-8859-2");
  return table;
}

// The two tables differ for ą ś ź Ą Ś Ź, for 0x80..0x9F (printable marks in
// Windows-1250, C1 controls in ISO-8859-2) and for a few rare signs.  Only
// Polish letters and the printable marks count as evidence.
bool iso_letter(unsigned char b) {
  return b == 0xA1 || b == 0xA6 || b == 0xAC || b == 0xB1 || b == 0xB6 || b == 0xBC;
}
bool cp_evidence(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || b == 0xA5 || b == 0xB9; }

// Length of the well-formed UTF-8 sequence at s[i]: 0 when it is broken,
// need_more when s ends inside it.
constexpr size_t need_more = static_cast<size_t>(-1);

size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return need_more;
    auto c = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return 0;
  }
  return length;
}

enum class Verdict { Utf8, NotUtf8, Unknown };

// Whether the text from here on reads as UTF-8: more well-formed sequences
// beyond ASCII than broken bytes (a stray byte does not make UTF-8 text
// something else, nor an accidental pair a Windows-1250 text UTF-8).  A
// sequence cut by the chunk's end is waited for, unless it is the last.
Verdict utf8_verdict(std::string_view s, bool last) {
  size_t multi = 0, broken = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_sequence(s, i);
    if (n == need_more) {
      if (!last) break;
      n = 0;
    }
    if (n == 0) {
      ++broken;
      ++i;
      continue;
    }
    multi += n > 1 ? 1 : 0;
    i += n;
  }
  if (multi == 0 && broken == 0) return Verdict::Unknown;
  return multi > broken ? Verdict::Utf8 : Verdict::NotUtf8;
}

// Letters and their case, for Latin (with Polish), Greek and Cyrillic.
bool is_lower(char32_t c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs capital/small; the pairs start on an odd code point in 0x139..0x148 and 0x179..0x17E.
    if (c == 0x138 || c == 0x149 || c == 0x17F) return true;
    if (c == 0x178) return false;
    bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return ((c & 1) != 0) != odd_capital;
  }
  return (c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x45F);
}

bool is_letter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return (c >= 0x391 && c <= 0x3C9) || (c >= 0x400 && c <= 0x45F);
}

bool is_hyphen(char32_t c) { return c == '-' || c == 0xAD || c == 0x2010; }

char32_t decode(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b;
  char32_t c = b & (0xFF >> (s.size() + 1));
  for (size_t k = 1; k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return c;
}

}  // namespace

bool known_encoding(const char *name) {
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

Decoder::Decoder(const char *encoding) {
  if (encoding != nullptr) {
    cd_ = iconv_open("UTF-8", encoding);
    mode_ = Mode::Iconv;  // a name iconv does not know gives U+FFFD for every byte
  }
}

Decoder::~Decoder() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

std::string Decoder::take_choice() {
  if (choice_taken_ || choice_.empty()) return {};
  choice_taken_ = true;
  return choice_;
}

void Decoder::feed(std::string_view chunk, std::string &out) {
  std::string joined;
  std::string_view data = chunk;
  if (!pending_.empty()) {
    joined = pending_ + std::string(chunk);
    pending_.clear();
    data = joined;
  }
  switch (mode_) {
    case Mode::Sniffing: sniff(data, out); break;
    case Mode::Utf8: out.append(data); break;
    case Mode::Legacy: legacy(data, out); break;
    case Mode::Iconv: convert(data, out, false); break;
  }
}

void Decoder::finish(std::string &out) {
  std::string rest;
  rest.swap(pending_);
  if (mode_ == Mode::Iconv) {
    convert(rest, out, true);
    return;
  }
  if (!rest.empty()) {
    // Only ASCII came before this cut-off sequence: it is no UTF-8.
    if (mode_ == Mode::Sniffing) mode_ = Mode::Legacy;
    if (mode_ == Mode::Legacy) legacy(rest, out); else out += rest;
  }
  if (mode_ == Mode::Legacy && table_ == nullptr) {
    // Nothing told the two apart, so either reads the text the same.
    table_ = iso8859_2().data();
    choice_ = "ISO-8859-2";
  }
}

void Decoder::sniff(std::string_view data, std::string &out) {
  if (at_start_) {
    if (data.size() < bom.size() && bom.substr(0, data.size()) == data) {
      pending_.assign(data);  // perhaps a byte-order mark, cut by the chunk
      return;
    }
    at_start_ = false;
    if (data.substr(0, bom.size()) == bom) {
      mode_ = Mode::Utf8;
      out.append(data.substr(bom.size()));
      return;
    }
  }
  size_t i = 0;
  while (i < data.size() && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  out.append(data.substr(0, i));
  if (i == data.size()) return;
  // The first byte beyond ASCII: the rest of the chunk decides.
  std::string_view rest = data.substr(i);
  switch (utf8_verdict(rest, false)) {
    case Verdict::Utf8:
      mode_ = Mode::Utf8;
      out.append(rest);
      return;
    case Verdict::NotUtf8:
      mode_ = Mode::Legacy;
      legacy(rest, out);
      return;
    case Verdict::Unknown:
      // Only a sequence cut by the chunk's end: wait for its end.
      pending_.assign(rest);
      return;
  }
}

void Decoder::legacy(std::string_view data, std::string &out) {
  const Table &iso = iso8859_2();
  for (size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    if (table_ == nullptr) {
      if (cp1250()[b - 0x80] == iso[b - 0x80]) {
        out += iso[b - 0x80];
        continue;
      }
      // The first byte that reads differently: the rest of the chunk votes.
      size_t iso_votes = 0, cp_votes = 0;
      for (size_t k = i; k < data.size(); ++k) {
        auto v = static_cast<unsigned char>(data[k]);
        iso_votes += iso_letter(v) ? 1 : 0;
        cp_votes += cp_evidence(v) ? 1 : 0;
      }
      bool use_iso = iso_votes > cp_votes;
      table_ = use_iso ? iso.data() : cp1250().data();
      choice_ = use_iso ? "ISO-8859-2" : "Windows-1250";
    }
    out += table_[b - 0x80];
  }
}

void Decoder::convert(std::string_view data, std::string &out, bool last) {
  size_t start = out.size();
  if (cd_ == reinterpret_cast<iconv_t>(-1)) {
    for (size_t i = 0; i < data.size(); ++i) out += replacement;
    return;
  }
  std::string in(data);
  char *ip = in.data();
  size_t il = in.size();
  char buf[4096];
  while (il > 0) {
    char *op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd_, &ip, &il, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL && !last) {
      pending_.assign(ip, il);  // a character cut by the chunk's end
      break;
    }
    // A byte the encoding has no character for (or a character cut off by
    // the end of the text): one replacement, and on with the next byte.
    out += replacement;
    ++ip;
    --il;
  }
  if (last) {
    char *op = buf;
    size_t ol = sizeof buf;
    iconv(cd_, nullptr, nullptr, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
  }
  if (at_start_ && out.size() > start) {
    at_start_ = false;
    if (std::string_view(out).substr(start, bom.size()) == bom) out.erase(start, bom.size());
  }
}

bool TextCheck::feed(std::string_view text, std::string &out) {
  if (refused_) return false;
  size_t examined = seen_ < nul_window ? std::min(text.size(), nul_window - seen_) : 0;
  for (size_t i = 0; i < examined; ++i, ++seen_) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) {
      refused_ = true;
      held_.clear();
      return false;
    }
    if (seen_ < ratio_window) {
      bool c0 = (b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r') || b == 0x7F;
      bool c1 = after_c2_ && b >= 0x80 && b <= 0x9F;  // U+0080..U+009F: two bytes
      controls_ += c0 ? 1 : c1 ? 2 : 0;
      after_c2_ = b == 0xC2;
    }
  }
  if (!decide(false)) return false;
  if (ratio_decided_ || controls_ == 0) {
    out += held_;
    held_.clear();
    out.append(text);
  } else {
    held_.append(text);
  }
  return true;
}

bool TextCheck::finish(std::string &out) {
  if (refused_ || !decide(true)) return false;
  out += held_;
  held_.clear();
  return true;
}

bool TextCheck::decide(bool last) {
  if (ratio_decided_ || (seen_ < ratio_window && !last)) return true;
  ratio_decided_ = true;
  if (controls_ * 2 > std::min(seen_, ratio_window)) {
    refused_ = true;
    held_.clear();
    return false;
  }
  return true;
}

void Dehyphenator::feed(std::string_view text, std::string &out) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (partial_need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        partial_ += static_cast<char>(b);
        if (--partial_need_ == 0) {
          next(decode(partial_), partial_, out);
          partial_.clear();
        }
        continue;
      }
      next(0xFFFD, partial_, out);  // broken: passed on as it came
      partial_.clear();
      partial_need_ = 0;
    }
    size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    if (length == 1) {
      next(b < 0x80 ? b : 0xFFFD, text.substr(i, 1), out);
    } else {
      partial_ = static_cast<char>(b);
      partial_need_ = length - 1;
    }
  }
}

void Dehyphenator::finish(std::string &out) {
  if (!partial_.empty()) next(0xFFFD, partial_, out);
  partial_.clear();
  partial_need_ = 0;
  release(out);
}

void Dehyphenator::next(char32_t c, std::string_view bytes, std::string &out) {
  if (!held_.empty()) {
    if (c == ' ' || c == '\t') {
      held_.append(bytes);
      after_cr_ = false;
      if (held_.size() > most_held) release(out);
      return;
    }
    if (c == '\n' && after_cr_) {
      held_.append(bytes);  // CR LF: one line break
      after_cr_ = false;
      return;
    }
    if ((c == '\n' || c == '\r') && !line_break_) {
      held_.append(bytes);
      line_break_ = true;
      after_cr_ = c == '\r';
      return;
    }
    if (line_break_ && is_lower(c)) {
      held_.clear();  // the hyphen and the line break go; the word is whole again
      line_break_ = after_cr_ = false;
      out.append(bytes);
      after_letter_ = true;
      return;
    }
    release(out);
  }
  if (after_letter_ && is_hyphen(c)) {
    held_.assign(bytes);
    return;
  }
  out.append(bytes);
  after_letter_ = is_letter(c);
}

void Dehyphenator::release(std::string &out) {
  out += held_;
  held_.clear();
  line_break_ = after_cr_ = after_letter_ = false;
}

bool TextInput::feed(std::string_view chunk, std::string &out) {
  decoder_.feed(chunk, decoded_);
  bool text = check_.feed(decoded_, checked_);
  decoded_.clear();
  if (text) hyphens_.feed(checked_, out);
  checked_.clear();
  return text;
}

bool TextInput::finish(std::string &out) {
  decoder_.finish(decoded_);
  bool text = check_.feed(decoded_, checked_) && check_.finish(checked_);
  decoded_.clear();
  if (text) {
    hyphens_.feed(checked_, out);
    hyphens_.finish(out);
  }
  checked_.clear();
  return text;
}

}  // namespace say
