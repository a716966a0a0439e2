// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module's pieces on their own: markup, frames, names, settings, tempo.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sndfile.h>

#include "frames.h"
#include "icons.h"
#include "module_conf.h"
#include "names.h"
#include "plan.h"
#include "prosody.h"
#include "settings.h"
#include "ssml.h"
#include "worker.h"

namespace {

using namespace orvanta::sd;

// Flattens parsed segments into one line, such as T:raz|B:500|T:dwa, so a whole parse compares as
// a single string. Each segment adds at least its letter and colon, so a non-empty result reliably
// means a separator is due, and no segments give an empty string.
std::string show(const std::vector<Segment> &segments) {
  std::string out;
  for (const Segment &s : segments) {
    if (!out.empty()) out += "|";
    switch (s.kind) {
      case Segment::Text: out += "T:" + s.text; break;
      case Segment::Mark: out += "M:" + s.text; break;
      case Segment::Break: out += "B:" + std::to_string(s.ms); break;
    }
  }
  return out;
}

TEST(Markup, TagsStrippedEntitiesDecodedMarksAndBreaksKept) {
  struct Case {
    const char *markup, *expected;
  };
  // The rows also fix the fallbacks. An unknown or malformed entity stays as typed, and so does a
  // numeric one too large for a character. Text inside CDATA is not decoded, and it joins the text
  // around it in one segment. Opening and closing p or s each add a blank line, hence the four
  // line feeds between Jeden and Dwa. A break with no usable time lasts 400 ms, and a mark without
  // a name still yields a mark.
  const Case cases[] = {
      {"<speak>Dzień dobry.</speak>", "T:Dzień dobry."},
      {"<speak>Ala <mark name=\"m1\"/>ma kota.<mark name='__spd_0'/></speak>", "T:Ala |M:m1|T:ma kota.|M:__spd_0"},
      {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "T:a & b <c> \"d\" 'e'"},
      {"&#322;&#x105;&#X17C;", "T:łąż"},
      {"&nbsp; &bogus; &#xZZ; & alone", "T:&nbsp; &bogus; &#xZZ; & alone"},
      {"raz<break time=\"500ms\"/>dwa<break time='1.5s'/>trzy", "T:raz|B:500|T:dwa|B:1500|T:trzy"},
      {"<break strength=\"strong\"/><break/><break time=\"bad\"/>", "B:700|B:400|B:400"},
      {"<break time=\"99999s\"/>", "B:10000"},
      {"<speak><p>Jeden</p><s>Dwa</s></speak>", "T:\n\nJeden\n\n\n\nDwa\n\n"},
      {"<?xml version=\"1.0\"?><!-- uwaga <mark name=\"x\"/> --><speak>tekst</speak>", "T:tekst"},
      {"<emphasis level=\"strong\">ważne</emphasis> słowo", "T:ważne słowo"},
      {"2 < 3 i nic więcej", "T:2 < 3 i nic więcej"},
      {"<mark name=\"a&amp;b\"/><mark/>", "M:a&b|M:"},
      {"<speak></speak>", ""},
      {"<mark foo=\"x name='zla'\" name=\"dobra\"/>", "M:dobra"},
      {"<mark name=x/><mark\tname = 'y' />", "M:x|M:y"},
      {"<speak>a<![CDATA[ <b> &amp; ]]>c</speak>", "T:a <b> &amp; c"},
      {"<![CDATA[bez końca", "T:bez końca"},
      {"&&&&amp;&#1234567890123;", "T:&&&&&#1234567890123;"},
  };
  for (const Case &c : cases) EXPECT_EQ(show(parse_ssml(c.markup)), c.expected) << c.markup;
}

TEST(Markup, AMegabyteOfAmpersandsStaysText) {
  // 1,048,576 ampersands, each of which could begin an entity. A search for the closing semicolon
  // that ran on without limit from each one would make the work grow with the square of the
  // length.
  std::string many(1 << 20, '&');
  std::vector<Segment> s = parse_ssml(many + "&lt;");
  // One segment is required before s[0] is read. The last ampersand must still pair with "lt;" and
  // decode, while the million before it stay literal.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].text, many + "<");
}

TEST(Markup, BreakTimes) {
  struct Case {
    const char *value;
    int ms;
  };
  // A bare number counts as milliseconds, blanks around the number and the unit are tolerated, and
  // fractions work with seconds. A refused value gives -1, which stays distinct from any real
  // duration, while one that is too long is cut to 10000 rather than refused.
  const Case cases[] = {{"250ms", 250}, {"2s", 2000}, {"0.25s", 250}, {"40", 40}, {" 3 s ", 3000},
                        {"-1s", -1},    {"1min", -1}, {"", -1},       {"s", -1},  {"20000ms", 10000}};
  for (const Case &c : cases) EXPECT_EQ(parse_break_time(c.value), c.ms) << c.value;
}

TEST(Frames, HeaderThenEscapedLittleEndianSamples) {
  // 0x0A0A and 0x7D7D need escaping in both bytes; 0x0B20 in neither.
  const int16_t samples[] = {0x0A0A, 0x7D7D, 0x0B20, -1};
  // Samples travel low byte first, so 0x0B20 becomes 20 0B. A byte that needs escaping becomes
  // 0x7D followed by the byte XOR 0x20: 0x0A turns into 7D 2A, and 0x7D into 7D 5D.
  std::string f = audio_frame(samples, 16000);
  const std::string head =
      "705-bits=16\n705-num_channels=1\n705-sample_rate=16000\n705-num_samples=4\n705-big_endian=0\n705-AUDIO";
  ASSERT_EQ(f.compare(0, head.size(), head), 0) << f;
  std::string data = f.substr(head.size());
  const std::string tail = "\n705 AUDIO\n";
  // Must hold before the tail is cut off below. The closing line starts with its own line feed,
  // which is therefore not part of the data.
  ASSERT_EQ(data.substr(data.size() - tail.size()), tail);
  data = data.substr(0, data.size() - tail.size());
  // The length is passed explicitly because the data opens with a zero byte, at which a plain C
  // string would end. The 13 bytes are that zero, four for each of the two escaped samples and two
  // for each of the others.
  const std::string expected("\0"
                             "\x7D\x2A\x7D\x2A"
                             "\x7D\x5D\x7D\x5D"
                             "\x20\x0B"
                             "\xFF\xFF",
                             13);
  EXPECT_EQ(data, expected);
  // The leading zero byte belongs to the header line, not to the samples, so it is skipped before
  // unescaping. Four samples come back as 8 bytes.
  EXPECT_EQ(unescape_audio(data.substr(1)), std::string("\x0A\x0A\x7D\x7D\x20\x0B\xFF\xFF", 8));
}

TEST(Frames, NoRawLineFeedOrEscapeByteInAnyFrame) {
  std::vector<int16_t> all;
  // Steps of 7 keep the list at 9363 samples and still reach every value of both bytes: 7 is odd,
  // so the low byte cycles through all 256 values, and it is smaller than 256, so no high byte is
  // skipped.
  for (int v = -32768; v <= 32767; v += 7) all.push_back(static_cast<int16_t>(v));
  std::string f = audio_frame(all, 22050);
  // 10 is the nine characters of 705-AUDIO plus the zero byte after them, and 11 is the length of
  // the closing line with its two line feeds. Both must change if the framing does.
  size_t start = f.find("705-AUDIO") + 10, end = f.size() - 11;
  std::string data = f.substr(start, end - start);
  // The protocol is read line by line, so a raw line feed among the samples would end the data
  // line early.
  EXPECT_EQ(data.find('\n'), std::string::npos);
  std::string raw = unescape_audio(data);
  ASSERT_EQ(raw.size(), all.size() * 2);
  EXPECT_EQ(std::memcmp(raw.data(), all.data(), raw.size()), 0);  // little-endian machine
}

TEST(Names, CharactersKeysAndIcons) {
  struct Case {
    std::string got, expected;
  };
  // The rows show what happens to input without a name: an unknown character comes back unchanged,
  // as does a key with an unknown underscore part, while hyphens in an unknown key become spaces.
  // Several characters passed as one are spelt out. With "all", a comma or full stop is named and
  // also kept, so the sentence keeps its shape, whereas a sign like % is replaced by its name.
  // With "some", the comma and full stop are left alone.
  const Case cases[] = {
      {speak_character("a", false), "a"},
      {speak_character("ż", false), "żet"},
      {speak_character("Ź", false), "ziet"},
      {speak_character("Ź", true), "wielkie ziet"},
      {speak_character("B", true), "wielkie be"},
      {speak_character("7", true), "siedem"},
      {speak_character("space", false), "spacja"},
      {speak_character(" ", false), "spacja"},
      {speak_character("ab", false), "a be"},
      {speak_character("→", false), "→"},
      {speak_key("a"), "a"},
      {speak_key("space"), "spacja"},
      {speak_key("f12"), "ef dwanaście"},
      {speak_key("kp-5"), "numeryczne pięć"},
      {speak_key("shift_ł"), "szift eł"},
      {speak_key("control_alt_delete"), "kontrol alt dilit"},
      {speak_key("shift_underscore"), "szift podkreślnik"},
      {speak_key("_"), "podkreślnik"},
      {speak_key("some_thing"), "some_thing"},
      {speak_key("brand-new"), "brand new"},
      {speak_icon("message-new_mail"), "message new mail"},
      {spell_text("Ala ma", true), "wielkie a, el, a, em, a"},
      {spell_text("ćma", false), "cie, em, a"},
      {speak_punctuation("Tak, 50% (mniej).", "none"), "Tak, 50% (mniej)."},
      {speak_punctuation("Tak, 50% (mniej).", "some"), "Tak, 50 procent nawias otwierający mniej nawias zamykający ."},
      {speak_punctuation("Tak, 50% (mniej).", "all"),
       "Tak przecinek, 50 procent nawias otwierający mniej nawias zamykający kropka."},
      {speak_punctuation("Żółć — a@b.pl?", "all"), "Żółć pauza a małpa b kropka.pl pytajnik?"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Names, EveryTableRowIsUsable) {
  // The braces form an initializer list, so the three functions must return the same type.
  for (auto table : {character_names(), key_names(), capital_letters()}) {
    for (const NameRow &r : table) {
      EXPECT_FALSE(r.key.empty());
      EXPECT_FALSE(r.name.empty()) << r.key;
    }
  }
  // A character without a name is returned as it came, so getting the key back would mean that a
  // capital has no spoken form.
  for (const NameRow &r : capital_letters()) EXPECT_NE(speak_character(r.key, false), r.key);
}

TEST(Settings, SetLinesIncludingNull) {
  Settings s;
  struct Case {
    const char *key, *value;
    bool ok;
  };
  // An out-of-range number is accepted and clamped, but a value that is not a number is refused,
  // as is an unknown key.
  const Case cases[] = {
      {"rate", "50", true},          {"pitch", "-300", true},  {"volume", "abc", false},
      {"synthesis_voice", "jan", true}, {"voice", "FEMALE1", true}, {"spelling_mode", "on", true},
      {"cap_let_recogn", "spell", true}, {"punctuation_mode", "all", true}, {"unknown", "1", false},
  };
  // All rows act on the same Settings object, so the checks below see their combined effect.
  for (const Case &c : cases) EXPECT_EQ(apply_setting(s, c.key, c.value), c.ok) << c.key;
  EXPECT_EQ(s.rate, 50);
  EXPECT_EQ(s.pitch, -100) << "clamped";
  EXPECT_EQ(s.volume, 0) << "a bad value changes nothing";
  EXPECT_TRUE(s.spelling());
  EXPECT_TRUE(s.announce_capitals());
  // The word NULL is accepted as a value and puts a setting back to its default: 0 for a number,
  // empty for a voice and off for the two modes. It must not be stored as a voice called NULL.
  for (const char *key : {"rate", "synthesis_voice", "voice", "spelling_mode", "cap_let_recogn"})
    EXPECT_TRUE(apply_setting(s, key, "NULL")) << key;
  EXPECT_EQ(s.rate, 0);
  EXPECT_EQ(s.synthesis_voice, "");
  EXPECT_EQ(s.voice_type, "");
  EXPECT_FALSE(s.spelling());
  EXPECT_FALSE(s.announce_capitals());
}

TEST(Settings, VoiceChoice) {
  const std::vector<Voice> voices = {{"Ewa", "female"}, {"jan", "male"}, {"Ola", "female"}, {"most", "none"}};
  struct Case {
    const char *synthesis_voice, *type, *default_voice, *expected;
  };
  // A known voice name wins over the type and ignores case, so JAN beats female1. Otherwise the
  // type gives only a sex: the default voice stays if it already fits, else the first fitting
  // voice in the list is taken. That is why female2 with jan as the default gives Ewa, not the
  // second woman, Ola. An unknown name or type falls back to the default.
  const Case cases[] = {
      {"", "", "Ola", "Ola"},          {"JAN", "female1", "Ola", "jan"},  {"nobody", "", "Ola", "Ola"},
      {"", "female1", "Ola", "Ola"},   {"", "female2", "jan", "Ewa"},     {"", "MALE1", "Ola", "jan"},
      {"", "child_male", "Ewa", "jan"}, {"", "male3", "most", "jan"},     {"", "unknown", "Ewa", "Ewa"},
  };
  for (const Case &c : cases) {
    Settings s;
    s.synthesis_voice = c.synthesis_voice;
    s.voice_type = c.type;
    EXPECT_EQ(choose_voice(voices, s, c.default_voice), c.expected) << c.synthesis_voice << "/" << c.type;
  }
  Settings none;
  none.voice_type = "male1";
  EXPECT_EQ(choose_voice({{"Ewa", "female"}}, none, "Ewa"), "Ewa") << "no voice of that sex: the default";
}

TEST(ModuleConfiguration, KeysValuesAndBadLines) {
  std::string warning;
  ModuleConf c = parse_module_conf(
      "# comment\n\nOrvantaDefaultVoice \"Ewa Dwa\"\nDebug 0\norvantaenginetimeout   500\nOrvantaEngineTimeout x1\n"
      "OrvantaSoundIconFolder \"/opt/ikony\"\n",
      &warning);
  // The quotes are removed and the space inside them survives.
  EXPECT_EQ(c.default_voice, "Ewa Dwa");
  EXPECT_EQ(c.icon_folder, "/opt/ikony");
  // The key in lower case still matches, and its 500 is raised to 1000. The later line with x1
  // cannot be read and leaves that value standing.
  EXPECT_EQ(c.engine_timeout_ms, 1000) << "raised to the least";
  // Comment and blank lines count too, so the number matches what an editor shows for the bad x1
  // line.
  EXPECT_NE(warning.find("wiersz 6"), std::string::npos) << warning;
  // A file that cannot be read is no error for the caller: the result holds the defaults checked
  // below.
  ModuleConf missing = read_module_conf("/nonexistent/orvanta.conf", &warning);
  EXPECT_EQ(missing.default_voice, "");
  EXPECT_EQ(missing.engine_timeout_ms, 20000);
  EXPECT_EQ(missing.icon_folder, "/usr/share/sounds/sound-icons/");
}

// Joins the sentence steps with single spaces and skips the other kinds, so a plan can be compared
// with the text it came from to find lost, repeated or reordered words.
std::string words_of(const std::vector<Step> &steps) {
  std::string out;
  for (const Step &s : steps) {
    if (s.kind != Step::Sentence) continue;
    if (!out.empty()) out += ' ';
    out += s.text;
  }
  return out;
}

TEST(Plan, FirstClauseAloneThenSentencesWithTheirPauses) {
  const std::string first = "Kiedy wracaliśmy wczoraj z długiego spaceru, zobaczyliśmy na polanie stado saren.";
  const std::string second = "Drugie zdanie, też z przecinkiem, ale już całe i dość długie, naprawdę.";
  std::vector<Step> steps = build_plan(MessageKind::Speak, "<speak>" + first + "\n" + second + "</speak>", Settings{});
  // The three steps are the first sentence up to its comma, the rest of that sentence, and the
  // whole second sentence.
  ASSERT_EQ(steps.size(), 3u);
  // The limit is in bytes, not letters: the clause up to the comma has 44 characters but takes 46
  // bytes, since ś and ł need two each in UTF-8.
  EXPECT_LE(steps[0].text.size(), 64u);
  EXPECT_EQ(steps[0].text.back(), ',') << steps[0].text;
  EXPECT_EQ(steps[0].ms, 60) << "a cut is no sentence end";
  EXPECT_EQ(steps[1].ms, 250);
  EXPECT_EQ(steps[2].text, second) << "only the first sentence is cut short";
  EXPECT_EQ(steps[2].ms, 0) << "nothing after the last";
  EXPECT_EQ(words_of(steps), first + " " + second) << "every word once, in order, on one line";
}

TEST(Plan, MarksBreaksAndTheKindsOfMessage) {
  Settings spelling, capitals_spelt, capitals_icon;
  spelling.spelling_mode = "on";
  spelling.cap_let_recogn = "spell";
  capitals_spelt.cap_let_recogn = "spell";
  capitals_icon.cap_let_recogn = "icon";
  struct Case {
    MessageKind kind;
    const char *data;
    // A reference, so each Settings object named in the table has to be declared before it and
    // outlive it.
    const Settings &settings;
    const char *expected;
  };
  const Settings plain;
  // A mark inside a sentence is written @name=share, the part of the sentence's letters spoken
  // before it. "Ala ma kota, 2 psy." counts 3+2+4+1+3 = 13, so the marks fall at 0, 3/13 = 0.23,
  // 5/13 = 0.38 and 9/13 = 0.69. When spelling, the spoken words count instead: "wielkie a, be"
  // has 10 of 19 letters, giving 0.53. A mark after the last sentence becomes a step of its own
  // and, unlike a break, does not give that sentence a pause.
  const Case cases[] = {
      {MessageKind::Speak, "<speak>Raz. <mark name=\"m\"/>Dwa.<break time=\"300ms\"/><mark name=\"k\"/></speak>", plain,
       "S:Raz.:250|S:Dwa.:250@m=0.00|B:300|M:k"},
      {MessageKind::Speak, "<speak>Raz.<mark name=\"k\"/></speak>", plain, "S:Raz.:0|M:k"},
      // Orca's marks: one before every word, all inside one request.
      {MessageKind::Speak,
       "<speak><mark name=\"0:3\"/>Ala <mark name=\"4:6\"/>ma <mark name=\"7:11\"/>kota, <mark name=\"13:14\"/>"
       "2 psy.</speak>",
       plain, "S:Ala ma kota, 2 psy.:0@0:3=0.00@4:6=0.23@7:11=0.38@13:14=0.69"},
      {MessageKind::Speak, "<speak>Raz <mark name=\"w\"/>dwa.<mark name=\"x\"/> Trzy.</speak>", plain,
       "S:Raz dwa.:250@w=0.50|S:Trzy.:0@x=0.00"},
      {MessageKind::Speak, "<speak>Ab<mark name=\"c\"/>C</speak>", spelling, "S:wielkie a, be, wielkie ce:0@c=0.53"},
      {MessageKind::Speak, "<speak>Ab</speak>", spelling, "S:wielkie a, be:0"},
      {MessageKind::Speak, "<speak> \n </speak>", plain, ""},
      {MessageKind::Char, "ż", plain, "S:żet:0"},
      {MessageKind::Char, "A", plain, "S:a:0"},
      {MessageKind::Char, "Ł", capitals_spelt, "S:wielkie eł:0"},
      {MessageKind::Char, "Ł", capitals_icon, "I:capital(wielkie)|S:eł:0"},
      {MessageKind::Char, "ł", capitals_icon, "S:eł:0"},
      {MessageKind::Key, "control_c", plain, "S:kontrol ce:0"},
      {MessageKind::SoundIcon, "window-close", plain, "I:window-close(window close)"},
  };
  for (const Case &c : cases) {
    std::string got;
    for (const Step &s : build_plan(c.kind, c.data, c.settings)) {
      if (!got.empty()) got += "|";
      if (s.kind == Step::Sentence) got += "S:" + s.text + ":" + std::to_string(s.ms);
      // Marks are written right after the sentence that carries them, so a mark attached to a
      // sentence looks different from a separate M: step.
      for (const MarkAt &m : s.marks) {
        char share[16];
        std::snprintf(share, sizeof share, "%.2f", m.at);
        got += "@" + m.name + "=" + share;
      }
      if (s.kind == Step::Mark) got += "M:" + s.text;
      if (s.kind == Step::Icon) got += "I:" + s.text + "(" + s.spoken + ")";
      if (s.kind == Step::Break) got += "B:" + std::to_string(s.ms);
    }
    EXPECT_EQ(got, c.expected) << c.data;
  }
}

TEST(Prosody, ScaleEnds) {
  struct Case {
    int rate, pitch, volume;
    double speed, pitchf, gain;
  };
  // Speed and pitch follow a power curve, so halfway to the end is a square root: rate 50 gives
  // 3^0.5 and rate -50 gives 0.5^0.5. Gain is linear, (volume + 100) / 200, so volume 0 means half
  // amplitude. Values beyond ±100 act like the ends.
  const Case cases[] = {
      {-100, -100, -100, 0.5, 0.5, 0.0}, {0, 0, 0, 1.0, 1.0, 0.5},       {100, 100, 100, 3.0, 2.0, 1.0},
      {50, 50, 50, std::sqrt(3.0), std::sqrt(2.0), 0.75}, {-50, 0, 0, std::sqrt(0.5), 1.0, 0.5},
      {400, -400, 400, 3.0, 0.5, 1.0},
  };
  for (const Case &c : cases) {
    Prosody p = prosody_from(c.rate, c.pitch, c.volume);
    EXPECT_NEAR(p.speed, c.speed, 1e-9) << c.rate;
    EXPECT_NEAR(p.pitch, c.pitchf, 1e-9) << c.pitch;
    EXPECT_NEAR(p.gain, c.gain, 1e-9) << c.volume;
  }
}

// A voiced sound: 150 Hz with a few harmonics, as sonic expects speech.
std::vector<int16_t> vowel(int rate, double seconds) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // The three amplitudes add up to at most 12500, so the sum cannot overflow 16 bits. The
    // harmonics are weak enough that the wave still rises through zero just once per 150 Hz
    // period, which the pitch measurement below relies on.
    s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 150 * t) + 3000 * std::sin(2 * M_PI * 300 * t) +
                                1500 * std::sin(2 * M_PI * 450 * t));
  }
  return s;
}

