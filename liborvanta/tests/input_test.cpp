// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs a host may hand over or a file may hold, which the library must
// survive or refuse with a message: null requests and models, configuration
// lines of any length, section lines, port numbers and bridge WAV formats.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "owned.h"
#include "scratch_dir.h"

namespace {

using bridgetest::FakeBridge;
using bridgetest::Peer;

std::string open_message(const char *name, const char *host = nullptr, int port = 0) {
  char *err = nullptr;
  HandlePtr h(ORVA_openNetwork(name, host, port, &err));
  CText owned(err);
  if (h) return "(opened)";
  return err != nullptr ? err : "(no message)";
}

// Each mode's failure value of ORVA_initWave, handed to ORVA_fetchWave, is
// a failure with a message; a null model is nothing to free.
TEST(NullInputs, FailureValuesAndNullModelsAreSurvived) {
  for (int mode : {MODE_NATIVE, MODE_SAPI}) {
    OrvaHandle h{};
    h.mode = mode;
    WaveHandler failed = mode == MODE_NATIVE ? reinterpret_cast<WaveHandler>(intptr_t{-1}) : nullptr;
    int32_t count = -7;
    char *err = nullptr;
    Owned<int16_t> samples(ORVA_fetchWave(&h, failed, &count, &err));
    CText owned(err);
    EXPECT_EQ(samples, nullptr) << mode;
    EXPECT_EQ(err != nullptr ? std::string(err) : "", std::strerror(EBADF)) << mode;
    EXPECT_EQ(count, -7) << mode;
    ORVA_freeWaveHandler(&h, failed);
  }
  orva_FreeConf(nullptr);
}

class Lines : public ScratchDir {};

// A line longer than any buffer is one line: its tail is never read as a
// line of its own, and a long value is kept whole.
TEST_F(Lines, LongLinesAreReadWhole) {
  std::string pad(255 - std::strlen("note = "), 'n');
  std::string cmd = "echo " + std::string(400, 'c');
  write_conf("[ewa]\nmode = native\nfrequency = 22050\nnote = " + pad + "port = 1234\n" +
             "\n[jan]\nmode = opensapi.rockbox\nvoice = x\npatch = brenic\nport = 1\nautospawn = yes\n"
             "spawndir = /tmp\nspawncmd = " + cmd + "\n");
  char *err = nullptr;
  HandlePtr h(ORVA_open("ewa", &err));
  CText owned(err);
  ASSERT_TRUE(h) << (err != nullptr ? err : "");
  EXPECT_EQ(h->nativePort, 9123);
  ASSERT_NE(h->conf, nullptr);
  for (const ConfSection *s = h->conf->sections; s != nullptr; s = s->next) {
    if (std::strcmp(s->name, "jan") != 0) continue;
    for (const ConfParam *p = s->params; p != nullptr; p = p->next) {
      if (std::strcmp(p->key, "spawncmd") == 0) {
        EXPECT_EQ(p->value, cmd);
      }
    }
  }
  EXPECT_EQ(h->conf->lines, 13);
}

// The listing and the open read a section line alike: a header with text
// after it, or a line whose tail looks like one, is no voice for either.
TEST_F(Lines, TheListingAndTheOpenAgreeOnSectionLines) {
  struct {
    std::string file;
    std::vector<std::string> listed;
    const char *opened;  // name to open
    std::string message;
  } rows[] = {
      {"[ewa] ; primary\nmode = native\nfrequency = 8000\n", {}, "ewa", "Syntax error w linii 1"},
      {"[jan]\nmode = native\nfrequency = 8000\nnote = " + std::string(248, 'n') + "[ewa]\n", {"Jan"}, "ewa",
       "Brak sekcji [ewa] w konfiguracji"},
      {"[ewa]\nmode = native\nfrequency = 8000\n", {"Ewa"}, "ewa", "(opened)"},
  };
  for (const auto &row : rows) {
    write_conf(row.file);
    EXPECT_EQ(listed_voices(), row.listed) << row.file;
    EXPECT_EQ(open_message(row.opened), row.message) << row.file;
  }
}

// A port outside 1..65535, from the file or from the caller, fails the open
// with the address message instead of wrapping into another port.
TEST_F(Lines, PortsOutsideTheirRangeFailTheOpen) {
  struct {
    const char *key;
    int argument;
    std::string message;
  } rows[] = {
      {"70000", 0, "Błędny adres 127.0.0.1:70000 w sekcji [ewa]"},
      {"0", 0, "Błędny adres 127.0.0.1:0 w sekcji [ewa]"},
      {"-1", 0, "Błędny adres 127.0.0.1:-1 w sekcji [ewa]"},
      {"x", 0, "Błędny adres 127.0.0.1:0 w sekcji [ewa]"},
      {"9123", 65536, "Błędny adres 127.0.0.1:65536 w sekcji [ewa]"},
      {"9123", -5, "Błędny adres 127.0.0.1:-5 w sekcji [ewa]"},
      {"65535", 0, "(opened)"},
      {"70000", 1, "(opened)"},
  };
  for (const auto &row : rows) {
    write_conf(std::string("[ewa]\nmode = native\nfrequency = 8000\nport = ") + row.key + "\n");
    EXPECT_EQ(open_message("ewa", nullptr, row.argument), row.message) << row.key << " / " << row.argument;
  }
  write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = x\nport = 70000\n");
  EXPECT_EQ(open_message("ewa"), "Błędny adres 127.0.0.1:70000 w sekcji [ewa]");
}

void put16(std::string &w, size_t at, uint16_t v) {
  w[at] = static_cast<char>(v & 0xff);
  w[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string &w, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) w[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A 16-bit mono PCM WAV at rate, as a bridge writes it.
std::string pcm_wav(uint32_t rate) { return bridgetest::wav_bytes(16, rate, {100, -200, 300, -400}); }

class WavFormats : public ScratchDir {};

// Only RIFF/WAVE with 16-bit mono PCM between 8000 and 96000 Hz is speech;
// anything else fails with one clear message, and sets no sample rate.
TEST_F(WavFormats, OnlySixteenBitMonoPcmIsSpeech) {
  const std::string bad = "Nieobsługiwany format wyniku WAV (wymagany RIFF/WAVE, PCM 16 bitów, mono, 8000-96000 Hz)";
  auto with = [](uint32_t rate, size_t at, int width, uint32_t value) {
    std::string w = pcm_wav(rate);
    if (width == 2) put16(w, at, static_cast<uint16_t>(value));
    else put32(w, at, value);
    return w;
  };
  std::string rifx = pcm_wav(22050);
  rifx.replace(0, 4, "RIFX");
  std::string avi = pcm_wav(22050);
  avi.replace(8, 4, "AVI ");
  struct {
    const char *title;
    std::string wav;
    std::string message;  // empty: speech
  } rows[] = {
      {"22050 Hz", pcm_wav(22050), ""},
      {"8000 Hz", pcm_wav(8000), ""},
      {"96000 Hz", pcm_wav(96000), ""},
      {"8-bit", with(22050, 34, 2, 8), bad},
      {"stereo", with(22050, 22, 2, 2), bad},
      {"float", with(22050, 20, 2, 3), bad},
      {"0 Hz", pcm_wav(0), bad},
      {"4000 Hz", pcm_wav(4000), bad},
      {"192000 Hz", pcm_wav(192000), bad},
      {"RIFX", rifx, bad},
      {"not WAVE", avi, bad},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.title);
    std::string wav = row.wav;
    FakeBridge bridge(
        [wav](int i, Peer &peer) {
          std::string line;
          if (i == 0) {
            if (peer.read_line(&line)) peer.send("297:S:1:IVONA 2 Ewa:F:415:IVONA\n200 OK\n");
            return;
          }
          bridgetest::accept_commands(peer);
          if (peer.read_line(&line)) peer.send("200:x:" + std::to_string(wav.size()) + "\n" + wav);
          peer.drain(2000);
        },
        2);
    write_conf("[ewa]\nmode = opensapi.rockbox\npatch = brenic\nvoice = \"IVONA 2 Ewa\"\nport = " +
               std::to_string(bridge.port()) + "\n");
    char *err = nullptr;
    HandlePtr h(ORVA_open("ewa", &err));
    CText open_error(err);
    ASSERT_TRUE(h) << (err != nullptr ? err : "");
    int32_t count = 0;
    err = nullptr;
    char text[] = "x";
    Owned<int16_t> samples(ORVA_fetchWave(h.get(), ORVA_initWave(h.get(), text, nullptr), &count, &err));
    CText owned(err);
    if (row.message.empty()) {
      ASSERT_TRUE(samples) << (err != nullptr ? err : "");
      EXPECT_EQ(count, 4);
      EXPECT_EQ(samples.get()[2], 300);
    } else {
      EXPECT_FALSE(samples);
      EXPECT_EQ(err != nullptr ? std::string(err) : "", row.message);
      EXPECT_EQ(h->frequency, 0);
    }
  }
}

}  // namespace
