// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// orvanta-say reading whole texts: files and standard input cut into
// sentences, requests in flight ahead, one SoX for the whole run.
#include <algorithm>
#include <map>

#include <iconv.h>

#include "progress.h"
#include "say_fixture.h"

using namespace saytest;

namespace {

// Stable over runs and platforms, unlike std::hash, so a line gets the same tone and delay in each
// run. The sum wraps modulo 2^32 by unsigned arithmetic.
uint32_t fnv1a(const std::string &s) {
  uint32_t h = 2166136261u;
  // Bytes are taken as unsigned char: a signed char above 0x7F would be sign-extended and flip the
  // upper 24 bits of the hash as well.
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// The reply to a line: silence, a tone whose length and pitch follow from
// the line, silence; so a sentence spoken out of order changes the output.
std::vector<int16_t> reply_for(const std::string &line) {
  // The hash picks one of 4 lengths and one of 7 pitches, 28 tones in all. A hash of 10 gives 1024
  // * 3 = 3072 samples at 300 + 50 * 3 = 450 Hz. Two different lines can still share a tone, so a
  // test that compares sound also compares the lines.
  uint32_t h = fnv1a(line);
  size_t tone = 1024 * (1 + h % 4);
  double hz = 300.0 + 50.0 * (h % 7);
  // The buffer starts as zeros and only the middle is filled, so 2048 samples of silence (128 ms
  // at 16000 Hz) stay on each side for the library to find the edges of the speech.
  std::vector<int16_t> s(2048 + tone + 2048, 0);
  for (size_t i = 0; i < tone; ++i)
    s[2048 + i] = static_cast<int16_t>(10000.0 * std::sin(static_cast<double>(i) * 2.0 * M_PI * hz / 16000.0));
  return s;
}

// Splits at whitespace of any kind and length, so two texts compare equal when they differ only in
// where lines or requests were cut.
std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Polish prose with numbers, abbreviations, quotes, wrapped lines (LF and
// CR LF) and paragraphs.
const char *const prose =
    "Rozdział 3\n\n"
    "Było to 15.02.2003 r. w Krakowie, o godz. 10:30. Prof. Nowak i dr Kowalski,\n"
    "a także inż. Łęcki z ul. Długiej 7 rozmawiali m.in. o cenach: 3,50 zł za kg, tj. o 20% więcej\r\n"
    "niż w XX w. „Czy to dużo?” – pytał J. Kowalski. Nie wiem… ale tak mówili itd.\n"
    "Zobacz www.example.pl/cennik.html albo napisz: biuro@example.pl. Koniec!\n\n";

// Runs the built program against a fake engine: a test sets up the engine and a voice on its port,
// runs the program, then compares its output and messages with the lines the engine recorded.
class ReaderTest : public SayTest {
 protected:
  // A null input and a pointer to an empty string are different cases: the first gives the program
  // no text of the test's own, the second an input that ends at once.
  Result run(const std::vector<std::string> &args, const std::string *input = nullptr, bool terminal = false) {
    RunOptions options;
    options.input = input;
    options.stderr_terminal = terminal;
    return say_with(args, options);
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the program starts. Writing a std::string keeps NUL bytes, and the name stays relative because
  // the program's messages repeat it as given.
  void write_file(const char *name, const std::string &text) {
    std::ofstream(cwd_ / name, std::ios::binary) << text;
  }
};

// One job means one worker, so the engine records the requests in text order and joining them
// gives back the whole text. With more workers the arrival order would not be fixed.
TEST_F(ReaderTest, EveryWordReachesTheEngineOnceInOrder) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  std::string text;
  size_t copies = 0;
  // The text grows by whole copies, so the count gives a lower bound for the requests that holds
  // whatever the length of the prose.
  for (; text.size() < 100000; ++copies) text += prose;
  Result r = run({"-j", "1", "-o", "out.raw"}, &text);  // no words, no -f: standard input
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = engine.lines();
  EXPECT_GE(lines.size(), 5 * copies);  // cut into sentences, not sent whole
  std::string sent;
  for (const std::string &line : lines) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The first line-end byte must be the last byte: this shows that wrapped lines, LF and CR LF
    // alike, were joined before sending, as a line end inside would make two requests of one.
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 1) << line;
    EXPECT_LT(line.size(), 1000u);
    sent += line;
  }
  // Each sentence is sent in its spoken form ("godz." is "godzinie").
  char *spoken = ORVA_spokenForm(text.c_str(), nullptr);
  // The expected text is made by the same two library steps, spoken form and then ISO-8859-2, but
  // on the whole text at once. Both results are malloc'd and freed here.
  ASSERT_NE(spoken, nullptr);
  char *whole = ORVA_toiso2(spoken);
  std::free(spoken);
  ASSERT_NE(whole, nullptr);
  // Compared word by word: a lost, doubled or swapped word fails, while the place of a cut between
  // two words does not matter.
  EXPECT_EQ(words_of(sent), words_of(whole));
  std::free(whole);
}

// Speaks the same text with one worker and with four, and demands identical sound. Synthesis keeps
// finished sentences in a map by number and take() asks for them by number, so a late reply holds
// back the writer instead of changing the order. The delays are 0, 15 or 30 ms, fixed by each
// line's hash.
TEST_F(ReaderTest, RequestsInFlightKeepTheOrder) {
  // Replies come back in a different order than the requests went out.
  FakeEngine engine(reply_for, [](const std::string &line) { return static_cast<int>(fnv1a(line) % 3) * 15; });
  native_voice("ewa", engine.port());
  std::string text = std::string(prose) + prose;
  Result one = run({"-j", "1", "-o", "-", "--type", "raw"}, &text);
  ASSERT_EQ(one.status, 0) << one.err;
  // Copied before the reset, since the second run records into the same engine.
  std::vector<std::string> one_lines = engine.lines();
  EXPECT_EQ(engine.most_at_once(), 1);
  engine.reset();
  Result four = run({"-j", "4", "-o", "-", "--type", "raw"}, &text);
  ASSERT_EQ(four.status, 0) << four.err;
  // Without this the comparison below could pass trivially, with the four workers having run one
  // after another.
  EXPECT_GE(engine.most_at_once(), 2);
  std::vector<std::string> four_lines = engine.lines();
  ASSERT_GT(one.out.size(), 0u);
  // A plain boolean check with the two sizes as message: EXPECT_EQ would print the raw sound on
  // failure.
  EXPECT_TRUE(one.out == four.out) << one.out.size() << " and " << four.out.size() << " bytes";
  // Four workers may reach the engine in any order, so only the set of requests is compared here;
  // the order is already shown by the equal sound.
  std::sort(one_lines.begin(), one_lines.end());
  std::sort(four_lines.begin(), four_lines.end());
  EXPECT_EQ(one_lines, four_lines);
}

// The first request is the first clause of a long first sentence, so the
// first sound comes as soon as a short request is spoken; the rest follows
// whole, and later long sentences are not cut so.
TEST_F(ReaderTest, TheFirstRequestIsTheFirstClause) {
  // The three expected requests are the first clause, the rest of the first sentence, and the
  // second sentence whole, although it has commas too.
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  const std::string first = "Kiedy rano wyszedłem z domu";
  const std::string rest = ", na ulicy leżał śnieg po kolana, a dzieci lepiły bałwana przed szkołą, choć było zimno.";
  const std::string second = "Drugie zdanie też jest długie, ma przecinki, i nie zostaje pocięte wcale tak samo.";
  const std::string text = first + rest + " " + second;
  Result r = run({"-j", "1", "-o", "out.wav"}, &text);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = engine.lines();
  ASSERT_EQ(lines.size(), 3u);
  // The comma belongs to the first request, not to the start of the rest.
  char *head = ORVA_toiso2((first + ",").c_str());
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(lines[0], std::string(head) + "\n");
  std::free(head);
  // The bound counts the line end, so it allows 40 bytes of text. This clause takes 28 in
  // ISO-8859-2, one byte a letter, and 29 with the line end.
  EXPECT_LE(lines[0].size(), 41u);
  char *third = ORVA_toiso2(second.c_str());
  EXPECT_EQ(lines[2], std::string(third) + "\n");
  std::free(third);
}

// Shows which source wins and what is spoken when there is nothing to read: an empty or blank
// input gives the sentence "Test testowy" instead of silence or an error, and a named file is read
// even when standard input is empty.
TEST_F(ReaderTest, TextSources) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  write_file("t.txt", "Ala ma kota. Kot ma Alę.");
  const std::string text = "Ala ma kota. Kot ma Alę.", empty, blanks = " \n\n\t\r\n";
  // The engine gets ISO-8859-2, where the last letter of "Alę" is the single byte EA.
  const std::vector<std::string> two = {"Ala ma kota.\n", "Kot ma Al\xEA.\n"};
  struct Case {
    std::vector<std::string> args;
    const std::string *input;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, &text, two},
      {{"-f", "-"}, &text, two},
      {{"-f", "t.txt"}, nullptr, two},
      {{"--file=t.txt"}, &empty, two},
      {{}, &empty, {"Test testowy\n"}},
      {{"-f", "-"}, &blanks, {"Test testowy\n"}},
      // Words keep their one-sentence road, whatever waits on standard input.
      {{"Raz.", "Dwa."}, &text, {"Raz. Dwa.\n"}},
  };
  for (const Case &c : cases) {
    // Each case must see only its own requests, since the whole list is compared.
    engine.reset();
    std::vector<std::string> args = {"-j", "1", "-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = run(args, c.input);
    // The first case has no arguments, so args[0] may be used only after the check.
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_EQ(r.status, 0) << label << ": " << r.err;
    EXPECT_EQ(engine.lines(), c.lines) << label;
  }
}

