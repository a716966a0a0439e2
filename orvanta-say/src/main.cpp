// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// orvanta-say: speaks its command line, a file or its standard input through
// liborvanta into one SoX process, sentence by sentence.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input_text.h"
#include "interrupts.h"
#include "options.h"
#include "orvanta.h"
#include "player.h"
#include "progress.h"
#include "script.h"
#include "synthesis.h"

namespace {

using say::Settings;

// Pauses between sentences, in seconds at -p 1: the samples of a sentence
// come without the engine's silence around them, so the reader makes its own.
double pause_after(sentences::Boundary boundary) {
  switch (boundary) {
    case sentences::Boundary::Cut: return 0.15;
    case sentences::Boundary::Sentence: return 0.35;
    case sentences::Boundary::Paragraph: return 0.75;
    case sentences::Boundary::End: break;
  }
  return 0.0;
}

// A pause factor far beyond any use would write hours of silence.
constexpr double longest_pause = 10.0;

std::string join_words(const std::vector<std::string> &words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

// The first words of a sentence, for a message: a few words or about sixty
// bytes, never cut inside a character.
std::string first_words(const std::string &text) {
  constexpr size_t most = 60;
  std::string flat = text;
  for (char &c : flat)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (flat.size() <= most) return flat;
  size_t cut = flat.rfind(' ', most);
  if (cut == std::string::npos || cut < most / 2) {
    cut = most;
    while (cut > 0 && (static_cast<unsigned char>(flat[cut]) & 0xC0) == 0x80) --cut;
  }
  return flat.substr(0, cut) + "...";
}

void report_failure(const say::Spoken &spoken, size_t number, bool reading) {
  std::fprintf(stderr, "%s\n", spoken.error.c_str());
  if (reading)
    std::fprintf(stderr, "orvanta-say: zdanie %zu: \"%s\"\n", number, first_words(spoken.line.text).c_str());
  if (!spoken.hint.empty()) std::fprintf(stderr, "%s\n", spoken.hint.c_str());
}

// The text source: the words, or a file or standard input read as it comes.
std::unique_ptr<say::Script> open_script(const Settings &s, bool *reading) {
  const char *input = s.input;
  if (input == nullptr && s.words.empty() && isatty(0) != 1) input = "-";
  *reading = input != nullptr;
  if (input == nullptr) return std::make_unique<say::Script>(s.words.empty() ? "Test testowy" : join_words(s.words));
  if (std::strcmp(input, "-") == 0) return std::make_unique<say::Script>(0, "standardowego wejscia", s.encoding);
  int fd = open(input, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "orvanta-say: nie mozna otworzyc %s: %s\n", input, std::strerror(errno));
    return nullptr;
  }
  // A folder opens but cannot be read: said now, before any player starts.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "orvanta-say: blad odczytu pliku %s: %s\n", input, std::strerror(EISDIR));
    close(fd);
    return nullptr;
  }
  return std::make_unique<say::Script>(fd, std::string("pliku ") + input, s.encoding);
}

struct Run {
  int status = 0;
  bool abandoned = false;  // a reader thread may still be blocked on its input
};

