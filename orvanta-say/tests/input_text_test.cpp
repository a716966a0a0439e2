// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's input on its own: encodings, the text check and the joining
// of hyphenated words, whole and in chunks of any size.
#include <iconv.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_text.h"

namespace {

// A real fortune (Debian's fortunes-pl), with ą ś ź, wrapped lines and a
// word hyphenated at a line end added.
const std::string fortune =
    "Do serwisu przyszedł rzeźnik oddać komputer do naprawy. Komputer był\n"
    "niesamowicie zakrwawiony. Jak się okazało, rzeźnik urządzone miał\n"
    "następująco swoje stanowisko pracy: po prawej kasa, po lewej pieniek do\n"
    "rąbania, a po środku kom-\nputer. Źle? Ślicznie. Ąę.\n";
const std::string fortune_joined =
    "Do serwisu przyszedł rzeźnik oddać komputer do naprawy. Komputer był\n"
    "niesamowicie zakrwawiony. Jak się okazało, rzeźnik urządzone miał\n"
    "następująco swoje stanowisko pracy: po prawej kasa, po lewej pieniek do\n"
    "rąbania, a po środku komputer. Źle? Ślicznie. Ąę.\n";

std::string recode(const std::string &text, const char *to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  std::string in = text, out(text.size() * 4 + 16, '\0');
  char *ip = in.data(), *op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << to;
  out.resize(out.size() - ol);
  iconv_close(cd);
  return out;
}

struct Read {
  bool text = true;
  std::string out;
  std::string choice;
};

Read read(const std::string &bytes, size_t chunk, const char *encoding = nullptr) {
  say::TextInput input(encoding);
  Read r;
  for (size_t i = 0; i < bytes.size() && r.text; i += chunk) {
    r.text = input.feed(std::string_view(bytes).substr(i, chunk), r.out);
    if (r.choice.empty()) r.choice = input.take_choice();
  }
  if (r.text) r.text = input.finish(r.out);
  if (r.choice.empty()) r.choice = input.take_choice();
  EXPECT_EQ(input.take_choice(), "");  // told once
  return r;
}

struct Case {
  const char *name;
  std::string bytes;
  const char *encoding;
  bool text;
  std::string out;
  const char *choice;
  bool any_chunks = true;  // false: decided by looking ahead in a chunk of a read's size
};

std::vector<Case> cases() {
  std::string ascii_start = std::string(5000, 'a') + " ";
  return {
      {"utf8", fortune, nullptr, true, fortune_joined, ""},
      {"utf8 with a byte-order mark", "\xEF\xBB\xBF" + fortune, nullptr, true, fortune_joined, ""},
      {"windows-1250", recode(fortune, "WINDOWS-1250"), nullptr, true, fortune_joined, "Windows-1250"},
      {"iso-8859-2", recode(fortune, "ISO-8859-2"), nullptr, true, fortune_joined, "ISO-8859-2"},
      // Where the two agree (ę ó ł ż ć ń) either reads the same.
      {"only letters common to both", recode("Pięć łóżek.", "ISO-8859-2"), nullptr, true, "Pięć łóżek.",
       "ISO-8859-2"},
      // Windows-1250's quotes and dashes are C1 controls in ISO-8859-2.
      {"windows-1250 by its quotes", recode("„Żółw” – rzekł.", "WINDOWS-1250"), nullptr, true,
       "„Żółw” – rzekł.", "Windows-1250"},
      // "ÓŁ" in Windows-1250 is a well-formed UTF-8 pair: the rest of the chunk decides.
      {"an accidental utf8 pair", recode("STÓŁ i krzesło, ściana", "WINDOWS-1250"), nullptr, true,
       "STÓŁ i krzesło, ściana", "Windows-1250", false},
      // A stray byte in UTF-8 text passes on as it came.
      {"utf8 with a broken byte", "zażółć \xFF gęślą", nullptr, true, "zażółć \xFF gęślą", ""},
      {"given encoding", recode(fortune, "ISO-8859-2"), "ISO-8859-2", true, fortune_joined, ""},
      {"given utf-16", recode(fortune, "UTF-16"), "UTF-16", true, fortune_joined, ""},
      {"given utf-8 with a byte-order mark", "\xEF\xBB\xBF" "Ala", "UTF-8", true, "Ala", ""},
      {"given utf-8, a broken byte", "A\xFF" "b", "UTF-8", true, "A\uFFFDb", ""},
      {"nul bytes", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0", 12), nullptr, false, "", ""},
      {"utf-16 without its name", recode("Ala ma kota.", "UTF-16"), nullptr, false, "", ""},
      {"mostly control bytes", std::string(300, '\x01') + std::string(200, 'a'), nullptr, false, "", ""},
      {"a few control bytes", "Tekst \x1b[1mpogrubiony\x1b[0m i dalej.", nullptr, true,
       "Tekst \x1b[1mpogrubiony\x1b[0m i dalej.", ""},
      {"a nul after the first kilobytes", ascii_start + std::string("b\0c", 3), nullptr, true,
       ascii_start + std::string("b\0c", 3), ""},
      {"empty", "", nullptr, true, "", ""},
  };
}

TEST(TextInput, EncodingsAndTheCheck) {
  for (const Case &c : cases()) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{65536}}) {
      if (!c.any_chunks && chunk < 65536) continue;
      Read r = read(c.bytes, chunk, c.encoding);
      EXPECT_EQ(r.text, c.text) << c.name << ", chunks of " << chunk;
      EXPECT_EQ(r.out, c.text ? c.out : r.out) << c.name << ", chunks of " << chunk;
      EXPECT_EQ(r.choice, c.choice) << c.name << ", chunks of " << chunk;
    }
  }
}

