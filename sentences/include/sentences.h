// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
// Sentence splitting for Polish text, streaming: feed UTF-8 in chunks of any
// size (a byte, a line, a whole book) and take sentences out as soon as each
// one is complete, so speech can start while the rest is still being read.
//
// Rules, in short:
// - A sentence ends at '.', '!', '?', '…' or "..." (with any closing quotes
//   or brackets behind them) when whitespace or the end of the text follows,
//   and at every paragraph break (a blank line, or a form feed).  A single
//   line break is a blank: wrapped lines stay one sentence.
// - '!', '?' and an ellipsis do not end a sentence before a lowercase word,
//   nor before a dash and a lowercase word (dialogue: "- Idziesz? - pyta.",
//   a quoted exclamation: "Krzyknął „uwaga!” i uciekł.").
// - A line without a final mark that stands alone ends a sentence of its
//   own (headings, titles, list items): before a line that is indented more
//   than it, or that starts with a list number ("1.", "2)"), and, when the
//   line is short, before a line that starts with a capital letter.  A list
//   number at a line's start does not end a sentence.
// - A dot does not end a sentence inside a token (3.14, 15.02.2003, a URL or
//   an e-mail address), after an abbreviation of the table (kind "inner":
//   never; kind "final": only before a capital letter or an opening quote,
//   bracket or dash), after an initial (one capital letter: "J. Kowalski"),
//   nor after a number or a Roman numeral followed by a lowercase word
//   (ordinals: "15. rocznica", "XX. wiek").  The same lowercase rule holds
//   for an ellipsis: "czekał… i czekał" stays one sentence.
// - A sentence longer than the limit is cut: after the last ';' or ':' in the
//   second half of the limit, else the last ',' there, else at the last
//   blank, else (one token longer than the limit) at the limit itself, never
//   inside a UTF-8 sequence.
//
// Every sentence is an exact slice of the input, trimmed of whitespace: its
// text equals the input's bytes [begin, end), and what lies between two
// sentences is whitespace only.  So no byte of text is lost or repeated, and
// a caller can map positions in the input (SSML marks, say) to sentences by
// the offsets.  Bytes that are not valid UTF-8 pass through unchanged.
//
// A caller that must keep positions between sentences exactly (speech
// markup) can also cut the text itself at those positions and feed each run
// separately, calling finish() after each: a run's last sentence then ends
// with Boundary::End.
#ifndef SENTENCES_H
#define SENTENCES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sentences {

// What ends a sentence, and so how long a pause a reader keeps after it.
enum class Boundary {
  Cut,        // a long sentence cut at a comma, colon, semicolon or blank
  Sentence,   // a sentence end
  Paragraph,  // a paragraph break
  End,        // the end of the text (finish())
};

struct Sentence {
  std::string text;   // the input's bytes [begin, end): never empty
  size_t begin = 0;   // byte offsets since the start of the text (or the last finish())
  size_t end = 0;
  Boundary boundary = Boundary::Sentence;
};

// What an abbreviation's dot does.
enum class Kind {
  Inner,  // never ends a sentence ("np.", "prof.")
  Final,  // ends one only before a capital letter or an opening mark ("itd.", "r.")
};

// Abbreviations with their dot, in lowercase ("np.", "m.in.").  Looked up in
// lowercase, so "Np." at a sentence start matches too.
class Abbreviations {
 public:
  // The built-in Polish table.
  static const Abbreviations &polish();
  // Parses a table: one "abbreviation<TAB or blanks>inner|final" per line;
  // '#' starts a comment, blank lines are skipped.  A malformed line is
  // reported in *error (with its line number) and the result is empty.
  static Abbreviations parse(std::string_view table, std::string *error = nullptr);

  // Kind of the abbreviation (given with its dot, lowercase), or nullptr.
  const Kind *find(std::string_view word) const;
  size_t size() const { return table_.size(); }

 private:
  std::unordered_map<std::string, Kind> table_;
};

class Splitter {
 public:
  // Default limit of a sentence, in bytes of UTF-8: a few hundred
  // characters, well within one request line of any engine.
  static constexpr size_t default_max_bytes = 400;

  // The table must outlive the splitter.  max_bytes below 16 is raised to 16.
  explicit Splitter(const Abbreviations &table = Abbreviations::polish(),
                    size_t max_bytes = default_max_bytes);

  // Appends to out every sentence that the chunk completes.  A sentence is
  // complete once what follows it decides whether it ended at all: the first
  // character after it, a dash and the word after it, or the first few
  // bytes of the next line (never more than that line); or a paragraph
  // break.
  void feed(std::string_view chunk, std::vector<Sentence> &out);
  // The end of the text: appends the last sentence (Boundary::End), if any,
  // and starts afresh (offsets from 0 again).
  void finish(std::vector<Sentence> &out);

 private:
  enum class Ending { None, Always, UnlessLower, IfUpper, Mark };
  enum class Verdict { Wait, Ends, GoesOn };

  void track(unsigned char b);
  void byte(unsigned char b, size_t at, std::vector<Sentence> &out);
  void blank(unsigned char b, std::vector<Sentence> &out);
  void resolve(bool last, std::vector<Sentence> &out);
  Verdict verdict(size_t first_length, bool last) const;
  bool stands_alone(size_t first_length, bool last, bool *wait) const;
  void decide(bool ends, std::vector<Sentence> &out);
  void cut(std::vector<Sentence> &out);
  void emit(size_t length, Boundary boundary, std::vector<Sentence> &out);
  Ending ending() const;

  const Abbreviations &table_;
  size_t max_bytes_;
  size_t offset_ = 0;        // offset of the next byte fed
  std::string current_;      // the sentence so far, from its first non-blank byte
  size_t current_begin_ = 0;
  std::string gap_;          // whitespace after current_, not yet known to be inside it
  int line_ends_ = 0;        // line ends in gap_
  bool after_cr_ = false;    // the last byte was a CR (a CR LF is one line end)
  std::string ahead_;        // what follows gap_, until it decides whether current_ ended
  size_t ahead_begin_ = 0;
  std::string next_;         // the first character of ahead_, being decided on

  // The layout of the lines, in columns (a tab to the next multiple of 8).
  size_t column_ = 0;
  bool fresh_line_ = true;     // no non-blank byte on this line yet
  size_t line_indent_ = 0;     // of the line of the last non-blank byte
  size_t line_end_ = 0;        // the column after that byte
  size_t second_word_ = 0;     // where that line's second word starts (0: none yet)
  int words_ = 0;              // words on that line, up to 2
  bool marker_ = false;        // that line's first word is one sign (a dash, a bullet)
  bool after_blank_ = false;   // the last byte was a blank inside a line
  size_t last_line_indent_ = 0, last_line_end_ = 0, last_second_word_ = 0;  // the same for the line before
};

// The whole text at once.
std::vector<Sentence> split(std::string_view text,
                            const Abbreviations &table = Abbreviations::polish(),
                            size_t max_bytes = Splitter::default_max_bytes);

}  // namespace sentences

#endif
