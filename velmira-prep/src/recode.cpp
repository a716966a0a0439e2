// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Recoding standard input to UTF-8 with one iconv conversion, and cutting the
// text into the pieces that the filter handles one by one.
//
// What a piece is depends on how the character set treats ASCII:
// - A set in which the byte 0x0A is a line feed by itself (ASCII-compatible),
//   except UTF-8 under another name: the input is cut into lines there, at
//   most kPieceMax input bytes a piece, and each line is recoded from the
//   initial state, so a line means the same wherever it stands.  Where no
//   ASCII byte changes the state, many lines go through one iconv call.
// - Any other set (UTF-16, UTF-32, EBCDIC ...) and UTF-8 under any name: the
//   stream is recoded as one text, so a byte-order mark holds for all of it,
//   and the UTF-8 result is cut as UTF-8 input is, at most kPieceMax bytes
//   up to a line feed.
#include "prep.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmira_prep {
namespace {

// A byte buffer whose front is taken as it is handed on.
class Buffer {
 public:
  explicit Buffer(std::size_t capacity = 0) : bytes_(capacity) {}
  const char *data() const { return bytes_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  void take(std::size_t n) { begin_ += n; }
  void clear() { begin_ = end_ = 0; }
  // Room for at least n more bytes at the end, keeping what is not taken.
  char *room(std::size_t n) {
    if (bytes_.size() - end_ < n && begin_ > 0) {
      std::memmove(bytes_.data(), bytes_.data() + begin_, size());
      end_ -= begin_;
      begin_ = 0;
    }
    if (bytes_.size() - end_ < n) bytes_.resize(end_ + n);
    return bytes_.data() + end_;
  }
  std::size_t room_size() const { return bytes_.size() - end_; }
  void added(std::size_t n) { end_ += n; }

 private:
  std::vector<char> bytes_;
  std::size_t begin_ = 0, end_ = 0;
};

void report(const char *what) { std::fprintf(stderr, "velmira-prep: %s: %s\n", what, std::strerror(errno)); }

// Standard input in blocks, the untaken rest kept in front of the next one.
class Input {
 public:
  explicit Input(int fd) : fd_(fd), buffer_(kBlock + 2 * kPieceMax) {}
  const char *data() const { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  void take(std::size_t n) { buffer_.take(n); }
  // 1 when more came, 0 at the end of input, -1 after a read error (reported).
  int read_more() {
    char *at = buffer_.room(kBlock);
    for (;;) {
      const ssize_t n = read(fd_, at, buffer_.room_size());
      if (n > 0) {
        buffer_.added(static_cast<std::size_t>(n));
        return 1;
      }
      if (n == 0) return 0;
      if (errno != EINTR) {
        report("blad odczytu");
        return -1;
      }
    }
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  int fd_;
  Buffer buffer_;
};

// Owns one conversion descriptor to UTF-8.
class Conversion {
 public:
  explicit Conversion(const char *from) : cd_(iconv_open("UTF-8", from)) {}
  ~Conversion() {
    if (ok()) iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // Converts from the present state, appending to out.  Returns the input
  // bytes taken; error gets 0, or the errno that stopped it (EILSEQ for an
  // invalid sequence, EINVAL for one that the input cuts).
  std::size_t append(const char *in, std::size_t length, Buffer &out, int &error) {
    char *from = const_cast<char *>(in);
    std::size_t left = length;
    error = 0;
    for (;;) {
      // One byte makes at most a few characters; the loop goes on if more.
      char *to = out.room(left * 4 + 32);
      std::size_t room = out.room_size();
      const std::size_t rc = iconv(cd_, &from, &left, &to, &room);
      out.added(out.room_size() - room);
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno != E2BIG) {
        error = errno;
        break;
      }
    }
    return length - left;
  }

  // Ends the stream: a set that holds a character back writes it now.
  void finish(Buffer &out) {
    char *to = out.room(64);
    std::size_t room = out.room_size();
    iconv(cd_, nullptr, nullptr, &to, &room);
    out.added(out.room_size() - room);
  }

  // True when the bytes, from the initial state, become exactly want.
  bool converts(std::string_view in, std::string_view want) {
    reset();
    Buffer out;
    int error = 0;
    const std::size_t took = append(in.data(), in.size(), out, error);
    reset();
    return error == 0 && took == in.size() && std::string_view(out.data(), out.size()) == want;
  }

  // True when every ASCII byte alone makes a character at once, so that no
  // byte of a line shifts the state (no escape sequence, no shift byte, no
  // letter held back for a mark) and lines can be recoded many at a time.
  bool ascii_is_stateless() {
    bool stateless = true;
    for (int b = 1; b < 0x80 && stateless; ++b) {
      const char byte = static_cast<char>(b);
      reset();
      Buffer out;
      int error = 0;
      stateless = append(&byte, 1, out, error) == 1 && error == 0 && out.size() > 0;
    }
    reset();
    return stateless;
  }

 private:
  iconv_t cd_;
};

// A set of one byte a character without state (ISO-8859-2, CP1250, KOI8-R
// ...): iconv's own answer for each of the 256 bytes, read once, so that a
// text is recoded by table exactly as iconv recodes it, byte after byte.
class ByteTable {
 public:
  // The table of the set, or nothing when some byte alone is no whole
  // character (a multi-byte set), makes nothing at once (a set that holds a
  // letter back for a mark) or makes more than a table entry holds.
  static std::optional<ByteTable> of(Conversion &conv) {
    ByteTable table;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      Buffer out;
      int error = 0;
      conv.reset();
      const std::size_t took = conv.append(&byte, 1, out, error);
      Entry &e = table.entries_[b];
      if (error == EILSEQ && took == 0) continue;  // invalid in the set: length 0
      if (error != 0 || took != 1 || out.size() == 0 || out.size() > sizeof e.utf8) {
        conv.reset();
        return std::nullopt;
      }
      std::memcpy(e.utf8, out.data(), out.size());
      e.length = static_cast<uint8_t>(out.size());
      if (out.size() > table.longest_) table.longest_ = out.size();
    }
    conv.reset();
    table.ascii_kept_ = true;
    for (int b = 0; b < 0x80; ++b)
      table.ascii_kept_ &= table.entries_[b].length == 1 && table.entries_[b].utf8[0] == static_cast<char>(b);
    return table;
  }

  // As Conversion::append: stops with EILSEQ at a byte invalid in the set.
  std::size_t append(const char *in, std::size_t length, Buffer &out, int &error) const {
    char *const start = out.room(length * longest_ + sizeof(Entry::utf8));
    char *to = start;
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    std::size_t i = 0;
    error = 0;
    while (i < length) {
      // Runs of ASCII a word at a time, where the set keeps ASCII as it is;
      // a whole word is stored (the room has the slack) and the ASCII bytes
      // before the first other one are kept.
      if (ascii_kept_) {
        while (i + 8 <= length) {
          uint64_t w;
          std::memcpy(&w, s + i, 8);
          std::memcpy(to, &w, 8);
          const uint64_t high = w & 0x8080808080808080ULL;
          if (high == 0) {
            to += 8;
            i += 8;
            continue;
          }
          if constexpr (std::endian::native == std::endian::little) {
            const auto ascii = static_cast<std::size_t>(std::countr_zero(high) >> 3);
            to += ascii;
            i += ascii;
          }
          break;
        }
        if (i == length) break;
      }
      const Entry &e = entries_[s[i]];
      if (e.length == 0) {
        error = EILSEQ;
        break;
      }
      std::memcpy(to, e.utf8, sizeof e.utf8);  // the room has the slack
      to += e.length;
      ++i;
    }
    out.added(static_cast<std::size_t>(to - start));
    return i;
  }

 private:
  struct Entry {
    uint8_t length = 0;   // 0: the byte is invalid in the set
    char utf8[8] = {};
  };
  Entry entries_[256];
  std::size_t longest_ = 1;
  bool ascii_kept_ = false;
};

// Hands the complete pieces at the front of the text to the handler: each up
// to and including a line feed, at most kPieceMax bytes, and at the end of the
// text the rest.  Returns the bytes handed on, or nothing when the handler failed.
std::optional<std::size_t> hand_on_pieces(const char *text, std::size_t length, bool last, PieceHandler &handler) {
  std::size_t pos = 0;
  while (pos < length) {
    const std::size_t rest = length - pos;
    const auto *line_feed = static_cast<const char *>(std::memchr(text + pos, '\n', std::min(rest, kPieceMax)));
    std::size_t piece;
    if (line_feed)
      piece = static_cast<std::size_t>(line_feed - (text + pos)) + 1;
    else if (rest >= kPieceMax)
      piece = kPieceMax;
    else if (last)
      piece = rest;
    else
      break;
    if (!handler.piece(text + pos, piece)) return std::nullopt;
    pos += piece;
  }
  return pos;
}

int report_iconv(int error) {
  errno = error;
  std::perror("iconv");
  return 1;
}

// The stream as one text: recoded when a conversion is given, else UTF-8 as
// it stands.
int recode_whole(Input &in, Conversion *conv, PieceHandler &handler) {
  Buffer utf8;
  for (;;) {
    const int more = in.read_more();
    if (more < 0) return 1;
    const bool end = more == 0;
    int error = 0;
    Buffer *text = nullptr;
    if (conv) {
      in.take(conv->append(in.data(), in.size(), utf8, error));
      // A character cut by the block's end is finished by the next block.
      if (error == EINVAL && !end) error = 0;
      if (end && error == 0) conv->finish(utf8);
      text = &utf8;
    }
    const char *data = text ? text->data() : in.data();
    const std::size_t size = text ? text->size() : in.size();
    const std::optional<std::size_t> handed = hand_on_pieces(data, size, end && error == 0, handler);
    if (!handed) return 1;
    if (text)
      text->take(*handed);
    else
      in.take(*handed);
    if (error != 0) return report_iconv(error);
    if (end) return 0;
  }
}

// Lines of an ASCII-compatible set, recoded from the initial state.
class LineRecoder {
 public:
  LineRecoder(Conversion &conv, std::optional<ByteTable> table, bool batch, PieceHandler &handler)
      : conv_(conv), table_(std::move(table)), batch_(batch || table_), handler_(handler) {}