// With "-" as output and no type the sound is a WAV; with type raw it is the same samples without
// a header. The test proves this by comparing the two runs.
TEST_F(ReaderTest, StandardOutputHoldsTheSound) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  const std::string text = "Pierwsze zdanie. Drugie zdanie.";
  Result wav = run({"-o", "-"}, &text);
  ASSERT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.err, "");  // SoX's warning about the length it cannot fix is not shown
  // read_wav takes a path, so the captured bytes go through a file.
  write_file("stdout.wav", wav.out);
  WavInfo w;
  ASSERT_TRUE(read_wav(cwd_ / "stdout.wav", w));
  EXPECT_EQ(w.rate, 16000);
  Result raw = run({"-o", "-", "--type", "raw"}, &text);
  ASSERT_EQ(raw.status, 0) << raw.err;
  // An ASSERT and not an EXPECT: the memcmp below reads raw.out.size() bytes from the WAV's
  // samples and would run past them if the sizes differed.
  ASSERT_EQ(raw.out.size(), w.samples.size() * 2);
  EXPECT_EQ(0, std::memcmp(raw.out.data(), w.samples.data(), raw.out.size()));
}

// Like any filter, it ends quietly when the reader of its output goes away.
TEST_F(ReaderTest, AClosedOutputPipeEndsTheRunQuietly) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  std::string text;
  // Enough text that the program still has sound to write long after head has taken its 100 bytes
  // and gone.
  for (int i = 0; i < 200; ++i) text += prose;
  write_file("t.txt", text);
  RunOptions options;
  // The shell is bash because PIPESTATUS, which holds the status of each command of the pipe, is
  // not in plain sh. The argument after the script becomes $0, so the program's path needs no
  // quoting inside it.
  Result r = run_program("/bin/bash", {"-c", "\"$0\" -f t.txt -o - | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}",
                                       SAY_BINARY}, cwd_, home_, options);
  // A shell reports death by a signal as 128 plus its number: 128 + 13 (SIGPIPE) = 141.
  EXPECT_EQ(r.out, "141\n");
  EXPECT_EQ(r.err, "");
}

