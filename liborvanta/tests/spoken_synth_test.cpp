// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What a native engine receives from the synthesis calls, with the voice's
// "expand" key absent, yes and no: a recording engine on 127.0.0.1 that
// answers each request with a little speech and stops by itself.
#include <chrono>
#include <cstdint>
#include <future>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "orvanta.h"
#include "owned.h"
#include "scratch_dir.h"

namespace {

// One request: the line it sent, recorded before the samples go back.
class RecordingEngine {
 public:
  RecordingEngine()
      : server_([this](int fd) {
          sent_.set_value(testnet::read_request(fd));
          std::vector<int16_t> speech(2000, 0);
          for (size_t i = 500; i < 1500; ++i) speech[i] = static_cast<int16_t>(i % 2 ? 3000 : -3000);
          testnet::send_bytes(fd, std::string(reinterpret_cast<const char *>(speech.data()), speech.size() * 2));
          return true;
        }) {}
  int port() const { return server_.port(); }
  std::string line() {
    std::future<std::string> f = sent_.get_future();
    return f.wait_for(std::chrono::seconds(3)) == std::future_status::ready ? f.get() : "(no request)";
  }

 private:
  std::promise<std::string> sent_;
  testnet::Server server_;
};

class Expand : public ScratchDir {
 protected:
  HandlePtr open_voice(int port, const std::string &expand_line) {
    write_conf("[ewa]\nmode = native\nfrequency = 22050\nport = " + std::to_string(port) + "\n" + expand_line);
    char *error = nullptr;
    HandlePtr h(ORVA_open("ewa", &error));
    EXPECT_NE(h, nullptr) << (error ? error : "");
    std::free(error);
    return h;
  }

  std::string sentence_line(const std::string &expand_line, const char *text) {
    RecordingEngine engine;
    HandlePtr h = open_voice(engine.port(), expand_line);
    if (!h) return "(no voice)";
    int32_t lead = 0, length = 0, trail = 0;
    char *error = nullptr;
    Owned<int16_t> samples(ORVA_getSentence(h.get(), text, &lead, &length, &trail, 1.0, &error));
    EXPECT_NE(samples, nullptr) << (error ? error : "");
    std::free(error);
    return engine.line();
  }
};

std::string iso2(const char *utf8) {
  CText iso(ORVA_toiso2(utf8));
  return iso ? std::string(iso.get()) : "";
}

// The engine hears the spoken form unless the voice says expand = no, when
// it hears exactly what ORVA_toiso2 makes of the caller's text.
TEST_F(Expand, GetSentenceSendsTheSpokenFormUnlessTurnedOff) {
  const struct {
    const char *text, *spoken;
  } cases[] = {
      {"Cena: 5 € 😀", "Cena: 5 euro szeroko uśmiechnięta twarz"},
      {"z\xCC\x87o\xCC\x81\xC5\x82w sze\xE2\x80\x8Croki", "żółw szeroki"},
      {"a~!b i ~'c", "a tylda!b i tylda'c"},
      {"Пушкин, α ≠ β", "Puszkin, alfa różne beta"},
      {"p¬q H₂O", "p negacja q H2O"},
  };
  for (const auto &c : cases) {
    for (const char *key : {"", "expand = yes\n", "expand = TRUE\n"})
      EXPECT_EQ(sentence_line(key, c.text), iso2(c.spoken) + "\n") << c.text << " with " << key;
    for (const char *key : {"expand = no\n", "expand = False\n"})
      EXPECT_EQ(sentence_line(key, c.text), iso2(c.text) + "\n") << c.text << " with " << key;
  }
}

// ISO-8859-2 text keeps the normalisation's markers; what it would blank
// gets its name, unless the voice turns the stage off.
TEST_F(Expand, GetWaveAndInitWaveApplyTheStageToTheirIso2Text) {
  for (const char *key : {"", "expand = no\n"}) {
    const std::string want = key[0] == '\0' ? "k~!opyrajt a diereza b\n" : "k~!opyrajt a\xA8" "b\n";
    {
      RecordingEngine engine;
      HandlePtr h = open_voice(engine.port(), key);
      ASSERT_NE(h, nullptr);
      char text[] = "k~!opyrajt a\xA8" "b";
      int32_t count = 0;
      Owned<int16_t> samples(ORVA_getWave(h.get(), text, &count, nullptr));
      EXPECT_NE(samples, nullptr);
      EXPECT_EQ(engine.line(), want) << key;
    }
    {
      RecordingEngine engine;
      HandlePtr h = open_voice(engine.port(), key);
      ASSERT_NE(h, nullptr);
      char text[] = "k~!opyrajt a\xA8" "b";
      WaveHandler request = ORVA_initWave(h.get(), text, nullptr);
      ASSERT_NE(reinterpret_cast<intptr_t>(request), -1);
      int32_t count = 0;
      Owned<int16_t> samples(ORVA_fetchWave(h.get(), request, &count, nullptr));
      EXPECT_NE(samples, nullptr);
      EXPECT_EQ(engine.line(), want) << key;
    }
  }
}

TEST_F(Expand, AValueThatIsNoBooleanFailsTheOpen) {
  for (const char *value : {"maybe", "1", "on"}) {
    write_conf(std::string("[ewa]\nmode = native\nfrequency = 22050\nexpand = ") + value + "\n");
    char *error = nullptr;
    HandlePtr h(ORVA_open("ewa", &error));
    EXPECT_EQ(h, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error), std::string("Błędna wartość '") + value + "' parametru 'expand' w sekcji [ewa]");
    std::free(error);
  }
}

// Text that the stage leaves empty is still an empty sentence, refused
// before any connection.
TEST_F(Expand, NothingLeftIsAnEmptySentence) {
  HandlePtr h = open_voice(testnet::free_port(), "");
  ASSERT_NE(h, nullptr);
  int32_t lead = 0, length = 0, trail = 0;
  char *error = nullptr;
  EXPECT_EQ(ORVA_getSentence(h.get(), "\xE2\x80\x8B\xEF\xBB\xBF \xE2\x81\xA0", &lead, &length, &trail, 1.0, &error),
            nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "Puste zdanie");
  std::free(error);
}

}  // namespace