// Text with control bytes in it goes on only once its start is known to be
// text; clean text goes on at once.
TEST(TextInput, NothingOfARefusedInputGoesOn) {
  say::TextInput input;
  std::string out;
  EXPECT_TRUE(input.feed("Ala ma kota. ", out));
  EXPECT_EQ(out, "Ala ma kota. ");
  EXPECT_TRUE(input.feed(std::string(200, '\x02'), out));
  EXPECT_EQ(out, "Ala ma kota. ");
  EXPECT_FALSE(input.feed(std::string(900, '\x03'), out));
  EXPECT_EQ(out, "Ala ma kota. ");
}

TEST(Dehyphenator, JoinsWordsCutAtALineEnd) {
  struct Row {
    const char *in;
    const char *out;
  } rows[] = {
      {"zmie-\nnić", "zmienić"},
      {"zmie-  \n   nić", "zmienić"},
      {"zmie-\r\nnić", "zmienić"},
      {"zmie\u00AD\nnić", "zmienić"},
      {"ex\u2010\n       pression", "expression"},       // groff's hyphen, the next line indented
      {"wy\u2010\n\t      świetla", "wyświetla"},        // col -b's tabs
      {"e-\nmail", "email"},                              // a compound cannot be told apart
      {"zmie-\nNić", "zmie-\nNić"},                       // a capital: no hyphenation
      {"zmie-\n\nnić", "zmie-\n\nnić"},                   // a paragraph between
      {"tak -\nnie", "tak -\nnie"},                       // a dash after a blank
      {"12-\nletni", "12-\nletni"},                       // no letter before
      {"biało-czerwony", "biało-czerwony"},                // no line end
      {"zmie\u00ADnić", "zmie\u00ADnić"},
      {"a--\nb", "a--\nb"},
      {"koniec-", "koniec-"},
      {"koniec-\n", "koniec-\n"},
  };
  for (const Row &row : rows) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{100}}) {
      say::Dehyphenator d;
      std::string out, in = row.in;
      for (size_t i = 0; i < in.size(); i += chunk) d.feed(std::string_view(in).substr(i, chunk), out);
      d.finish(out);
      EXPECT_EQ(out, row.out) << row.in << ", chunks of " << chunk;
    }
  }
}

TEST(Dehyphenator, AHyphenBeforeEndlessBlanksIsLetGo) {
  say::Dehyphenator d;
  std::string out;
  d.feed("ab-" + std::string(say::Dehyphenator::most_held + 10, ' '), out);
  EXPECT_EQ(out, "ab-" + std::string(say::Dehyphenator::most_held + 10, ' '));
}

TEST(Encodings, KnownToIconv) {
  EXPECT_TRUE(say::known_encoding("CP1250"));
  EXPECT_TRUE(say::known_encoding("iso-8859-2"));
  EXPECT_FALSE(say::known_encoding("no-such-encoding"));
}

}  // namespace