// Runs one text with three pause factors. The speech is the same in each, so subtracting the run
// with factor 0 leaves the pauses alone.
TEST_F(ReaderTest, PausesBetweenSentencesFollowTheBreakAndTheFactor) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  const std::string text = "Raz. Dwa, trzy. Cztery\n\nPięć.";  // two sentence breaks, one paragraph break
  std::map<std::string, size_t> bytes;
  for (const char *p : {"0", "1", "2"}) {
    Result r = run({"-p", p, "-o", "-", "--type", "raw"}, &text);
    ASSERT_EQ(r.status, 0) << r.err;
    bytes[p] = r.out.size();
  }
  // Two sentence breaks of 0.35 s and a paragraph break of 0.75 s make 1.45 s, or 23200 samples at
  // 16000 Hz, or 46400 bytes at two bytes each. Factor 2 must add exactly twice that, 92800.
  const size_t pauses = static_cast<size_t>((2 * 0.35 + 0.75) * 16000) * 2;
  EXPECT_EQ(bytes["1"] - bytes["0"], pauses);
  EXPECT_EQ(bytes["2"] - bytes["0"], 2 * pauses);
}

// The fake engine fails the request that contains "BLAD". The run must report that sentence and
// exit with 1, yet leave a file that holds what was spoken before it.
TEST_F(ReaderTest, AFailedSentenceStopsTheRunAndKeepsAValidFile) {
  FakeEngine engine(reply_for, nullptr, "BLAD");
  native_voice("ewa", engine.port());
  const std::string good = "Pierwsze zdanie. Drugie zdanie.";
  const std::string text = good + " Trzecie zdanie, BLAD w nim i dalej bardzo wiele slow, ktorych nie widac. Czwarte.";
  Result r = run({"-o", "out.wav"}, &text);
  EXPECT_EQ(r.status, 1);
  // The order of the three lines matters: the library's own message, then the sentence by its
  // number counted from 1 with a shortened quote, then what failure_hint() says was tried.
  std::istringstream err(r.err);
  std::string message, where, hint;
  std::getline(err, message);
  std::getline(err, where);
  std::getline(err, hint);
  EXPECT_EQ(message, std::strerror(ENODATA));
  EXPECT_EQ(where, "orvanta-say: zdanie 3: \"Trzecie zdanie, BLAD w nim i dalej bardzo wiele slow,...\"");
  // This is the short native form of failure_hint(): the engine program is added only for a voice
  // that has respawn set and a program named.
  EXPECT_EQ(hint, "orvanta-say: glos ewa, serwer silnika 127.0.0.1:" + std::to_string(engine.port()));
  WavInfo partial, expected;
  ASSERT_TRUE(read_wav(cwd_ / "out.wav", partial));
  // The reference is a run over the two good sentences alone.
  ASSERT_EQ(run({"-o", "good.wav"}, &good).status, 0);
  ASSERT_TRUE(read_wav(cwd_ / "good.wav", expected));
  // Guards the comparison below, which two empty files would pass.
  EXPECT_GT(expected.samples.size(), 0u);
  // Exact equality means that nothing of the failed sentence, of the one after it, or of a pause
  // before them reached the file.
  EXPECT_EQ(partial.samples, expected.samples);
}

