// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module driven over pipes as the server drives it, speaking through
// deterministic fake engines on loopback.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "module_driver.h"
#include "orvanta.h"

namespace {

using sdtest::Event;
using sdtest::FakeEngine;
using sdtest::ModuleProcess;
namespace fs = std::filesystem;

// The converter returns a buffer that must be released with free, so it is copied first. A null
// result becomes an empty string and shows up as a mismatch. Expected requests and their lengths
// go through here because FakeEngine records and counts the converted bytes, where a UTF-8 "ć"
// would count twice.
std::string iso(const std::string &utf8) {
  char *t = ORVA_toiso2(utf8.c_str());
  std::string out = t != nullptr ? t : "";
  std::free(t);
  return out;
}

// Leaves the audio out, so a test can compare the exact order of replies without depending on how
// many frames the speech was cut into.
std::vector<std::string> lines_of(const std::vector<Event> &events) {
  std::vector<std::string> out;
  for (const Event &e : events)
    if (!e.audio) out.push_back(e.line);
  return out;
}

// Reply lines carry no samples and add nothing to the sum, so the whole event list can be passed
// in.
size_t audio_samples(const std::vector<Event> &events) {
  size_t n = 0;
  for (const Event &e : events) n += e.samples.size();
  return n;
}

// Orca's markup of a text: a mark named "start:end" (character offsets of
// the word) before every word, as Orca sends it and `spd-say -x` can.
std::string orca_ssml(const std::string &text, std::vector<std::string> *names) {
  // The text is copied in unescaped, so callers must pass one without '&' or '<'.
  std::string out = "<speak>";
  size_t chars = 0;
  bool in_word = false;
  size_t word_start = 0, byte_start = 0;
  // Works with two sets of offsets: characters for the mark's name, bytes for cutting the word out
  // of the text. In "Porzuć wszystkie" the first word is 6 characters but 7 bytes, so its mark is
  // "0:6"; the second starts at character 7, byte 8, and gets "7:16".
  auto close_word = [&](size_t end_chars, size_t end_bytes) {
    std::string name = std::to_string(word_start) + ":" + std::to_string(end_chars);
    names->push_back(name);
    out += "<mark name=\"" + name + "\"/>" + text.substr(byte_start, end_bytes - byte_start);
  };
  // Declared outside the loop because its final value, the length in bytes, closes a word that
  // runs to the end of the text.
  size_t i = 0;
  for (; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. They belong to the character before them
    // and must not advance the character count.
    bool cont = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    bool blank = text[i] == ' ';
    if (!blank && !in_word) {
      in_word = true;
      word_start = chars;
      byte_start = i;
    } else if (blank && in_word) {
      in_word = false;
      close_word(chars, i);
    }
    // Written after close_word has put out the word before it, so each blank stays in its place
    // and the text between the marks equals the input.
    if (blank) out += ' ';
    if (!cont) ++chars;
  }
  if (in_word) close_word(chars, i);
  return out + "</speak>";
}

// A mark is reported as "700-name" and then "700 INDEX MARK". The prefix with the dash picks the
// first line only, so each mark is counted once.
std::vector<std::string> marks_of(const std::vector<Event> &events) {
  std::vector<std::string> out;
  for (const Event &e : events)
    if (!e.audio && e.line.rfind("700-", 0) == 0) out.push_back(e.line.substr(4));
  return out;
}

// Samples sent before each mark.
std::vector<size_t> mark_offsets(const std::vector<Event> &events) {
  std::vector<size_t> out;
  size_t n = 0;
  for (const Event &e : events) {
    n += e.samples.size();
    if (!e.audio && e.line.rfind("700-", 0) == 0) out.push_back(n);
  }
  return out;
}

// ASSERT_NE leaves only this function, not the calling test. The caller would go on without the
// file and fail later on its sample counts.
void write_wav(const fs::path &p, int rate, int channels, double seconds, int16_t level) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  auto frames = static_cast<sf_count_t>(rate * seconds);
  // Samples are interleaved: 0.1 s at 44100 Hz in stereo is 4410 frames but 8820 samples.
  // sf_writef_short below takes the number of frames.
  std::vector<int16_t> s(static_cast<size_t>(frames * channels));
  // A square wave that changes sign every 20 stored samples, so its peak is exactly the level and
  // a test can check the volume applied to it.
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 20) % 2 == 0 ? level : static_cast<int16_t>(-level);
  sf_writef_short(f, s.data(), frames);
  sf_close(f);
}

// Gives each test its own directory, two fake engines and at most one module process. The engines
// exist before SetUp, which needs their ports for the configuration. Each voice has an engine of
// its own, so the engine that recorded a request tells which voice spoke. Tests that need another
// configuration write it before they start the module.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/sd-orvanta-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "cwd");
    write_cfg("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(ewa_.port()) +
              "\nsex = female\n\n[jan]\nmode = native\nfrequency = 22050\nport = " + std::to_string(jan_.port()) +
              "\nsex = male\n");
    // The 4000 ms here are what SilentEngineEndsTheMessageAfterTheConfiguredTime measures; change
    // the two together.
    write_file(dir_ / "orvanta.conf", "# test\nOrvantaDefaultVoice \"ewa\"\nOrvantaEngineTimeout 4000\n");
  }
  void TearDown() override {
    // The process goes first: its destructor closes the input, waits up to 3 s and then kills it.
    // Its working directory and log lie in the tree that is removed next.
    module_.reset();
    std::error_code ec;
    // With an error_code the removal does not throw, so a leftover file cannot fail a test that
    // has passed.
    fs::remove_all(dir_, ec);
  }

  static void write_file(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }
  // Goes to the directory that ModuleProcess makes the module's working directory before it
  // executes it.
  void write_cfg(const std::string &text) { write_file(dir_ / "cwd" / "orvanta.cfg", text); }

  // emplace destroys an earlier process before it starts the new one, so a reference from a
  // previous call is no longer valid. Tests that examine INIT itself use this instead of
  // started().
  ModuleProcess &start() {
    module_.emplace(dir_, (dir_ / "orvanta.conf").string());
    return *module_;
  }
  // INIT makes the default voice's engine answer a check. Forgetting that request lets the tests
  // compare the recorded requests with exactly what they sent.
  ModuleProcess &started() {
    ModuleProcess &m = start();
    m.handshake();
    ewa_.forget();
    jan_.forget();
    return m;
  }
  // Each setting must end with a line feed, because the closing dot follows directly. Both replies
  // are consumed, so the next event read belongs to the next command.
  void set(ModuleProcess &m, const std::string &lines) {
    m.send("SET\n" + lines + ".\n");
    m.until("203 OK SETTINGS RECEIVED");
  }

  fs::path dir_;
  FakeEngine ewa_, jan_;
  std::optional<ModuleProcess> module_;
};