// Measures pitch as rising zero crossings divided by length, so results for signals of different
// length can be compared. The input must not be empty.
double rising_crossings_per_sample(const std::vector<int16_t> &s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] < 0 && s[i] >= 0;
  return static_cast<double>(n) / static_cast<double>(s.size());
}

TEST(Prosody, TempoAndPitchChangeIndependently) {
  const int rate = 22050;
  std::vector<int16_t> in = vowel(rate, 2.0);
  // Rate 100 means three times the speed, so 44100 samples should shrink to about 14700 while the
  // crossings per sample stay the same.
  Prosody fast = prosody_from(100, 0, 100);
  std::vector<int16_t> f = apply_prosody(fast, rate, in);
  EXPECT_NEAR(static_cast<double>(f.size()) / static_cast<double>(in.size()), 1.0 / 3.0, 0.02);
  EXPECT_NEAR(rising_crossings_per_sample(f) / rising_crossings_per_sample(in), 1.0, 0.1) << "same pitch";

  Prosody high = prosody_from(0, 100, 100);
  std::vector<int16_t> h = apply_prosody(high, rate, in);
  EXPECT_NEAR(static_cast<double>(h.size()) / static_cast<double>(in.size()), 1.0, 0.02) << "same length";
  EXPECT_NEAR(rising_crossings_per_sample(h) / rising_crossings_per_sample(in), 2.0, 0.2) << "an octave up";

  // Neutral rate and pitch must leave the number of samples exactly as it was; only the gain of
  // 0.5 applies.
  Prosody plain = prosody_from(0, 0, 0);
  std::vector<int16_t> q = apply_prosody(plain, rate, in);
  ASSERT_EQ(q.size(), in.size());
  // Half of an odd sample falls between two integers, so the result may be 0.5 off whichever way
  // it is rounded; 0.51 allows for that and no more.
  for (size_t i = 0; i < in.size(); i += 97) EXPECT_NEAR(q[i], in[i] * 0.5, 0.51);
  EXPECT_TRUE(apply_prosody(fast, rate, {}).empty());
}

}  // namespace

