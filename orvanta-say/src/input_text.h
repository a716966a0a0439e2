// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a text that is read (a file, standard input) as the UTF-8 the
// splitter takes, chunk by chunk as they come:
// - UTF-8 as it is (a leading byte-order mark skipped); a text that is not
//   UTF-8 is read as Windows-1250 or ISO-8859-2, whichever gives Polish
//   letters where the two differ; or in the encoding the user names;
// - input that is plainly not text (NUL bytes, or mostly control bytes, at
//   its start) is refused;
// - a word hyphenated at a line end is joined again.
// Nothing waits for more input than it must: a text starts to flow with the
// first chunk, and only a hyphen at a line end is held for the next line.
#ifndef ORVANTA_SAY_INPUT_TEXT_H
#define ORVANTA_SAY_INPUT_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

#include <iconv.h>

namespace say {

// Whether iconv knows the encoding (to UTF-8).
bool known_encoding(const char *name);

// Bytes in the user's or a guessed encoding to UTF-8.
class Decoder {
 public:
  // encoding: an iconv name, or nullptr to take UTF-8 and guess the rest.
  explicit Decoder(const char *encoding = nullptr);
  ~Decoder();
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  void feed(std::string_view chunk, std::string &out);
  void finish(std::string &out);
  // The encoding chosen by the guess, once, when it was chosen: "" before,
  // and after it has been taken.
  std::string take_choice();

 private:
  enum class Mode { Sniffing, Utf8, Legacy, Iconv };

  void sniff(std::string_view data, std::string &out);
  void legacy(std::string_view data, std::string &out);
  void convert(std::string_view data, std::string &out, bool last);

  Mode mode_ = Mode::Sniffing;
  const std::string *table_ = nullptr;  // Legacy: 128 UTF-8 texts for 0x80..0xFF; nullptr until chosen
  std::string choice_;
  bool choice_taken_ = false;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
  std::string pending_;  // an incomplete sequence from the end of the last chunk
  bool at_start_ = true;  // no byte given out yet (a byte-order mark may come)
};

// Watches the first bytes of a decoded text: NUL bytes, or more control
// bytes than others, mean it is not text.  Text with a control byte in it is
// held back until that is decided, so nothing of a refused input goes on.
class TextCheck {
 public:
  // false once the input is refused; then out gets nothing more.
  bool feed(std::string_view text, std::string &out);
  bool finish(std::string &out);

  static constexpr size_t nul_window = 4096;    // bytes searched for NUL
  static constexpr size_t ratio_window = 1024;  // bytes whose controls are counted

 private:
  bool decide(bool last);

  size_t seen_ = 0;
  size_t controls_ = 0;
  bool refused_ = false;
  bool ratio_decided_ = false;
  bool after_c2_ = false;  // the last byte was 0xC2 (a C1 control may follow)
  std::string held_;
};

// Joins a word hyphenated at a line end: a letter, '-', U+00AD or U+2010,
// blanks, one line break, blanks, a lowercase letter ("zmie-\nnić" gives
// "zmienić").  Everything else passes as it is.
class Dehyphenator {
 public:
  void feed(std::string_view text, std::string &out);
  void finish(std::string &out);

  static constexpr size_t most_held = 256;  // blanks beyond this end the wait

 private:
  void next(char32_t c, std::string_view bytes, std::string &out);
  void release(std::string &out);

  std::string partial_;        // an incomplete UTF-8 sequence
  size_t partial_need_ = 0;
  std::string held_;           // the hyphen and the blanks after it
  bool line_break_ = false;    // held_ holds a line break
  bool after_cr_ = false;      // the last held byte was a CR
  bool after_letter_ = false;  // the last character given out was a letter
};

// All three, in order, as the reader uses them.
class TextInput {
 public:
  explicit TextInput(const char *encoding = nullptr) : decoder_(encoding) {}
  // false when the input is refused as not text.
  bool feed(std::string_view chunk, std::string &out);
  bool finish(std::string &out);
  std::string take_choice() { return decoder_.take_choice(); }

 private:
  Decoder decoder_;
  TextCheck check_;
  Dehyphenator hyphens_;
  std::string decoded_, checked_;
};

}  // namespace say

#endif