TEST_F(ModuleTest, AnswersEachCommandOfTheProtocol) {
  ModuleProcess &m = start();
  m.send("INIT\n");
  EXPECT_EQ(m.next_line().rfind("299-", 0), 0u);
  EXPECT_EQ(m.next_line(), "299 OK LOADED SUCCESSFULLY");
  m.send("AUDIO\naudio_output_method=server\n.\n");
  EXPECT_EQ(m.next_line(), "207 OK RECEIVING AUDIO SETTINGS");
  EXPECT_EQ(m.next_line(), "203 OK AUDIO INITIALIZED");
  m.send("LOGLEVEL\nlog_level=5\n.\n");
  EXPECT_EQ(m.next_line(), "207 OK RECEIVING LOGLEVEL SETTINGS");
  EXPECT_EQ(m.next_line(), "203 OK LOGLEVEL SET");
  // The NULL values and the unknown name are deliberate: the answer must be the same two lines as
  // for ordinary settings.
  m.send("SET\nrate=NULL\npitch=20\nvoice=NULL\nsynthesis_voice=NULL\nlanguage=pl\nbogus=1\n.\n");
  EXPECT_EQ(m.next_line(), "203 OK RECEIVING SETTINGS");
  EXPECT_EQ(m.next_line(), "203 OK SETTINGS RECEIVED");
  m.send("LIST VOICES\n");
  // Voices come in the order of orvanta.cfg, with the sex given there.
  EXPECT_EQ(m.next_line(), "200-ewa\tpl\tfemale");
  EXPECT_EQ(m.next_line(), "200-jan\tpl\tmale");
  EXPECT_EQ(m.next_line(), "200 OK VOICE LIST SENT");
  m.send("NONSENSE\n");
  EXPECT_EQ(m.next_line(), "300 ERR UNKNOWN COMMAND");
  // STOP and PAUSE with nothing spoken get no answer at all.
  m.send("STOP\nPAUSE\nQUIT\n");
  // The three commands went out in one write, so an answer to STOP or PAUSE would stand here in
  // front of the 210.
  EXPECT_EQ(m.next_line(), "210 OK QUIT");
  EXPECT_EQ(m.wait_exit(3000), 0);
}

TEST_F(ModuleTest, CommandsSentBehindInitWaitForItsAnswer) {
  ModuleProcess &m = start();
  // All of it is in the pipe before INIT is answered. The module must keep the later commands, the
  // message data included, until its check is over.
  m.send("INIT\nAUDIO\naudio_output_method=server\n.\nSPEAK\n<speak>Od razu.</speak>\n.\n");
  std::vector<std::string> got = lines_of(m.until("702 END"));
  // One 299- line and the seven lines compared below make eight. Stopping here on a shorter list
  // also keeps got[0] and got.begin() + 1 valid.
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got[0].rfind("299-", 0), 0u) << got[0];
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
            (std::vector<std::string>{"299 OK LOADED SUCCESSFULLY", "207 OK RECEIVING AUDIO SETTINGS",
                                      "203 OK AUDIO INITIALIZED", "202 OK RECEIVING MESSAGE", "200 OK SPEAKING",
                                      "701 BEGIN", "702 END"}));
}

TEST_F(ModuleTest, SpeaksMarkupWithMarksInOrderAndDotStuffedLines) {
  ModuleProcess &m = started();
  // The second line starts with a doubled dot, as the protocol asks of data lines that begin with
  // one. The module takes one dot off, so the engine must see ".Kropka", and "&amp;" must reach it
  // as "&".
  m.send("SPEAK\n<speak><mark name=\"a\"/>Ala ma kota &amp; psa.\n..Kropka z przodu. <mark name=\"b\"/>Koniec.</speak>\n.\n");
  EXPECT_EQ(m.next_line(), "202 OK RECEIVING MESSAGE");
  EXPECT_EQ(m.next_line(), "200 OK SPEAKING");
  EXPECT_EQ(m.next_line(), "701 BEGIN");
  std::vector<Event> events = m.until("702 END");
  // Marks come where the audio reaches them: a first, b between the two parts.
  std::vector<std::string> shape;
  for (const Event &e : events) {
    std::string s = e.audio ? "audio" : e.line;
    // Runs of equal entries are folded into one. The number of audio frames then does not matter,
    // only their place between the marks.
    if (shape.empty() || shape.back() != s) shape.push_back(s);
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"700-a", "700 INDEX MARK", "audio", "700-b", "700 INDEX MARK", "audio",
                                             "702 END"}));
  // Three requests: the line break and mark b both fall between sentences, so neither splits one.
  EXPECT_EQ(ewa_.requests(),
            (std::vector<std::string>{iso("Ala ma kota & psa."), iso(".Kropka z przodu."), iso("Koniec.")}));
  EXPECT_EQ(jan_.requests().size(), 0u);
  for (const Event &e : events) {
    if (!e.audio) continue;
    EXPECT_EQ(e.rate, 22050);
    // 22050 / 20 is 1102 in whole numbers, so that is the largest frame allowed.
    EXPECT_LE(e.samples.size(), 22050u / 20) << "frames of 50 ms at most";
  }
}

