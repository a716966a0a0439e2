// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A Polish text of a given number of words, the same on every run: prose of
// common words with numbers, dates, prices, abbreviations, questions and
// paragraphs, wrapped at about 72 characters as files are.
#ifndef ORVANTA_BENCH_POLISH_TEXT_H
#define ORVANTA_BENCH_POLISH_TEXT_H

#include <cstdint>
#include <string>

namespace bench {

// Builds sentences of 6 to 18 words by drawing from two fixed tables with a small generator seeded
// the same on each call. Words pass through add, which wraps lines, while sentence marks and
// paragraph breaks go straight onto the line. The order of the draws decides the text, so one more
// or one fewer call to next changes what follows it. A count of zero gives a single newline.
inline std::string polish_text(int words) {
  static const char *const vocabulary[] = {
      "dom", "miasto", "rzeka", "ludzie", "pracowali", "wieczorem", "przy", "starym", "moście", "który",
      "prowadził", "do", "centrum", "gdzie", "mieszkali", "nasi", "sąsiedzi", "często", "rozmawiali", "o",
      "pogodzie", "cenach", "książkach", "dzieci", "bawiły", "się", "w", "ogrodzie", "pełnym", "jabłoni",
      "a", "psy", "szczekały", "na", "przechodniów", "żółty", "tramwaj", "jechał", "powoli", "ulicą",
      "zimą", "śnieg", "leżał", "długo", "wiosną", "wszystko", "budziło", "nowego", "życia", "także",
      "szkoła", "była", "blisko", "więc", "uczniowie", "chodzili", "pieszo", "każdego", "ranka", "razem"};
  static const char *const inserts[] = {
      "np. w 2003 r.", "o godz. 10:30", "za 3,50 zł", "m.in. prof. Nowak", "przy ul. Długiej 15",
      "dnia 15.02.2003", "ok. 20% więcej", "tj. w XX w.", "dr Kowalski", "około 1500 osób"};
  constexpr int vocabulary_size = sizeof vocabulary / sizeof vocabulary[0];
  constexpr int inserts_size = sizeof inserts / sizeof inserts[0];
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the high half is used.
    return (state >> 16) % n;
  };
  std::string text, line;
  auto add = [&](const std::string &word) {
    // Lengths are in bytes, so a letter such as ż counts as two. An insert is added whole and
    // never split across lines.
    if (line.size() + word.size() + 1 > 72) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  };
  int written = 0, in_paragraph = 0;
  while (written < words) {
    int length = 6 + static_cast<int>(next(13));
    for (int i = 0; i < length && written < words; ++i, ++written) {
      std::string word = vocabulary[next(vocabulary_size)];
      // Only ASCII letters are raised; żółty starts with a multi-byte letter and stays as it is.
      if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (i > 2 && next(9) == 0) {
        add(inserts[next(inserts_size)]);
        // An insert counts as three words whatever its length, so the total can pass the request
        // by up to three: 199 of 200 becomes 203.
        written += 3;
      }
      if (i + 1 < length && next(7) == 0) word += ',';
      add(word);
    }
    uint32_t mark = next(10);
    line += mark == 0 ? "?" : mark == 1 ? "!" : ".";
    if (++in_paragraph == 6) {
      text += line + "\n\n";
      line.clear();
      in_paragraph = 0;
    }
  }
  return text + line + "\n";
}

}  // namespace bench

#endif