Run speak(const Settings &s, say::Script &script, bool reading, OrvaHandle *handle, say::Interrupts &interrupts) {
  Run run;
  int jobs = s.jobs > 0 ? s.jobs : say::default_jobs();
  say::Player player;
  const bool to_stdout = s.output != nullptr && std::strcmp(s.output, "-") == 0;
  // A native voice's rate is known before any synthesis: SoX starts while
  // the first sentence is made, not after it.  A bridge voice learns its
  // rate from the first result.
  if (reading && handle->mode == MODE_NATIVE && !player.start(say::player_command(handle->frequency, s), to_stdout)) {
    run.status = 1;
    return run;
  }
  say::Synthesis synthesis(script, s, handle, reading ? jobs : 1, reading);
  bool to_file = s.output != nullptr;
  // A signal ends the run here: no more sentences, and the sound card's
  // player stops at once (a file's writer is let finish its file).
  interrupts.on_signal([&] {
    synthesis.stop();
    if (!to_file) player.silence_now();
  });
  say::Progress progress(to_file && !s.quiet);
  double factor = std::isnan(s.pauses) ? 1.0 : std::max(s.pauses, 0.0);
  double pause = 0.0;  // seconds owed before the next sentence
  size_t written = 0;  // samples
  int frequency = 0;
  size_t i = 0;
  for (say::Spoken spoken; synthesis.take(i, &spoken); ++i) {
    if (!spoken.error.empty()) {
      progress.clear();
      report_failure(spoken, i + 1, reading);
      run.status = 1;
      break;
    }
    if (spoken.unspeakable) {
      pause = std::max(pause, std::min(pause_after(spoken.line.boundary) * factor, longest_pause));
      continue;
    }
    if (!player.started() && !player.start(say::player_command(spoken.frequency, s), to_stdout)) {
      run.status = 1;
      break;
    }
    frequency = spoken.frequency;
    if (written > 0) {
      auto gap = static_cast<size_t>(pause * frequency);
      if (!player.silence(gap)) break;
      written += gap;
    }
    auto count = static_cast<size_t>(spoken.length);
    if (!player.write(spoken.samples.get() + spoken.leading, count)) break;
    player.flush();
    // The other workers start once the first sound is on its way: started
    // before it, their threads and handles held the first byte of a long
    // text back behind theirs.
    synthesis.widen();
    synthesis.release(spoken);  // held no longer than its writing
    written += count;
    pause = std::min(pause_after(spoken.line.boundary) * factor, longest_pause);
    size_t total = 0;
    bool known = script.total(&total);
    progress.update(i + 1, total, known, frequency > 0 ? static_cast<double>(written) / frequency : 0.0);
  }
  interrupts.clear();
  bool complete = false;
  if (interrupts.status() == 0) {
    size_t total = 0;
    complete = script.total(&total) && i >= total;
  }
  if (!complete) {
    // Stopped early: nothing more is read or synthesised.
    script.abandon();
    synthesis.stop();
    run.abandoned = true;
  } else if (run.status == 0 && !script.error().empty()) {
    progress.clear();
    std::fprintf(stderr, "%s\n", script.error().c_str());
    run.status = 1;
  }
  // Nothing speakable at all still makes the (empty) file asked for.
  if (run.status == 0 && !player.started() && complete)
    if (!player.start(say::player_command(handle->frequency, s), to_stdout)) run.status = 1;
  progress.clear();
  if (player.started()) {
    size_t sent = player.sent();
    int played = player.finish();
    if (run.status == 0 || played == say::closed_output_status) run.status = played;
    if (run.status == 0) {
      std::string short_file = say::short_file(s, sent);
      if (!short_file.empty()) {
        std::fprintf(stderr, "%s\n", short_file.c_str());
        run.status = 1;
      }
    }
  }
  if (interrupts.status() != 0) run.status = interrupts.status();
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  // Each synthesis thread would get a malloc arena of its own, which keeps
  // the sentences it freed: with many requests in flight that is most of
  // the program's memory.  Two arenas serve threads that mostly wait.
  mallopt(M_ARENA_MAX, 2);
  // A sentence's speech (hundreds of KB) is received in growing steps while
  // other threads allocate theirs: inside an arena that leaves holes which
  // held twice the speech in flight.  Mapped blocks are returned whole when
  // freed and grow without copies; setting the threshold also stops malloc
  // from raising it to the largest block freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  Settings settings = say::parse_options(argc, argv);
  say::Interrupts interrupts;
  // System texts (strerror) in the user's language and characters; numbers
  // are read and written in the "C" locale all the same.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");

  if (settings.encoding != nullptr && !say::known_encoding(settings.encoding)) {
    std::fprintf(stderr, "orvanta-say: nieznane kodowanie: %s\n", settings.encoding);
    return 1;
  }
  bool reading = false;
  std::unique_ptr<say::Script> script = open_script(settings, &reading);
  if (script == nullptr) return 1;

  char *error = nullptr;
  OrvaHandle *handle = ORVA_openNetwork(settings.voice, settings.host, settings.port, &error);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", error != nullptr ? error : "?");
    std::free(error);
    if (reading) {
      script->abandon();
      std::fflush(nullptr);
      _exit(1);
    }
    return 1;
  }
  // Input that is no text is refused before a player starts.
  if (!script->examine()) {
    std::fprintf(stderr, "%s\n", script->error().c_str());
    ORVA_close(handle);
    return 1;
  }
  Run run = speak(settings, *script, reading, handle, interrupts);
  if (run.abandoned) {
    // The reader may still wait on its input: end without unwinding it.
    script.release();
    std::fflush(nullptr);
    _exit(run.status);
  }
  ORVA_close(handle);
  return run.status;
}