TEST_F(ModuleTest, AudioIsTheSpeechWithoutLeadingSilenceAtHalfScale) {
  ModuleProcess &m = started();
  m.send("SPEAK\n<speak>Raz.</speak>\n.\n");
  std::vector<Event> events = m.until("702 END");
  std::vector<int16_t> all;
  for (const Event &e : events) all.insert(all.end(), e.samples.begin(), e.samples.end());
  // "Raz." is 4 bytes, which makes 1000 + 4 * 400 = 2600 samples of speech. The engine sends 9215
  // with its silences, and either silence left in would far exceed the tolerance of 300.
  int speech = FakeEngine::speech_samples(iso("Raz.").size());
  // The last sentence keeps no pause after it; the engine's lead is cut.
  EXPECT_NEAR(static_cast<double>(all.size()), speech, 300.0);
  ASSERT_FALSE(all.empty());
  size_t zeros = 0;
  while (zeros < all.size() && all[zeros] == 0) ++zeros;
  EXPECT_LT(zeros, 300u) << "the engine's leading silence is not sent";
  int peak = 0;
  // Widened to int before abs, since the magnitude of -32768 does not fit in 16 bits.
  for (int16_t s : all) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // The fake engine's wave swings between 8000 and -8000, so a peak near 16384 cannot be the
  // engine's level passed straight through.
  EXPECT_NEAR(peak, 16384, 40) << "volume 0 is half of the library's full scale";
}

TEST_F(ModuleTest, RateTripledMakesTheAudioAThirdAsLong) {
  ModuleProcess &m = started();
  // The same text is spoken twice, so the ratio depends on the rate alone. It is 49 bytes in the
  // engine's encoding: about 20600 samples at the normal rate and about 6900 at rate 100.
  const std::string text = "SPEAK\n<speak>To jest dość długie zdanie do pomiaru tempa mowy.</speak>\n.\n";
  m.send(text);
  size_t normal = audio_samples(m.until("702 END"));
  m.send("SET\nrate=100\n.\n");
  m.until("203 OK SETTINGS RECEIVED");
  m.send(text);
  size_t fast = audio_samples(m.until("702 END"));
  // Also guards the division that follows.
  ASSERT_GT(normal, 0u);
  EXPECT_NEAR(static_cast<double>(fast) / static_cast<double>(normal), 1.0 / 3.0, 0.05);
}

TEST_F(ModuleTest, CharKeyAndIconAreSpokenByTheirPolishNames) {
  struct Case {
    const char *command, *data, *spoken;
  };
  // The data ".." is a single dot after dot-stuffing; a lone "." would end the message instead. No
  // icon folder is configured in this test, so the sound icon is spoken by its name, with the dash
  // read as a blank.
  const Case cases[] = {
      {"CHAR", "b", "be"},          {"CHAR", "ć", "cie"},     {"CHAR", "space", "spacja"},
      {"CHAR", "..", "kropka"},     {"KEY", "shift_a", "szift a"}, {"KEY", "control_alt_delete", "kontrol alt dilit"},
      {"KEY", "underscore", "podkreślnik"}, {"SOUND_ICON", "message-new", "message new"},
  };
  ModuleProcess &m = started();
  for (const Case &c : cases) {
    m.send(std::string(c.command) + "\n" + c.data + "\n.\n");
    std::vector<std::string> got = lines_of(m.until("702 END"));
    EXPECT_EQ(got.back(), "702 END") << c.command << " " << c.data;
    ASSERT_FALSE(ewa_.requests().empty());
    // Only the newest request is compared, so the requests of earlier cases may stay in the list.
    EXPECT_EQ(ewa_.requests().back(), iso(c.spoken)) << c.command << " " << c.data;
  }
}

TEST_F(ModuleTest, VoiceChosenBySynthesisVoiceOrVoiceType) {
  ModuleProcess &m = started();
  struct Case {
    const char *set;
    const FakeEngine *engine;
  };
  // The order matters, because settings stay in force between cases. The second case must clear
  // synthesis_voice before the voice type can decide, and the last clears the type and falls back
  // to the default voice. "JAN" also shows that the case of the name does not matter.
  const Case cases[] = {
      {"synthesis_voice=JAN\n", &jan_},
      {"synthesis_voice=NULL\nvoice=female1\n", &ewa_},
      {"voice=male2\n", &jan_},
      {"voice=NULL\n", &ewa_},
  };
  for (const Case &c : cases) {
    // The engines keep their requests from case to case, so each case is judged by the increase.
    size_t before = c.engine->requests().size();
    m.send(std::string("SET\n") + c.set + ".\n");
    m.until("203 OK SETTINGS RECEIVED");
    m.send("SPEAK\n<speak>Kto mówi?</speak>\n.\n");
    m.until("702 END");
    EXPECT_EQ(c.engine->requests().size(), before + 1) << c.set;
  }
}

// Sentences long enough that the audio of two overfills the server's pipe.
const char *const kLong[] = {
    "Pierwsze zdanie tego testu jest dość długie, naprawdę.",
    "Drugie zdanie tego testu też jest całkiem długie, serio.",
    "Trzecie zdanie tego testu jest równie długie jak inne.",
};


