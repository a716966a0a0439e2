// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sentences.h"
#include "table_data.h"

namespace {

using sentences::Boundary;
using sentences::Sentence;

// A sentence as "text|B", B being C(ut), S(entence), P(aragraph) or E(nd).
std::string show(const Sentence &s) {
  // The enumerator's number is used as an offset into the letters, so Boundary must count from 0
  // in the order cut, sentence, paragraph, end. A reordered enum would change the mark in the
  // expected strings.
  const char *mark = "CSPE" + static_cast<int>(s.boundary);
  return s.text + "|" + std::string(mark, 1);
}

// Offsets are left out here, so a mismatch prints as plain text; expect_exact_slices checks the
// offsets separately.
std::vector<std::string> shown(const std::vector<Sentence> &list) {
  std::vector<std::string> out;
  for (const Sentence &s : list) out.push_back(show(s));
  return out;
}

// Drives the incremental interface the way a streaming caller would: the calls append to the same
// list, and finish adds whatever is still pending. An empty text makes no feed call at all, so
// finish alone must cope with it.
std::vector<Sentence> split_in_chunks(std::string_view text, size_t chunk, size_t max_bytes) {
  sentences::Splitter splitter(sentences::Abbreviations::polish(), max_bytes);
  std::vector<Sentence> out;
  // substr shortens the last slice by itself. A chunk of 0 would never advance the loop.
  for (size_t i = 0; i < text.size(); i += chunk) splitter.feed(text.substr(i, chunk), out);
  splitter.finish(out);
  return out;
}

// Testing single bytes is enough even in UTF-8 text, because the bytes of a multi-byte character
// are 0x80 or above and cannot equal one of these.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Every sentence is its slice of the input, and only whitespace lies between.
void expect_exact_slices(std::string_view text, const std::vector<Sentence> &list, size_t max_bytes) {
  // This is the end of the previous sentence. The bytes from here to the next begin form the gap,
  // which may hold only blanks.
  size_t at = 0;
  for (const Sentence &s : list) {
    // ASSERT leaves this helper at once, which keeps front() and back() below from being called on
    // an empty string. It does not end the test that called the helper.
    ASSERT_FALSE(s.text.empty());
    // A begin before the previous end would mean that two sentences overlap or come out of order.
    ASSERT_LE(at, s.begin);
    for (size_t i = at; i < s.begin; ++i) EXPECT_TRUE(is_blank(text[i])) << "byte " << i << " lost";
    EXPECT_EQ(s.end - s.begin, s.text.size());
    EXPECT_EQ(text.substr(s.begin, s.end - s.begin), s.text);
    // The limit counts bytes, not characters: a sentence of ten ą is 20 bytes long.
    EXPECT_LE(s.text.size(), max_bytes);
    EXPECT_FALSE(is_blank(s.text.front()));
    EXPECT_FALSE(is_blank(s.text.back()));
    at = s.end;
  }
  // What follows the last sentence is a gap too. For a text of blanks only, the list is empty and
  // this loop checks the whole input.
  for (size_t i = at; i < text.size(); ++i) EXPECT_TRUE(is_blank(text[i])) << "byte " << i << " lost";
}

// One row of the table: expected holds the strings that show() makes, and a row that gives no
// limit gets the splitter's default.
struct Case {
  const char *name;
  const char *text;
  std::vector<std::string> expected;
  size_t max_bytes = sentences::Splitter::default_max_bytes;
};

// Limits are in bytes. With a limit of 36, "Raz, dwa trzy cztery pięć;" takes 28 and " sześć"
// would just fill the 36, yet the cut is expected after the semicolon. With 17, eight ą make 16
// bytes and a ninth would need 18, so the cut falls at 16 and not inside a character. Names must
// stay distinct once their punctuation is turned into underscores, since they become test names.
const Case cases[] = {
    {"marks", "Ala ma kota. Kot ma Alę? Tak! Naprawdę… Koniec",
     {"Ala ma kota.|S", "Kot ma Alę?|S", "Tak!|S", "Naprawdę…|S", "Koniec|E"}},
    {"numbers", "Pi to 3.14 w przybliżeniu. Dnia 15.02.2003 o 10:30 padało. Było 5. Potem 6.",
     {"Pi to 3.14 w przybliżeniu.|S", "Dnia 15.02.2003 o 10:30 padało.|S", "Było 5.|S", "Potem 6.|E"}},
    {"ordinals", "W XX w. powstało wiele. To 15. rocznica, a XX. wiek minął. Był wiek XX. Potem XXI.",
     {"W XX w. powstało wiele.|S", "To 15. rocznica, a XX. wiek minął.|S", "Był wiek XX.|S", "Potem XXI.|E"}},
    {"inner abbreviations before capitals",
     "Przyszli prof. Nowak, dr. Kowalski, inż. Łęcki i m.in. Jan z ul. Długiej, np. Ola. Potem wyszli.",
     {"Przyszli prof. Nowak, dr. Kowalski, inż. Łęcki i m.in. Jan z ul. Długiej, np. Ola.|S", "Potem wyszli.|E"}},
    {"capitalised abbreviation at a start", "Np. tak. Tzn. nie.", {"Np. tak.|S", "Tzn. nie.|E"}},
    {"final abbreviations end only before a capital",
     "Jabłka, gruszki itd. Potem w 2003 r. w Krakowie zebrano 3 mln. Łącznie ok. 5 tys. zł. „Dużo”, itp. ówcześnie.",
     {"Jabłka, gruszki itd.|S", "Potem w 2003 r. w Krakowie zebrano 3 mln.|S",
      "Łącznie ok. 5 tys. zł.|S", "„Dużo”, itp. ówcześnie.|E"}},
    {"initials", "J. Kowalski i A. B. Nowak przyszli. Ż. Źrebiec też.",
     {"J. Kowalski i A. B. Nowak przyszli.|S", "Ż. Źrebiec też.|E"}},
    {"addresses keep their dots", "Pisz na jan.kowalski@poczta.pl albo zajrzyj na www.example.pl/a.b. Dzięki.",
     {"Pisz na jan.kowalski@poczta.pl albo zajrzyj na www.example.pl/a.b.|S", "Dzięki.|E"}},
    {"a dot inside a token", "koniec.Nowy i 2.Dalej", {"koniec.Nowy i 2.Dalej|E"}},
    {"closing quotes and brackets stay with the sentence", "Rzekł: „Idź!” Poszedł. (Naprawdę.) Tak.\" Nie.",
     {"Rzekł: „Idź!”|S", "Poszedł.|S", "(Naprawdę.)|S", "Tak.\"|S", "Nie.|E"}},
    {"an ellipsis before a lowercase word", "Czekał... i czekał… aż przyszła. Koniec...",
     {"Czekał... i czekał… aż przyszła.|S", "Koniec...|E"}},
    {"paragraphs", "Tytuł\n\nPierwszy akapit\nw dwóch wierszach. Drugie.\r\n \r\nDrugi akapit.\fTrzeci\r\rCzwarty",
     {"Tytuł|P", "Pierwszy akapit\nw dwóch wierszach.|S", "Drugie.|P", "Drugi akapit.|P", "Trzeci|P",
      "Czwarty|E"}},
    {"one CR LF is a blank", "Jeden\r\ndwa.", {"Jeden\r\ndwa.|E"}},
    {"only whitespace", " \n\n\t \r\n ", {}},
    {"empty", "", {}},
    {"long sentence cut after a semicolon", "Raz, dwa trzy cztery pięć; sześć siedem osiem.",
     {"Raz, dwa trzy cztery pięć;|C", "sześć siedem osiem.|E"}, 36},
    {"long sentence cut after a comma", "Raz dwa trzy cztery pięć, sześć siedem osiem dziewięć.",
     {"Raz dwa trzy cztery pięć,|C", "sześć siedem osiem dziewięć.|E"}, 36},
    {"a comma too early is passed over for a blank", "Raz, dwa trzy cztery pięć sześć siedem osiem.",
     {"Raz, dwa trzy cztery pięć sześć|C", "siedem osiem.|E"}, 36},
    {"one token longer than the limit", "ąąąąąąąąąąąąąąąąąąąą koniec",
     {"ąąąąąąąą|C", "ąąąąąąąą|C", "ąąąą koniec|E"}, 17},
    {"a long gap ends the sentence", "Słowo.                                        Dalej",
     {"Słowo.|S", "Dalej|E"}, 20},
    {"dialogue tags go on after a dash and a lowercase word",
     "- A u was w domu? - pyta pani Jasia. - U nas dobrze! - odpowiada Ola. - Idziesz? - Nie.",
     {"- A u was w domu? - pyta pani Jasia.|S", "- U nas dobrze! - odpowiada Ola.|S", "- Idziesz?|S", "- Nie.|E"}},
    {"dialogue with dashes of print",
     "– Czy pokazała… – zadygotał – …mroczne sekrety? — spytał. – Tak!",
     {"– Czy pokazała… – zadygotał – …mroczne sekrety? — spytał.|S", "– Tak!|E"}},
    {"a dialogue tag on the next line", "- Co to jest?\n- spytał Nobby.\n- Kiełbasa? -  5 zł.",
     {"- Co to jest?\n- spytał Nobby.|S", "- Kiełbasa?|S", "-  5 zł.|E"}},
    {"quoted exclamations and questions before a lowercase word",
     "Krzyknął „uwaga!” i uciekł. Pytanie \"Czy maszyny myślą?\" jest źle postawione. Co? nic.",
     {"Krzyknął „uwaga!” i uciekł.|S", "Pytanie \"Czy maszyny myślą?\" jest źle postawione.|S", "Co? nic.|E"}},
    {"a heading before an indented paragraph",
     "OPIS\n       grep szuka WZORCÓW w każdym PLIKU.\n       Wzorców może\n       być więcej.\r\nOPCJE\r\n\t      --help",
     {"OPIS|S", "grep szuka WZORCÓW w każdym PLIKU.|S", "Wzorców może\n       być więcej.|S", "OPCJE|S",
      "--help|E"}},
    {"a heading of two words", "ZOBACZ TAKŻE\n       dircolors(1)", {"ZOBACZ TAKŻE|S", "dircolors(1)|E"}},
    {"an option before its description",
     "       -E, --extended-regexp\n\t      Interpretuje WZORCE jako ERE.\n       -V\n              wersja",
     {"-E, --extended-regexp|S", "Interpretuje WZORCE jako ERE.|S", "-V|S", "wersja|E"}},
    {"list items, their numbers kept",
     "Lista:\n1. Pierwszy punkt\n2. Drugi punkt\n  3) Trzeci punkt\n12. Dwunasty\n2003. Rok",
     {"Lista:|S", "1. Pierwszy punkt|S", "2. Drugi punkt|S", "3) Trzeci punkt|S", "12. Dwunasty\n2003.|S", "Rok|E"}},
    {"a title before a capital", "Prawo Murphy'ego\nJeśli coś może się nie udać, to się nie uda.\nNie ma nic za darmo\n\t\t-- Murphy",
     {"Prawo Murphy'ego|S", "Jeśli coś może się nie udać, to się nie uda.|S", "Nie ma nic za darmo|S", "-- Murphy|E"}},
    {"wrapped lines stay one sentence",
     "Wczoraj na ulicy spotkałem dawnego kolegę ze szkoły, pana\nJana Kowalskiego. Ala, Ola,\nJan i Ewa.\n"
     "- Więc dlaczego, gdy stoję normalnie, krew nie spływa z głowy\n  do stóp?\n"
     "<ala> wiem, ale to dopiero długa linia czatu, zawijana\n      z wcięciem.\n"
     "- Powiedz mi\n  Janie, co wiesz. Mówią: Obyś żył.",
     {"Wczoraj na ulicy spotkałem dawnego kolegę ze szkoły, pana\nJana Kowalskiego.|S", "Ala, Ola,\nJan i Ewa.|S",
      "- Więc dlaczego, gdy stoję normalnie, krew nie spływa z głowy\n  do stóp?|S",
      "<ala> wiem, ale to dopiero długa linia czatu, zawijana\n      z wcięciem.|S",
      "- Powiedz mi\n  Janie, co wiesz.|S", "Mówią: Obyś żył.|E"}},
    {"broken bytes pass through", "Zły bajt \xff\xfe. \xc5 Dalej. Koniec \xe2\x80",
     {"Zły bajt \xff\xfe.|S", "\xc5 Dalej.|S", "Koniec \xe2\x80|E"}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Carries no state; it only ties the parameter type to the tests below, which each run once for
// each row.
class SplitCase : public testing::TestWithParam<Case> {};

// Splits the text in one call and checks the result twice: against the expected strings, and
// against the input by offset. The second check catches a lost byte or a wrong begin that the
// strings alone would not show.
TEST_P(SplitCase, WholeText) {
  const Case &c = GetParam();
  std::vector<Sentence> got = sentences::split(c.text, sentences::Abbreviations::polish(), c.max_bytes);
  EXPECT_EQ(shown(got), c.expected);
  expect_exact_slices(c.text, got, c.max_bytes);
}

// Chunk edges inside characters, marks and gaps change nothing.
TEST_P(SplitCase, AnyChunks) {
  const Case &c = GetParam();
  // With chunks of 1 a two-byte ę arrives in two calls and a CR LF pair is torn apart; the other
  // sizes move the edges to other places in the same text.
  for (size_t chunk : {1, 2, 3, 5, 7}) {
    EXPECT_EQ(shown(split_in_chunks(c.text, chunk, c.max_bytes)), c.expected) << "chunks of " << chunk;
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "a dot inside
// a token" becomes a_dot_inside_a_token.
INSTANTIATE_TEST_SUITE_P(Polish, SplitCase, testing::ValuesIn(cases), [](const auto &info) {
  std::string name;
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // hold.
  for (const char *p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// Fixes when a sentence is handed out, not just where it ends, which matters to a caller that
// speaks the text while it still arrives.
TEST(Splitter, SentencesComeOutAsSoonAsTheNextOneStarts) {
  sentences::Splitter splitter;
  std::vector<Sentence> out;
  splitter.feed("Pierwsze zdanie. ", out);
  EXPECT_TRUE(out.empty());  // a lowercase word could still follow
  // One capital letter is enough to settle the boundary; the rest of the word is not awaited.
  splitter.feed("D", out);
  ASSERT_EQ(shown(out), std::vector<std::string>{"Pierwsze zdanie.|S"});
  splitter.feed("rugie\n\n", out);
  EXPECT_EQ(out.size(), 2u);  // a paragraph break needs nothing after it
  // The second sentence has already come out and only newlines followed it, so finish has nothing
  // to add and the count stays at 2.
  splitter.finish(out);
  EXPECT_EQ(out.size(), 2u);
}

// The same splitter takes a second text after finish, and neither pending words nor offsets may
// carry over from the first.
TEST(Splitter, FinishStartsAFreshText) {
  sentences::Splitter splitter;
  std::vector<Sentence> out;
  splitter.feed("Ala ma", out);
  splitter.finish(out);
  splitter.feed("  kota.", out);
  splitter.finish(out);
  ASSERT_EQ(shown(out), (std::vector<std::string>{"Ala ma|E", "kota.|E"}));
  // The two leading blanks put "kota." at byte 2 of the second text. Had the count run on from the
  // six bytes of "Ala ma", begin would be 8.
  EXPECT_EQ(out[1].begin, 2u);
}

// Joins the rows into one long text. Sentences may then run across the joins, so no expected
// strings are listed: the test checks the slices and compares the chunked result with the whole
// one.
TEST(Splitter, LongProseKeepsEveryByte) {
  std::string text;
  for (const Case &c : cases) {
    text += c.text;
    // The first letter of a row's name picks the separator, so renaming a row can change this
    // text. At present only "paragraphs" starts with p and is followed by a paragraph break.
    text += c.name[0] == 'p' ? "\n\n" : " ";
  }
  // Each pass doubles the text, so four passes give 16 copies.
  for (int i = 0; i < 4; ++i) text += text;
  // The small limits force many cuts inside sentences, while 400 leaves more of them to end at
  // their marks.
  for (size_t max_bytes : {16, 40, 400}) {
    std::vector<Sentence> got = sentences::split(text, sentences::Abbreviations::polish(), max_bytes);
    expect_exact_slices(text, got, max_bytes);
    EXPECT_EQ(shown(split_in_chunks(text, 4093, max_bytes)), shown(got));
  }
}

TEST(Abbreviations, BuiltInTableHoldsTheCommonOnes) {
  // Starting from a non-empty string shows that parse clears the error on success instead of
  // merely leaving it alone.
  std::string error = "unset";
  sentences::Abbreviations table = sentences::Abbreviations::parse(sentences::polish_table, &error);
  EXPECT_EQ(error, "");
  // The table parsed here and the one polish() returns must hold the same number of entries.
  EXPECT_EQ(table.size(), sentences::Abbreviations::polish().size());
  for (const char *word : {"np.", "tzn.", "tj.", "itd.", "itp.", "m.in.", "dr.", "prof.", "inż.", "ul.", "al.",
                           "godz.", "r.", "w.", "tys.", "mln.", "zł.", "ok.", "wg.", "nr.", "str.", "s.", "tel."}) {
    // Look-ups use the lowercase word with its dots, "m.in." included; a null pointer means that
    // the word is not listed.
    EXPECT_NE(table.find(word), nullptr) << word;
  }
}

TEST(Abbreviations, ParseReportsTheFaultyLine) {
  struct Row {
    const char *table;
    const char *error;
  } rows[] = {
      {"# comment\n\nnp.\tinner\nnp\tinner\n", "line 4: the abbreviation must end with its dot"},
      {"np.\tsometimes\n", "line 1: the kind must be inner or final"},
      {"np.\n", "line 1: the kind must be inner or final"},
      {"np. inner\r\nnp.  final\r\n", "line 2: the abbreviation is listed twice"},
  };
  for (const Row &row : rows) {
    std::string error;
    sentences::Abbreviations table = sentences::Abbreviations::parse(row.table, &error);
    EXPECT_EQ(error, row.error) << row.table;
    EXPECT_EQ(table.size(), 0u);
  }
}

// A caller's table replaces the built-in one and is not merged with it, so the same text is split
// both ways for comparison.
TEST(Abbreviations, ACallersTableDecides) {
  sentences::Abbreviations own = sentences::Abbreviations::parse("abc.\tinner   # ours\nxyz. final\n");
  ASSERT_EQ(own.size(), 2u);
  const char *text = "To abc. Coś. I xyz. tak. Np. Ola.";
  // As an inner abbreviation "abc." does not end the sentence even before the capital of "Coś",
  // and the final "xyz." does not end it before the lowercase "tak". "Np." is missing from this
  // table, so its dot ends a sentence.
  EXPECT_EQ(shown(sentences::split(text, own)),
            (std::vector<std::string>{"To abc. Coś.|S", "I xyz. tak.|S", "Np.|S", "Ola.|E"}));
  // With the built-in table it is the other way round: "abc." and "xyz." are ordinary words whose
  // dots end sentences, the latter even before a lowercase word, while "Np." joins "Ola".
  EXPECT_EQ(shown(sentences::split(text)),
            (std::vector<std::string>{"To abc.|S", "Coś.|S", "I xyz.|S", "tak.|S", "Np. Ola.|E"}));
}

}  // namespace