  int run(Input &in) {
    for (;;) {
      const int more = in.read_more();
      if (more < 0) return 1;
      const bool end = more == 0;
      const std::size_t taken = cut(in.data(), in.size(), end);
      if (status_ != 0) return status_;
      in.take(taken);
      if (end) return 0;
    }
  }

 private:
  // Lines are recoded together up to this many input bytes.
  static constexpr std::size_t kBatchMax = 1 << 16;

  // Recodes the lines at the front of the input; returns the bytes used.
  std::size_t cut(const char *text, std::size_t length, bool end) {
    std::size_t pos = 0, batch = 0, lines = 0;
    while (pos < length && status_ == 0) {
      const std::size_t rest = length - pos;
      const auto *line_feed = static_cast<const char *>(std::memchr(text + pos, '\n', std::min(rest, kPieceMax)));
      std::size_t piece;
      if (line_feed)
        piece = static_cast<std::size_t>(line_feed - (text + pos)) + 1;
      else if (rest >= kPieceMax || end)
        piece = std::min(rest, kPieceMax);
      else
        break;
      if (batch_ && line_feed && pos + piece - batch <= kBatchMax) {
        ++lines;
      } else {
        recode_batch(text + batch, pos - batch, lines);
        if (batch_ && line_feed) {
          lines = 1;
          batch = pos;
        } else {
          if (status_ == 0) recode_alone(text + pos, piece);
          batch = pos + piece;
          lines = 0;
        }
      }
      pos += piece;
    }
    recode_batch(text + batch, pos - batch, lines);
    return pos;
  }