// Waits until the module is held by the full pipe: what it has written and
// the test has not taken stays the same for 50 ms (at most 3 s, for a slow
// machine).
void wait_until_held(const ModuleProcess &m) {
  // A value the count cannot have, so the loop body runs at least once and a stable reading is
  // always 50 ms old. The caller must not read events meanwhile, as that would change the count.
  size_t last = static_cast<size_t>(-1);
  for (int i = 0; i < 60 && m.unread() != last; ++i) {
    last = m.unread();
    usleep(50000);
  }
}

TEST_F(ModuleTest, StopSilencesAtOnceAndAbandonsTheRequestInFlight) {
  ModuleProcess &m = started();
  // The third sentence holds "powoli", which keeps the fake engine waiting for up to 3 s. The
  // request is therefore still open when STOP arrives, and the fourth sentence must not be
  // requested at all.
  m.send(std::string("SPEAK\n<speak>") + kLong[0] + " " + kLong[1] + " Trzecie mówi powoli. Czwarte.</speak>\n.\n");
  m.until("701 BEGIN");
  std::optional<Event> first = m.next();
  ASSERT_TRUE(first && first->audio);
  // The module is now held by the full pipe, and the engine by the slow sentence.
  for (int i = 0; i < 200 && ewa_.requests().size() < 3; ++i) usleep(10000);
  // Without the third request in flight there would be nothing to abandon, and the checks below
  // would mean nothing.
  ASSERT_EQ(ewa_.requests().size(), 3u);
  wait_until_held(m);
  // unread() counts the bytes in the pipe and those already read but not parsed; consumed() grows
  // only with parsed events. Their sum is therefore the furthest point the module had reached
  // before STOP.
  size_t waiting = m.unread(), before = m.consumed();
  auto stopped = sdtest::Clock::now();
  m.send("STOP\n");
  std::vector<Event> after = m.until("703 STOP", 2000);
  ASSERT_FALSE(after.empty());
  // until() also returns what it has when the time runs out, so the last line has to be checked
  // explicitly.
  EXPECT_EQ(after.back().line, "703 STOP");
  EXPECT_LT(sdtest::ms_since(stopped), 500);
  // What was in the pipe already, then at most the rest of one frame.
  size_t one_frame = 2 * (22050 / 20) * 11 / 10 + 200;
  EXPECT_LE(m.consumed() - before, waiting + one_frame);
  EXPECT_GT(waiting, 32768u) << "the pipe was full when STOP came";
  // The engine notices the closed connection in its own thread, possibly after the 703 has been
  // read, so it gets up to a second.
  for (int i = 0; i < 100 && ewa_.abandoned() == 0; ++i) usleep(10000);
  EXPECT_EQ(ewa_.abandoned(), 1) << "the engine saw its connection closed";
  EXPECT_EQ(ewa_.requests().size(), 3u) << "nothing after the abandoned sentence is requested";
  m.send("SPEAK\n<speak>Dalej.</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END") << "and it goes on serving";
}

TEST_F(ModuleTest, PauseEndsAtOnceWhenNoMarkIsCloseBy) {
  ModuleProcess &m = started();
  // No marks in this message, so the pause has none to wait for and must take effect within the
  // frames being sent.
  m.send(std::string("SPEAK\n<speak>") + kLong[0] + " " + kLong[1] + " " + kLong[2] + "</speak>\n.\n");
  m.until("701 BEGIN");
  std::optional<Event> first = m.next();
  ASSERT_TRUE(first && first->audio);
  // The module is held by the full pipe, with most of the first sentence unsent.
  wait_until_held(m);
  size_t waiting = m.unread(), before = m.consumed();
  auto paused = sdtest::Clock::now();
  m.send("PAUSE\n");
  std::vector<Event> rest = m.until("704 PAUSE", 5000);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back().line, "704 PAUSE");
  EXPECT_LT(sdtest::ms_since(paused), 500);
  size_t one_frame = 2 * (22050 / 20) * 11 / 10 + 200;
  // The frame being written when PAUSE is read may be followed by the one
  // already handed to the writer; a pause that is not heard goes on for many.
  EXPECT_LE(m.consumed() - before, waiting + 2 * one_frame) << "what was sent, then at most two frames";
  // Waits a short while on purpose: a late 702 would otherwise be taken for part of the answer to
  // the next message.
  EXPECT_EQ(m.next_line(300), "<nothing>") << "no 702 after a pause";
  m.send("SPEAK\n<speak>Dalej.</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END") << "and it goes on serving";
}

TEST_F(ModuleTest, EngineFailureEndsTheMessageAndTheModuleGoesOn) {
  ModuleProcess &m = started();
  // On "awaria" the fake engine closes without sending samples. The server still gets an ordinary
  // end of message, and the reason appears only in the log.
  m.send("SPEAK\n<speak>Tu jest awaria.</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END");
  m.send("SPEAK\n<speak>Już dobrze.</speak>\n.\n");
  std::vector<Event> ok = m.until("702 END");
  EXPECT_GT(audio_samples(ok), 0u);
  // Waiting for the module's exit means the log is complete when it is read.
  m.send("QUIT\n");
  EXPECT_EQ(m.next_line(), "210 OK QUIT");
  EXPECT_EQ(m.wait_exit(3000), 0);
  EXPECT_NE(m.log().find("sd_orvanta: głos ewa: silnik: "), std::string::npos) << m.log();
}