namespace {

// A tone with a silent stretch: the engine's audible word boundary.
std::vector<int16_t> tone_with_gap(int rate, double gap_from, double gap_to, double seconds) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // The gap includes its start but not its end. The phase comes from the sample index, so the
    // tone goes on after the gap as if it had never stopped.
    s[i] = t >= gap_from && t < gap_to ? 0 : static_cast<int16_t>(12000 * std::sin(2 * M_PI * 200 * t));
  }
  return s;
}

}  // namespace

TEST(Marks, ShareOfTheSoundingTimeAWordAfterAPauseBeginsAtItsEnd) {
  const int rate = 22050;
  std::vector<int16_t> speech = tone_with_gap(rate, 1.0, 1.1, 2.0);  // 1.9 s of sound
  struct Case {
    std::vector<MarkAt> marks;
    std::vector<double> seconds;  // expected, ±10 ms
  };
  // A share is multiplied by the 1.9 s of sound, and the 0.1 s pause is added if the result lies
  // past it. So 0.25 gives 0.475 s and 0.8 gives 1.52 + 0.1 = 1.62 s. 0.55 gives 1.145 s, close
  // enough to the pause to be pulled back to 1.1. In the last row 0.2 alone would give 0.38 s, but
  // a mark may not precede the one before it, so it moves up to 1.43.
  const Case cases[] = {
      // The shares count sound only; 1/1.9 of it lies before the pause, and
      // an estimate just past the pause's end is moved to it.
      {{{"a", 0.0}, {"b", 0.25}, {"c", 1.0 / 1.9}, {"d", 0.55}, {"e", 1.0}}, {0.0, 0.475, 1.1, 1.1, 2.0}},
      {{{"far", 0.8}}, {1.62}},                                  // no pause near: the estimate
      {{{"x", 0.7}, {"y", 0.2}, {"z", 7.0}}, {1.43, 1.43, 2.0}},  // in order, never past the end
  };
  for (const Case &c : cases) {
    std::vector<size_t> at = mark_positions(speech, rate, c.marks);
    ASSERT_EQ(at.size(), c.seconds.size());
    for (size_t i = 0; i < at.size(); ++i)
      EXPECT_NEAR(static_cast<double>(at[i]) / rate, c.seconds[i], 0.01) << c.marks[i].name;
  }
  EXPECT_EQ(mark_positions({}, rate, {{"e", 0.5}}), std::vector<size_t>{0}) << "no speech: at its start";
  // Seven for Szczęście, with sz and cz as one each, one for the digit, and four for rzeczy. The
  // comma and the spaces do not count.
  EXPECT_EQ(spoken_letters("Szczęście, 2 rzeczy"), 12u) << "digraphs count once";
}