  // One piece from the initial state: a character cut by the piece's end is
  // input cut in the set, as every piece is recoded on its own.
  void recode_alone(const char *piece, std::size_t length) {
    utf8_.clear();
    int error = 0;
    recode(piece, length, error);
    if (error != 0) {
      status_ = report_iconv(error);
      return;
    }
    if (!handler_.piece(utf8_.data(), utf8_.size())) status_ = 1;
  }

  // Whole lines, each ending with its line feed, in one call.  Their UTF-8
  // holds a line feed exactly where the input did; should it hold another
  // count, the lines are recoded one by one instead.
  void recode_batch(const char *text, std::size_t length, std::size_t lines) {
    if (status_ != 0 || lines == 0) return;
    utf8_.clear();
    int error = 0;
    recode(text, length, error);
    const char *out = utf8_.data();
    const std::size_t size = utf8_.size();
    ends_.clear();
    for (std::size_t pos = 0; pos < size;) {
      const auto *line_feed = static_cast<const char *>(std::memchr(out + pos, '\n', size - pos));
      if (!line_feed) break;
      pos = static_cast<std::size_t>(line_feed - out) + 1;
      ends_.push_back(pos);
    }
    if (error == 0 && (ends_.size() != lines || ends_.back() != size)) {
      for (std::size_t pos = 0; pos < length && status_ == 0;) {
        const std::size_t piece = static_cast<std::size_t>(
            static_cast<const char *>(std::memchr(text + pos, '\n', length - pos)) - (text + pos)) + 1;
        recode_alone(text + pos, piece);
        pos += piece;
      }
      return;
    }
    // On an error, the lines before it are handed on; its own is not.
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
      if (!handler_.piece(out + start, end - start)) {
        status_ = 1;
        return;
      }
      start = end;
    }
    if (error != 0) status_ = report_iconv(error);
  }