TEST_F(ModuleTest, InitFailsWhenTheDefaultVoiceCannotSpeak) {
  // The server then uses its fallback module, instead of silence reported as speech.
  int nobody = testnet::free_port();
  struct Case {
    std::string section, message;
  };
  // The second case expects no particular wording: an empty string is found in any text, so there
  // the length check below ensures that a message follows "399-". The third is refused for its
  // rate, and the message must name the value.
  const Case cases[] = {
      {"port = " + std::to_string(nobody) + "\n", std::strerror(ECONNREFUSED)},
      {"port = " + std::to_string(nobody) + "\nrespawn = yes\nivonacl = /nonexistent/engine\nvoice = /nonexistent/voice\n", ""},
      {"port = " + std::to_string(nobody) + "\nfrequency = -22050\n", "-22050"},
  };
  for (const Case &c : cases) {
    // The usual frequency is added only when the case brings none, so the section does not hold
    // the key twice.
    write_cfg("[ewa]\nmode = native\n" + std::string(c.section.find("frequency") == std::string::npos ? "frequency = 22050\n" : "") +
              c.section);
    ModuleProcess &m = start();
    m.send("INIT\n");
    std::string first = m.next_line(20000);
    EXPECT_EQ(first.rfind("399-", 0), 0u) << first;
    EXPECT_GT(first.size(), 4u);
    EXPECT_NE(first.find(c.message), std::string::npos) << first;
    EXPECT_EQ(m.next_line(), "399 ERR CANT INIT MODULE");
    // After a failed INIT the module still reads the message to its closing dot before it refuses.
    // Otherwise "x" would be taken for a command.
    m.send("SPEAK\nx\n.\n");
    EXPECT_EQ(m.next_line(), "202 OK RECEIVING MESSAGE");
    EXPECT_EQ(m.next_line(), "301 ERROR CANT SPEAK");
    m.send("QUIT\n");
    EXPECT_EQ(m.next_line(), "210 OK QUIT");
    EXPECT_EQ(m.wait_exit(3000), 0);
    // The server and the log must give the same reason; substr(4) takes off "399-".
    EXPECT_NE(m.log().find("INIT: " + first.substr(4)), std::string::npos) << m.log();
    module_.reset();
  }
}

TEST_F(ModuleTest, MissingDefaultVoiceIsLoggedAndTheFirstVoiceSpeaks) {
  write_file(dir_ / "orvanta.conf", "OrvantaDefaultVoice \"nikt\"\n");
  // jan comes first here, the reverse of SetUp, so the file's first voice can be told apart from
  // the usual default.
  write_cfg("[jan]\nmode = native\nfrequency = 22050\nport = " + std::to_string(jan_.port()) + "\n\n[ewa]\nmode = native\n"
            "frequency = 22050\nport = " + std::to_string(ewa_.port()) + "\n");
  ModuleProcess &m = started();
  m.send("SPEAK\n<speak>Kto mówi?</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END");
  EXPECT_EQ(jan_.requests(), std::vector<std::string>{iso("Kto mówi?")});
  EXPECT_TRUE(ewa_.requests().empty());
  EXPECT_NE(m.log().find("'nikt'"), std::string::npos) << m.log();
}

TEST_F(ModuleTest, AVoiceThatKeepsFailingIsReportedDownAndTriedAgain) {
  ModuleProcess &m = started();
  // Three failures in a row are what the log line checked below reports; with fewer passes its
  // count would not match.
  for (int i = 0; i < 3; ++i) {
    m.send("SPEAK\n<speak>Znowu awaria.</speak>\n.\n");
    EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END");
  }
  m.send("SPEAK\n<speak>Już dobrze.</speak>\n.\n");
  EXPECT_GT(audio_samples(m.until("702 END")), 0u) << "each message tries the engine again";
  // Three failed messages and one spoken: being reported down does not keep a voice from being
  // asked again.
  EXPECT_EQ(ewa_.requests().size(), 4u);
  m.send("QUIT\n");
  m.wait_exit(3000);
  std::string log = m.log();
  EXPECT_NE(log.find("głos ewa nie działa: 3 wiadomości z rzędu bez mowy"), std::string::npos) << log;
  EXPECT_NE(log.find("głos ewa znów działa"), std::string::npos) << log;
}

TEST_F(ModuleTest, AVoiceThatDoesNotOpenIsRememberedAndTheDefaultSpeaks) {
  int nobody = testnet::free_port();
  // Only ewa can be opened. most points at a port where nothing listens, so opening it fails
  // before any sentence is requested.
  write_cfg("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(ewa_.port()) +
            "\n\n[most]\nmode = opensapi.rockbox\nvoice = Nikt\npatch = brenic\nport = " + std::to_string(nobody) + "\n");
  ModuleProcess &m = started();
  set(m, "synthesis_voice=most\n");
  for (int i = 0; i < 2; ++i) {
    m.send("SPEAK\n<speak>Zastępstwo.</speak>\n.\n");
    EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END");
  }
  EXPECT_EQ(ewa_.requests().size(), 2u);
  m.send("QUIT\n");
  m.wait_exit(3000);
  std::string log = m.log();
  // The name of the failing voice must occur exactly once in the log although two messages asked
  // for it. A second occurrence would mean that its opening was tried again.
  size_t first = log.find("głos most: ");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("głos most: ", first + 1), std::string::npos) << "tried once, then remembered: " << log;
}