// Keeps three outcomes apart: a bad option exits with 2 and prints its message and the usage text,
// a failure at run time exits with 1 and prints only its message, and help and version exit with 0
// and print to standard output.
TEST_F(ReaderTest, NumbersAndOptions) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  write_file("t.txt", "Tekst.");
  // Every refused value is named with its option before the usage text.
  struct Refused {
    // The table includes values that a careless conversion would let through: 84661 cut to 16 bits
    // is 19125, a valid port, and "1x" starts with a valid number. "-qv" joins two short options,
    // where the second lacks its value.
    std::vector<std::string> args;
    // Only the part after the program's prefix, which the loop adds.
    const char *message;
  } refused[] = {
      {{"-p", "abc"}, "bledny mnoznik pauz 'abc' (dozwolone 0..10)"},
      {{"-p", "1x"}, "bledny mnoznik pauz '1x' (dozwolone 0..10)"},
      {{"-p", ""}, "bledny mnoznik pauz '' (dozwolone 0..10)"},
      {{"-p", "1e999"}, "bledny mnoznik pauz '1e999' (dozwolone 0..10)"},
      {{"-p", "1e308"}, "bledny mnoznik pauz '1e308' (dozwolone 0..10)"},
      {{"-p", "nan"}, "bledny mnoznik pauz 'nan' (dozwolone 0..10)"},
      {{"-p", "-1"}, "bledny mnoznik pauz '-1' (dozwolone 0..10)"},
      {{"-P", "84661"}, "bledny port '84661' (dozwolone 0..65535)"},
      {{"-P", "70000"}, "bledny port '70000' (dozwolone 0..65535)"},
      {{"-P", "-1"}, "bledny port '-1' (dozwolone 0..65535)"},
      {{"-P", "1x"}, "bledny port '1x' (dozwolone 0..65535)"},
      {{"-P", "99999999999999999999"}, "bledny port '99999999999999999999' (dozwolone 0..65535)"},
      {{"-t", "1x"}, "bledne tempo '1x' (dozwolone 0.5..2.0)"},
      {{"-t", "3"}, "bledne tempo '3' (dozwolone 0.5..2.0)"},
      {{"-t", "abc"}, "bledne tempo 'abc' (dozwolone 0.5..2.0)"},
      {{"-t", "1,5,0"}, "bledne tempo '1,5,0' (dozwolone 0.5..2.0)"},
      {{"--tempo", "3"}, "bledne tempo '3' (dozwolone 0.5..2.0)"},
      {{"--tempo=0,2"}, "bledne tempo '0,2' (dozwolone 0.5..2.0)"},
      {{"-j", "0"}, "bledna liczba zdan naraz '0' (dozwolone 1..64)"},
      {{"-j", "65"}, "bledna liczba zdan naraz '65' (dozwolone 1..64)"},
      {{"-j", "2.5"}, "bledna liczba zdan naraz '2.5' (dozwolone 1..64)"},
      {{"-f", "t.txt", "slowo"}, "slowa i plik 't.txt' naraz: tekst albo z pliku, albo ze slow"},
      {{"--bogus"}, "nieznana opcja '--bogus'"},
      {{"--bogus=1"}, "nieznana opcja '--bogus'"},
      {{"-x"}, "nieznana opcja '-x'"},
      {{"--file"}, "opcja '--file' wymaga wartosci"},
      {{"-qv"}, "opcja '-v' wymaga wartosci"},
      {{"-o"}, "opcja '-o' wymaga wartosci"},
  };
  for (const Refused &c : refused) {
    Result r = run(c.args);
    const std::string label = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.status, 2) << label;
    // The first line is the message and what follows it must be the usage text, so the user sees
    // the reason before the long list.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first, std::string("orvanta-say: ") + c.message) << label;
    EXPECT_TRUE(starts_with_usage(r.err.substr(first.size() + 1))) << label << ": " << r.err;
    // A refused command line must not have sent anything to the engine.
    EXPECT_TRUE(engine.lines().empty());
  }
  // The Polish decimal comma is a decimal mark like the full stop.
  for (const char *tempo : {"1,5", "1.5"}) {
    Result r = run({"-t", tempo, "-p", "0,5", "-o", "c.wav", "x"});
    EXPECT_EQ(r.status, 0) << tempo << ": " << r.err;
  }
  engine.reset();
  // Gives each setting by its long name. Port 0 is within the range and must leave the voice's
  // configured port in force: the request below still arrives at the fake engine.
  Result taken = run({"--voice", "ewa", "--host", "127.0.0.1", "--port", "0", "--tempo", "1.25", "--pauses",
                      "0.5", "--jobs", "2", "--output", "o.wav", "--quiet", "--file", "t.txt"});
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(engine.lines(), std::vector<std::string>{"Tekst.\n"});

  // Help that was asked for goes to standard output, while the usage text after a mistake goes to
  // standard error.
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(starts_with_usage(help.out));
  EXPECT_NE(help.out.find("--file"), std::string::npos);
  Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("orvanta-say (Orvanta) ") + ORVA_version() + "\n");

  Result missing = run({"-f", "brak.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, std::string("orvanta-say: nie mozna otworzyc brak.txt: ") + std::strerror(ENOENT) + "\n");
  // A folder is refused before any player starts: no sound file is made.
  Result unreadable = run({"-f", ".", "-o", "out.wav"});
  EXPECT_EQ(unreadable.status, 1);
  // Opening a folder for reading succeeds on Linux and only the read fails with EISDIR, so this is
  // the message of a read error and not of a failed opening.
  EXPECT_EQ(unreadable.err, std::string("orvanta-say: blad odczytu pliku .: ") + std::strerror(EISDIR) + "\n");
  EXPECT_FALSE(fs::exists(cwd_ / "out.wav"));
}

TEST_F(ReaderTest, ListVoicesForScripts) {
  // The names come out with one capital however the sections write them. No port is given and no
  // engine runs, so listing depends on the configuration alone.
  write_conf("[ewa]\nmode = native\nfrequency = 8000\n[JACEK]\nmode = native\nfrequency = 8000\n");
  Result r = run({"--list-voices"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Ewa\nJacek\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ReaderTest, BrokenBytesAndLateNulsDoNotStopTheReading) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  // UTF-8 with one broken byte; a NUL byte long after the start.
  std::string text = "Zdanie \xff pierwsze, zażółć gęślą jaźń. ";
  while (text.size() < 5000) text += "Trzecie zdanie dla wypełnienia tekstu. ";
  // The length is given because the literal holds a NUL, at which a C string would end: 7 bytes
  // before it, the NUL, and 17 after it make 25. The loop above puts it past 5000 bytes, as a NUL
  // near the start would have the input refused.
  text += std::string("Drugie \0 zdanie. Trzecie.", 25);
  Result r = run({"-j", "1", "-o", "out.wav"}, &text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = engine.lines();
  // Must stop the test on failure, as the lines below index from both ends of the list.
  ASSERT_GE(lines.size(), 4u);
  // The first request is the sentence's first clause; the sentence goes on
  // in the second.
  EXPECT_EQ(words_of(lines[0]).back(), "g\xEA\xB6l\xB1");
  // The two requests together make up the first sentence, so the broken byte neither ended the
  // text nor changed how the rest was decoded.
  EXPECT_EQ(words_of(lines[1]).back(), "ja\xBC\xF1.");
  // The NUL separates words like a blank and does not end the sentence.
  EXPECT_EQ(words_of(lines[lines.size() - 2]), (std::vector<std::string>{"Drugie", "zdanie."}));
  EXPECT_EQ(lines.back(), "Trzecie.\n");
}

// A real fortune (Debian's fortunes-pl) in each encoding a Polish text comes
// in: every encoding gives the engine what UTF-8 gives it.
const std::string fortune =
    "Do serwisu przyszedł rzeźnik oddać komputer do naprawy. Komputer był\n"
    "niesamowicie zakrwawiony. Jak się okazało, rzeźnik urządzone miał\n"
    "następująco swoje stanowisko pracy: po prawej kasa, po lewej pieniek do\n"
    "rąbania, a po środku komputer. \"Śliczne!\" Źle.\n";

// Turns UTF-8 into the bytes of another encoding to make test input. The buffer of four bytes per
// input byte plus 16 leaves room for a byte-order mark: "Ala" in UTF-16 takes 8 of its 28 bytes.
std::string recode(const std::string &text, const char *to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  // A copy of the text, because iconv wants a pointer to non-const input.
  std::string in = text, out(text.size() * 4 + 16, '\0');
  char *ip = in.data(), *op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by the bytes it writes, so the difference is the length of the result.
  out.resize(out.size() - ol);
  return out;
}

// The UTF-8 run gives the reference, and each other encoding must lead to the same requests byte
// for byte. A note appears only when the program had to guess: a byte-order mark or a given
// encoding keeps it quiet.
TEST_F(ReaderTest, EncodingsOfTheText) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  write_file("utf8.txt", fortune);
  ASSERT_EQ(run({"-j", "1", "-o", "out.wav", "-f", "utf8.txt"}).status, 0);
  // Taken from the first run and kept, because the engine is reset for each case.
  const std::vector<std::string> expected = engine.lines();
  // Five sentences, the first sent as its first clause and the rest.
  ASSERT_EQ(expected.size(), 6u);
  // Index 3 is the third sentence, since the first one takes requests 0 and 1. The literal is
  // split after the escape because the following d is a hex digit and would be read as part of it.
  EXPECT_NE(expected[3].find("urz\xB1" "dzone"), std::string::npos);  // the ISO-8859-2 the engine takes
  EXPECT_NE(expected[3].find("nast\xEApuj\xB1" "co"), std::string::npos);
  const std::string note = "orvanta-say: tekst pliku t.txt nie jest w UTF-8; czytam go jako ";
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"windows-1250", recode(fortune, "WINDOWS-1250"), {}, note + "Windows-1250\n"},
      {"iso-8859-2", recode(fortune, "ISO-8859-2"), {}, note + "ISO-8859-2\n"},
      {"a byte-order mark", "\xEF\xBB\xBF" + fortune, {}, ""},
      {"given", recode(fortune, "ISO-8859-2"), {"--encoding", "ISO-8859-2"}, ""},
      {"given, against the guess", recode(fortune, "CP1250"), {"--encoding=cp1250"}, ""},
      {"given utf-16", recode(fortune, "UTF-16"), {"--encoding", "UTF-16"}, ""},
  };
  for (const Case &c : cases) {
    engine.reset();
    write_file("t.txt", c.bytes);
    std::vector<std::string> args = {"-j", "1", "-o", "out.wav", "-f", "t.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // An exact match also shows that the note is printed once, not for each piece of input read.
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(engine.lines(), expected) << c.name;
  }
  // Standard input is read the same way.
  engine.reset();
  std::string cp = recode(fortune, "CP1250");
  Result piped = run({"-j", "1", "-o", "out.wav"}, &cp);
  // The name of the source is put into the message in the genitive, so standard input needs its
  // own wording here.
  EXPECT_EQ(piped.err, "orvanta-say: tekst standardowego wejscia nie jest w UTF-8; czytam go jako Windows-1250\n");
  EXPECT_EQ(engine.lines(), expected);
}

// The refusal must come before anything is started: no sound file, no request. Script::examine()
// exists for this, as it waits for the check of the first text and reports a refusal.
TEST_F(ReaderTest, WhatIsNoTextIsRefused) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  std::ifstream self(SAY_BINARY, std::ios::binary);
  std::string binary((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  // Cuts a larger program to 200000 bytes and fills a smaller one up with NULs, so the input is
  // not text in either case.
  binary.resize(200000);
  // Readable words stand between the control bytes to show that they are not spoken either: 600
  // control bytes come before the 13 bytes of text.
  const std::string controls = std::string(600, '\x01') + "Ala ma kota. " + std::string(600, '\x02');
  const std::string refusal = " nie jest tekstem (bajty zerowe lub sterujace); kodowanie tekstu podaje opcja --encoding\n";
  struct Case {
    const char *name;
    std::vector<std::string> args;
    const std::string *input;
    std::string err;
  } cases[] = {
      {"a program", {"-f", "bin"}, nullptr, "orvanta-say: zawartosc pliku bin" + refusal},
      {"a program on standard input", {}, &binary, "orvanta-say: zawartosc standardowego wejscia" + refusal},
      {"control bytes", {"-f", "ctl"}, nullptr, "orvanta-say: zawartosc pliku ctl" + refusal},
      {"an unknown encoding", {"-f", "ctl", "--encoding", "KLINGON-8"}, nullptr,
       "orvanta-say: nieznane kodowanie: KLINGON-8\n"},
  };
  write_file("bin", binary);
  write_file("ctl", controls);
  for (const Case &c : cases) {
    std::vector<std::string> args = {"-o", "out.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = run(args, c.input);
    // An unknown encoding is also a failure with status 1, not a usage error with status 2.
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_FALSE(fs::exists(cwd_ / "out.wav")) << c.name << ": a player was started";
    EXPECT_TRUE(engine.lines().empty()) << c.name;
  }
}

// Follows the joining of hyphenated words through the whole program, up to the bytes the engine
// gets. A hyphen right after a letter disappears with the line end and the indent; a dash after a
// blank stays, and the line end becomes a blank.
TEST_F(ReaderTest, HyphenatedWordsAreWholeAgain) {
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  struct Case {
    const char *text;
    const char *line;  // as the engine gets it
  } cases[] = {
      {"Trzeba to zmie-\nni\u0107 od razu.", "Trzeba to zmieni\xE6 od razu.\n"},
      {"Trzeba to zmie\u00AD  \r\n   ni\u0107.", "Trzeba to zmieni\xE6.\n"},
      // groff's rendering: U+2010, the next line indented with tabs and blanks by col -b
      {"       grep szuka wzorc\u00F3w w ka\u017Cdym pli\u2010\n\t       ku.",
       "grep szuka wzorc\xF3w w ka\xBF" "dym pliku.\n"},
      {"Mamy e-\nmail.", "Mamy email.\n"},
      {"Raz -\ndwa.", "Raz - dwa.\n"},
  };
  for (const auto &c : cases) {
    engine.reset();
    write_file("t.txt", c.text);
    Result r = run({"-j", "1", "-o", "out.wav", "-f", "t.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole list is compared, so the joined line break must not have split the sentence into
    // two requests either.
    EXPECT_EQ(engine.lines(), std::vector<std::string>{c.line}) << c.text;
  }
}

// Before the text's end is read its length is unknown: the line says what
// is done, with no per cent and no time left.
TEST(ProgressLine, ShowsWhatIsDoneAndAPerCentOnlyOfAKnownTotal) {
  // The arguments are the sentences done, the total, whether the total is final, the seconds of
  // speech and the seconds left. Without a final total the time left is not shown.
  EXPECT_EQ(say::Progress::line(5, 0, false, 12.34, 3.0), "zdania 5, 12.3 s mowy");
  // A total of 7 that is not yet final is ignored just like 0: a per cent of it would fall back as
  // more text is read.
  EXPECT_EQ(say::Progress::line(5, 7, false, 12.34, 3.0), "zdania 5, 12.3 s mowy");
  EXPECT_EQ(say::Progress::line(5, 10, true, 12.34, 3.0), "zdania 5 z 10 (50%), 12.3 s mowy, zostalo ok. 3 s");
}

// The delay of 120 ms a reply makes eight sentences with one job last about a second, long enough
// for the line to be drawn while the run is going on.
TEST_F(ReaderTest, ProgressLineOnATerminalOnly) {
  FakeEngine engine(reply_for, [](const std::string &) { return 120; });
  native_voice("ewa", engine.port());
  const std::string text = "Jeden. Dwa. Trzy. Cztery. Pięć. Sześć. Siedem. Osiem.";
  Result shown = run({"-j", "1", "-o", "out.wav"}, &text, true);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.err.find("\rzdania "), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" z 8 ("), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find(" s mowy, zostalo ok. "), std::string::npos) << shown.err;
  ASSERT_GE(shown.err.size(), 4u);
  // The carriage return goes to the start of the line and the escape sequence erases to its end,
  // so the shell's prompt comes back on an empty line.
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");  // cleared at the end

  // Quiet mode and the lack of a terminal are tried apart, since each alone must suppress the
  // line.
  Result quiet = run({"-j", "1", "--quiet", "-o", "out.wav"}, &text, true);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  Result piped = run({"-j", "1", "-o", "out.wav"}, &text);
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

// Sentences as a reader says them: dialogue tags and quoted exclamations go
// on, headings, options and list items stand alone.
TEST_F(ReaderTest, DialogueHeadingsAndListItems) {
  // Checks the cutting on short texts where punctuation misleads: a question mark before a
  // dialogue tag or an exclamation in quotes does not end the sentence, while a heading without a
  // full stop does stand alone and "1." stays with its list item.
  FakeEngine engine(reply_for);
  native_voice("ewa", engine.port());
  struct Case {
    const char *text;
    std::vector<std::string> lines;  // as the engine gets them
  } cases[] = {
      {"- A u was w domu? - pyta pani Jasia. - Dobrze!", {"- A u was w domu? - pyta pani Jasia.\n", "- Dobrze!\n"}},
      {"Krzykn\u0105\u0142 \u201Euwaga!\u201D i uciek\u0142. Wr\u00F3ci\u0142.",
       {"Krzykn\xB1\xB3 \"uwaga!\" i uciek\xB3.\n", "Wr\xF3" "ci\xB3.\n"}},
      {"OPIS\n       grep szuka wzorca.\n", {"OPIS\n", "grep szuka wzorca.\n"}},
      {"Lista:\n1. Pierwszy punkt\n2. Drugi punkt\n", {"Lista:\n", "1. Pierwszy punkt\n", "2. Drugi punkt\n"}},
      {"Prawo Murphy'ego\nJe\u015Bli co\u015B mo\u017Ce si\u0119 nie uda\u0107, to si\u0119 nie uda.",
       {"Prawo Murphy'ego\n", "Je\xB6li co\xB6 mo\xBF" "e si\xEA nie uda\xE6, to si\xEA nie uda.\n"}},
  };
  for (const auto &c : cases) {
    engine.reset();
    write_file("t.txt", c.text);
    Result r = run({"-j", "1", "-o", "out.wav", "-f", "t.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(engine.lines(), c.lines) << c.text;
  }
}

#ifdef ESPEAK_ENGINE
// The same fixture with a real engine in place of the fake one, for what depends on real speech:
// how long it lasts and how much memory a long run takes.
class ReaderEngineTest : public ReaderTest {
 protected:
  // The engine is a member, so it already exists and has its port when SetUp writes the
  // configuration.
  void SetUp() override {
    ReaderTest::SetUp();
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(engine_.port()) +
               "\nsilmpx = 1.0\n");
  }
  RealEngine engine_;
};

// The program's peak resident memory (VmHWM) in kB, or 0.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// An endless text on standard input (yes-like): the reader holds only what
// it has read ahead and a bounded amount of speech, so its peak memory stays
// flat and small while it speaks for seconds; then it is ended by a signal.
// Short sentences, and sentences as long as the splitter allows that are
// read as several times more speech per byte (addresses and numbers, as in
// a traceroute's output): counted in sentences, those held 80 MB and more.
TEST_F(ReaderEngineTest, AnEndlessPipeKeepsMemoryFlat) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "under AddressSanitizer the peak is its quarantine of freed blocks, not the program's memory";
#endif
  std::string numbers;
  while (numbers.size() < 1000) numbers += "pakiet z 160.81.48.38 do 194.204.175.44 wrocil po 196,472 ms i 324,407 ms, ";
  for (const std::string &unit : {std::string("Zdanie testowe numer jeden. "), numbers + "koniec. "}) {
    SCOPED_TRACE(unit.substr(0, 30));
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      close(in[1]);
      close(out[0]);
      setenv("HOME", home_.c_str(), 1);
      execl(SAY_BINARY, SAY_BINARY, "-q", "-o", "-", "--type", "raw", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      signal(SIGPIPE, SIG_IGN);
      std::string block;
      while (block.size() < 56000) block += unit;
      while (!stop && write(in[1], block.data(), block.size()) > 0) {
      }
      close(in[1]);
    });
    std::atomic<size_t> bytes{0};
    std::thread drain([&] {
      char buf[65536];
      ssize_t n;
      while ((n = read(out[0], buf, sizeof buf)) > 0) bytes += static_cast<size_t>(n);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    long early = peak_kb(pid);
    size_t early_bytes = bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    long late = peak_kb(pid);
    size_t late_bytes = bytes;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    stop = true;
    feeder.join();
    drain.join();
    close(out[0]);
    // It spoke all the while: seconds of sound between the two readings.
    EXPECT_GT(late_bytes - early_bytes, 22050u * 2 * 2);
    EXPECT_GT(early, 0);
    EXPECT_LT(late, 32 * 1024) << "peak " << late << " kB";
    EXPECT_LT(late - early, 4 * 1024) << "from " << early << " kB to " << late << " kB";
  }
}

TEST_F(ReaderEngineTest, AFileBecomesOneSoundFile) {
  write_file("t.txt", prose);
  Result r = run({"-f", "t.txt", "-o", "out.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  WavInfo w;
  ASSERT_TRUE(read_wav(cwd_ / "out.wav", w));
  // The rate of the file is the one configured for the voice in SetUp, not the 16000 Hz of the
  // fake engine's tests.
  EXPECT_EQ(w.rate, 22050);
  // Some 60 words: far more than the first line's few seconds.
  EXPECT_GT(static_cast<double>(w.samples.size()) / w.rate, 15.0);
}
#endif

}  // namespace