TEST(Icons, NamesFilesAndResampling) {
  struct Name {
    const char *name;
    bool allowed;
  };
  // Dots and hyphens are fine within a name, but a slash, a bare ".." and an empty name are
  // refused.
  for (const Name &n : {Name{"cembalo-1.wav", true}, Name{"capital", true}, Name{"../etc/passwd", false},
                        Name{"a/b.wav", false}, Name{"..", false}, Name{"", false}})
    EXPECT_EQ(icon_name_allowed(n.name), n.allowed) << n.name;

  // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/sd-icons-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  // Stereo at 44100 Hz: 0.5 s, the left channel loud, the right silent.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *f = sf_open((dir + "/dzwonek.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> frames(2 * 22050);
  // The samples are interleaved, left then right, so steps of two fill only the left channel and
  // the right stays zero.
  for (size_t i = 0; i < frames.size(); i += 2) frames[i] = 10000;
  // The count is in frames, not samples: 22050 frames of two channels use up the 44100 values.
  sf_writef_short(f, frames.data(), 22050);
  // The file has to be closed before it is read below, as only then are its data and header sure
  // to be complete.
  sf_close(f);

  EXPECT_EQ(icon_file(dir, "dzwonek"), dir + "/dzwonek.wav") << "the name without its .wav";
  EXPECT_EQ(icon_file(dir + "/", "dzwonek.wav"), dir + "/dzwonek.wav");
  EXPECT_EQ(icon_file(dir, "brak"), "");
  // Cutting the five characters of /tmp/ leaves the folder's own name, so this path leads back to
  // a file that does exist. The empty answer therefore comes from refusing the name, not from a
  // missing file.
  EXPECT_EQ(icon_file(dir, "../" + dir.substr(5) + "/dzwonek.wav"), "") << "no way out of the folder";
  std::vector<int16_t> mono;
  std::string error;
  ASSERT_TRUE(read_icon(dir + "/dzwonek.wav", 16000, &mono, &error)) << error;
  EXPECT_EQ(mono.size(), 8000u) << "0.5 s at the voice's rate";
  // The average of 10000 and 0. The level is constant and this sample lies in the middle, so
  // resampling does not disturb it.
  EXPECT_EQ(mono[4000], 5000) << "the channels mixed";
  EXPECT_FALSE(read_icon(dir + "/brak.wav", 16000, &mono, &error));
  EXPECT_NE(error.find("brak.wav"), std::string::npos) << error;
  // rmdir removes only an empty folder, so the file goes first.
  std::remove((dir + "/dzwonek.wav").c_str());
  rmdir(dir.c_str());

  const int16_t ramp[] = {0, 100, 200, 300};
  // Doubling the rate puts a linear midpoint between neighbours. The last output would lie past
  // the final sample, so 300 is held.
  EXPECT_EQ(resample(ramp, 8000, 16000), (std::vector<int16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
  // Halving the rate keeps the samples at positions 0 and 2.
  EXPECT_EQ(resample(ramp, 16000, 8000), (std::vector<int16_t>{0, 200}));
}