TEST_F(ModuleTest, StopPauseAndQuitAreAnsweredWhileAnEngineOrABridgeStalls) {
  // A server that takes connections and never answers: as a bridge, the
  // open of its voice waits for the read time-out; as a native engine, the
  // sentence does.  Both wait in the worker.
  int port = 0;
  // The kernel completes connections on a listening socket even though accept is never called, so
  // clients connect and then wait for an answer.
  int stalled = testnet::listen_loopback(16, &port);
  ASSERT_GE(stalled, 0);
  // ewa stays the default and works, so INIT succeeds. The read time-outs of 20 s are far longer
  // than any wait in the test, so a quick answer cannot come from one running out.
  write_cfg("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(ewa_.port()) +
            "\n\n[most]\nmode = opensapi.rockbox\nvoice = Ktoś\npatch = brenic\nreadtimeout = 20000\nport = " +
            std::to_string(port) + "\n\n[cisza]\nmode = native\nfrequency = 22050\nreadtimeout = 20000\nport = " +
            std::to_string(port) + "\n");
  ModuleProcess &m = started();
  struct Case {
    const char *voice, *command, *answer;
  };
  // QUIT has to be last, since it ends the module that the other cases need.
  const Case cases[] = {{"cisza", "STOP", "703 STOP"}, {"cisza", "PAUSE", "704 PAUSE"}, {"most", "STOP", "703 STOP"},
                        {"most", "PAUSE", "704 PAUSE"}, {"most", "QUIT", "210 OK QUIT"}};
  for (const Case &c : cases) {
    set(m, std::string("synthesis_voice=") + c.voice + "\n");
    m.send("SPEAK\n<speak>Czekam.</speak>\n.\n");
    m.until("701 BEGIN");
    // Gives the worker time to get into its blocking wait; a command sent earlier might be
    // answered before there is anything to interrupt.
    usleep(200000);
    auto sent = sdtest::Clock::now();
    m.send(std::string(c.command) + "\n");
    std::string answer = m.next_line(5000);
    // Taken before the checks, so that printing a failure does not count towards the 50 ms.
    long ms = sdtest::ms_since(sent);
    EXPECT_EQ(answer, c.answer) << c.voice;
    EXPECT_LT(ms, 50) << c.voice << " " << c.command;
  }
  EXPECT_EQ(m.wait_exit(1000), 0);
  close(stalled);
}

TEST_F(ModuleTest, OrcasMarksAreHeardWhereTheirWordsAreInOneRequest) {
  const std::string text = "Porzuć wszystkie zmiany i wróć.";
  std::vector<std::string> names;
  std::string marked = orca_ssml(text, &names);
  ASSERT_EQ(names.size(), 5u);
  ModuleProcess &m = started();
  // The unmarked text is spoken first and sets the length that the marked one must match to the
  // sample.
  m.send("SPEAK\n<speak>" + text + "</speak>\n.\n");
  size_t plain = audio_samples(m.until("702 END"));
  m.send("SPEAK\n" + marked + "\n.\n");
  std::vector<Event> events = m.until("702 END");
  EXPECT_EQ(ewa_.requests(), (std::vector<std::string>{iso(text), iso(text)})) << "the marks cut nothing";
  EXPECT_EQ(audio_samples(events), plain);
  EXPECT_EQ(marks_of(events), names) << "every mark, in order";
  // The fake engine's speech is even: each mark where its share of the
  // sounds is ("rz" and "sz" are one each).
  const double letters = 24, before[] = {0, 5, 13, 19, 20};
  std::vector<size_t> at = mark_offsets(events);
  ASSERT_EQ(at.size(), 5u);
  // The text is 31 bytes, so its speech is 1000 + 31 * 400 = 13400 samples. The second word has 5
  // of the 24 sounds before it, so its mark is due at about 2792, the third at 13 / 24, about
  // 7258.
  double speech = FakeEngine::speech_samples(iso(text).size());
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_NEAR(static_cast<double>(at[i]), before[i] / letters * speech, 300.0) << names[i];
}