  // From the initial state, by table where the set has one.
  void recode(const char *text, std::size_t length, int &error) {
    if (table_) {
      table_->append(text, length, utf8_, error);
      return;
    }
    conv_.reset();
    conv_.append(text, length, utf8_, error);
  }

  Conversion &conv_;
  const std::optional<ByteTable> table_;
  const bool batch_;
  PieceHandler &handler_;
  Buffer utf8_;
  std::vector<std::size_t> ends_;  // of the lines in utf8_
  int status_ = 0;
};

// Characters of one to four bytes: only UTF-8, under whatever name, keeps them.
constexpr std::string_view kUtf8Probe = "a\xC4\x85\xE2\x82\xAC\xF0\x9F\x98\x80\n";

}  // namespace

bool is_utf8_charset(const char *charset) {
  const char *want = "UTF-8";
  for (;; ++charset, ++want) {
    unsigned char c = static_cast<unsigned char>(*charset);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(*want)) return false;
    if (c == '\0') return true;
  }
}

int recode_stream(int fd, const char *charset, PieceHandler &handler) {
  Input in(fd);
  if (is_utf8_charset(charset)) return recode_whole(in, nullptr, handler);
  Conversion conv(charset);
  if (!conv.ok()) {
    std::perror(charset);
    return 1;
  }
  if (conv.converts(kUtf8Probe, kUtf8Probe) || !conv.converts("\n", "\n")) return recode_whole(in, &conv, handler);
  std::optional<ByteTable> table = ByteTable::of(conv);
  const bool batch = table || conv.ascii_is_stateless();
  LineRecoder lines(conv, std::move(table), batch, handler);
  return lines.run(in);
}

}  // namespace velmira_prep