TEST_F(ModuleTest, SoundIconsArePlayedAtTheVoicesRate) {
  fs::create_directories(dir_ / "icons");
  write_wav(dir_ / "icons" / "dzwonek.wav", 16000, 1, 0.25, 8000);
  // Differs from the first icon in rate, channels and the missing extension. Its 0.1 s become 2205
  // samples at the voice's 22050 Hz, the number subtracted in the "icon" case below.
  write_wav(dir_ / "icons" / "capital", 44100, 2, 0.1, 8000);
  write_file(dir_ / "orvanta.conf", "OrvantaDefaultVoice \"ewa\"\nOrvantaSoundIconFolder \"" + (dir_ / "icons").string() + "\"\n");
  ModuleProcess &m = started();
  m.send("SOUND_ICON\ndzwonek.wav\n.\n");
  std::vector<Event> icon = m.until("702 END");
  EXPECT_EQ(lines_of(icon).back(), "702 END");
  // 0.25 s at 22050 Hz is 5512.5 samples. The 4000 stored at 16000 Hz would fail, so this shows
  // the conversion.
  EXPECT_NEAR(static_cast<double>(audio_samples(icon)), 0.25 * 22050, 2.0);
  int peak = 0;
  for (const Event &e : icon)
    for (int16_t v : e.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // The file's level is 8000, and volume 0 halves it.
  EXPECT_NEAR(peak, 4000, 2) << "at the message's volume";
  m.send("SOUND_ICON\ndzwonek\n.\n");
  EXPECT_NEAR(static_cast<double>(audio_samples(m.until("702 END"))), 0.25 * 22050, 2.0) << "the name without .wav";
  EXPECT_TRUE(ewa_.requests().empty()) << "nothing spoken";
  m.send("SOUND_ICON\nbrak-ikony\n.\n");
  m.until("702 END");
  EXPECT_EQ(ewa_.requests(), std::vector<std::string>{"brak ikony"}) << "a name without a file is spoken";
  // An icon's name must be a plain file name. One with a directory in it, or "..", is refused
  // outright and not spoken as the missing icon above was.
  for (std::string bad : {"../icons/dzwonek.wav", "icons/dzwonek.wav", ".."}) {
    m.send("SOUND_ICON\n" + (bad[0] == '.' ? "." + bad : bad) + "\n.\n");  // a leading dot is doubled
    EXPECT_EQ(m.next_line(), "202 OK RECEIVING MESSAGE");
    EXPECT_EQ(m.next_line(), "301 ERROR CANT SPEAK") << bad;
  }
  // A capital letter, by cap_let_recogn.
  struct Case {
    const char *mode;
    std::string spoken;
    size_t icon_samples;
  };
  const Case cases[] = {{"spell", iso("wielkie a"), 0}, {"icon", "a", 2205}, {"none", "a", 0}};
  for (const Case &c : cases) {
    set(m, std::string("cap_let_recogn=") + c.mode + "\n");
    // started() forgets requests only once, so each case clears them to compare the whole list.
    ewa_.forget();
    m.send("CHAR\nA\n.\n");
    std::vector<Event> events = m.until("702 END");
    EXPECT_EQ(ewa_.requests(), std::vector<std::string>{c.spoken}) << c.mode;
    // The capital icon's samples come on top of the speech and are taken off first. If fewer
    // samples arrived than the icon has, the unsigned difference would wrap to a huge value and
    // the check would still fail.
    size_t speech = audio_samples(events) - c.icon_samples;
    EXPECT_NEAR(static_cast<double>(speech), FakeEngine::speech_samples(c.spoken.size()), 300.0) << c.mode;
  }
  m.send("QUIT\n");
  m.wait_exit(3000);
  EXPECT_NE(m.log().find("nie jest nazwą pliku"), std::string::npos) << m.log();
}

TEST_F(ModuleTest, OversizeMessagesAreRefusedAndHugeEntityRunsStopAtOnce) {
  ModuleProcess &m = started();
  // 5 MB on one line, then the same in lines of 1000 bytes.
  for (bool lines : {false, true}) {
    std::string data;
    // 5000 times 1000 bytes is 5,000,000, above the limit of 4194304 named in the log. Both forms
    // are needed, as the limit must hold within one line and across many.
    for (int i = 0; i < 5000; ++i) data += std::string(999, 'a') + (lines ? '\n' : 'b');
    m.send("SPEAK\n" + data + "\n.\n");
    EXPECT_EQ(m.next_line(), "202 OK RECEIVING MESSAGE");
    EXPECT_EQ(m.next_line(), "301 ERROR CANT SPEAK") << (lines ? "lines" : "one line");
  }
  // Shows that the refused data was read to its closing dot; leftovers would be answered as
  // commands before this message.
  m.send("SPEAK\n<speak>Po wszystkim.</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END")).back(), "702 END") << "and it goes on serving";
  // A megabyte of '&' and a STOP right behind it: the decoder looks only a
  // few bytes ahead, so the STOP is read soon (the old search to the text's
  // end took 8 s here; the time itself is the benchmark's).
  auto sent = sdtest::Clock::now();
  // 1048576 characters stay below the size limit, so the message is accepted and has to be
  // decoded. STOP is in the same write and can be read only after the whole message.
  m.send("SPEAK\n<speak>" + std::string(1 << 20, '&') + "</speak>\n.\nSTOP\n");
  std::vector<Event> rest = m.until("703 STOP", 10000);
  EXPECT_EQ(lines_of(rest),
            (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "703 STOP"}));
  EXPECT_LT(sdtest::ms_since(sent), 6000);
  m.send("QUIT\n");
  m.wait_exit(3000);
  EXPECT_NE(m.log().find("dłuższe niż 4194304 bajtów"), std::string::npos) << m.log();
}

TEST_F(ModuleTest, BrokenConfigurationFailsInitWithTheLibraryMessage) {
  write_cfg("[ewa]\nmode = native\nthis line is broken\n");
  ModuleProcess &m = start();
  m.send("INIT\n");
  std::string first = m.next_line();
  EXPECT_EQ(first.rfind("399-", 0), 0u) << first;
  // The broken line is the third of the file, and the library's message has to say so.
  EXPECT_NE(first.find("w linii 3"), std::string::npos) << first;
  EXPECT_EQ(m.next_line(), "399 ERR CANT INIT MODULE");
  m.send("SPEAK\nx\n.\n");
  EXPECT_EQ(m.next_line(), "202 OK RECEIVING MESSAGE");
  EXPECT_EQ(m.next_line(), "301 ERROR CANT SPEAK");
  m.send("LIST VOICES\n");
  EXPECT_EQ(m.next_line(), "304 CANT LIST VOICES");
}

TEST_F(ModuleTest, ClosedInputEndsTheModuleEvenWhileSpeaking) {
  ModuleProcess &m = started();
  // The fake engine holds this sentence for up to 3 s, so an exit within one second shows that the
  // module did not wait for it.
  m.send("SPEAK\n<speak>To mówi powoli.</speak>\n.\n");
  m.until("701 BEGIN");
  auto closed = sdtest::Clock::now();
  m.close_input();
  // The end of input counts as a normal end, with status 0, just as after QUIT.
  EXPECT_EQ(m.wait_exit(2000), 0);
  EXPECT_LT(sdtest::ms_since(closed), 1000);
}

TEST_F(ModuleTest, SilentEngineEndsTheMessageAfterTheConfiguredTime) {
  // A listener that never answers: the connect succeeds, the answer never comes.
  int port = 0;
  int fd = testnet::listen_loopback(4, &port);
  ASSERT_GE(fd, 0);
  // The default voice keeps a working engine, so INIT passes and only the chosen voice stalls.
  write_cfg("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(ewa_.port()) +
            "\n\n[jan]\nmode = native\nfrequency = 22050\nport = " + std::to_string(port) + "\n");
  ModuleProcess &m = started();
  set(m, "synthesis_voice=jan\n");
  auto start = sdtest::Clock::now();
  m.send("SPEAK\n<speak>Halo.</speak>\n.\n");
  EXPECT_EQ(lines_of(m.until("702 END", 10000)).back(), "702 END");
  // The limit is the 4000 ms of SetUp's orvanta.conf, with 100 ms of slack. The upper bound is the
  // 10 s given to until().
  EXPECT_GE(sdtest::ms_since(start), 3900);
  close(fd);
}

#ifdef ENGINE_BINARY
// The pid of whatever listens on the port (ss names it), or -1.
pid_t listener_of(int port) {
  // Asks for listening TCP sockets on this port, without a header and with process information.
  // Error output is dropped, so a missing ss gives empty text and the result -1.
  std::string cmd = "ss -Hltnp 'sport = :" + std::to_string(port) + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  std::string out;
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  size_t at = out.find("pid=");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::atoi(out.c_str() + at + 4));
}

TEST_F(ModuleTest, EngineIsStartedAtInitAndTheFirstMessageWaitsForIt) {
  int port = testnet::free_port();
  // The stand-in engine, ending by itself after a second without clients.
  std::ifstream voice(ENGINE_VOICE);
  std::ofstream quick(dir_ / "voice");
  quick << voice.rdbuf() << "idle = 1\n";
  // Closed before the module starts, so the added line is on disk when the engine reads the file.
  quick.close();
  // With respawn the library starts the engine itself; nothing else in the test does.
  write_cfg("[ewa]\nmode = native\nfrequency = 22050\nrespawn = yes\nport = " + std::to_string(port) +
            "\nivonacl = " + ENGINE_BINARY + "\nvoice = " + (dir_ / "voice").string() + "\n");
  ModuleProcess &m = started();
  m.send("SPEAK\n<speak>Dzień dobry.</speak>\n.\n");
  std::vector<Event> events = m.until("702 END", 15000);
  EXPECT_EQ(lines_of(events).back(), "702 END");
  // A quarter of a second of audio, enough to tell speech from an empty answer without tying the
  // test to the engine's exact length.
  EXPECT_GT(audio_samples(events), 22050u / 4);
  pid_t engine = listener_of(port);
  EXPECT_GT(engine, 0) << "the engine started by the library listens";
  // The guard is essential: kill with -1 would signal every process the user is allowed to signal.
  if (engine > 0) kill(engine, SIGTERM);
  m.send("QUIT\n");
  m.wait_exit(3000);
  // A second engine started for the message could not have had the port.
  EXPECT_EQ(m.log().find("nie mozna nasluchiwac"), std::string::npos) << m.log();
}

// The longest run of near-silence (below 1 % of the peak) between the first
// and the last sound of the samples.
size_t longest_inner_silence(const std::vector<int16_t> &s) {
  // The threshold follows the peak, so it holds at any volume: with a peak of 16384, samples from
  // 164 up count as sound.
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  size_t longest = 0, run = 0;
  bool sound = false;
  for (int16_t v : s) {
    if (std::abs(static_cast<int>(v)) * 100 > peak) {
      // A run is counted only when a sound ends it and another came before. This leaves out the
      // silence at both ends; silent or empty input gives 0.
      if (sound) longest = std::max(longest, run);
      sound = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return longest;
}

std::vector<int16_t> all_audio(const std::vector<Event> &events) {
  std::vector<int16_t> out;
  for (const Event &e : events) out.insert(out.end(), e.samples.begin(), e.samples.end());
  return out;
}

TEST_F(ModuleTest, OrcasMarkedMarkupSoundsAsThePlainTextWithTheRealEngine) {
  int port = testnet::free_port();
  std::ifstream voice(ENGINE_VOICE);
  std::ofstream quick(dir_ / "voice");
  quick << voice.rdbuf() << "idle = 1\n";
  quick.close();
  write_cfg("[ewa]\nmode = native\nfrequency = 22050\nrespawn = yes\nport = " + std::to_string(port) +
            "\nivonacl = " + ENGINE_BINARY + "\nvoice = " + (dir_ / "voice").string() + "\n");
  ModuleProcess &m = started();
  for (const std::string text : {"Porzuć wszystkie zmiany i wróć do poprzedniego okna programu przycisk.",
                                 "Plik, Edycja, Widok. Zapisz zmiany w dokumencie przed zamknięciem?"}) {
    std::vector<std::string> names;
    std::string marked = orca_ssml(text, &names);
    m.send("SPEAK\n<speak>" + text + "</speak>\n.\n");
    std::vector<int16_t> plain = all_audio(m.until("702 END", 15000));
    m.send("SPEAK\n" + marked + "\n.\n");
    std::vector<Event> events = m.until("702 END", 15000);
    std::vector<int16_t> with_marks = all_audio(events);
    // More than a second of audio, so that the length ratio means something; it also guards the
    // division below.
    ASSERT_GT(plain.size(), 22050u) << text;
    double ratio = static_cast<double>(with_marks.size()) / static_cast<double>(plain.size());
    // Compared with the plain reading and not with a fixed limit, because the real engine makes
    // pauses of its own. Marks may not lengthen the longest of them.
    size_t gap_plain = longest_inner_silence(plain), gap_marked = longest_inner_silence(with_marks);
    std::printf("marked/plain %.3f, longest silence %.1f ms marked, %.1f ms plain: %s\n", ratio,
                gap_marked * 1000.0 / 22050, gap_plain * 1000.0 / 22050, text.c_str());
    // Marks may add 3 % at most; a message cut into one request per word would gather extra pauses
    // and exceed that.
    EXPECT_LE(ratio, 1.03) << text;
    EXPECT_LE(gap_marked, gap_plain) << text;
    EXPECT_EQ(marks_of(events), names) << "every mark, in order: " << text;
  }
  pid_t engine = listener_of(port);
  if (engine > 0) kill(engine, SIGTERM);
}
#endif

}  // namespace
