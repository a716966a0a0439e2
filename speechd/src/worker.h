// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Synthesis runs in a worker process per message, and the voice is opened
// there too: an open may wait on a bridge for its read time-out, and
// ORVA_getSentence blocks until the engine has answered.  Ending the worker
// with SIGKILL abandons all of it at once, and the kernel closes its engine
// connection, which tells the engine to stop.  A cancelled thread could not
// promise that: the library keeps the descriptor and buffer of a request on
// its stack.
#ifndef SD_ORVANTA_WORKER_H
#define SD_ORVANTA_WORKER_H

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orvanta.h"
#include "plan.h"
#include "prosody.h"
#include "settings.h"

namespace orvanta::sd {

// What a worker reports, in the order the message is to be heard.
struct Record {
  enum Type : uint8_t {
    Audio = 1,
    Mark,
    SentenceEnd,
    Error,       // the library's message: the message cannot go on
    Done,
    Opened,      // text: the voice that speaks; rate: its rate when known
    OpenFailed,  // text: voice, TAB, the library's message
    Voice,       // INIT: text: name, TAB, variant
    Log,         // text: a line for the module's log
  };
  Type type = Done;
  int rate = 0;                  // Audio, Opened
  std::vector<int16_t> samples;  // Audio
  std::string text;
};

// Incremental parser of a worker's byte stream.
class RecordReader {
 public:
  void feed(const char *data, size_t n) { buf_.append(data, n); }
  // The next whole record, if one has arrived.
  bool next(Record *out);

 private:
  std::string buf_;
  size_t pos_ = 0;
};

std::string encode_record(const Record &r);

// One message: the voices to try, in order (the first that opens speaks),
// and what to say.  The worker plans it too: a message of megabytes is cut
// into its steps there, not in the loop that must answer STOP.
struct Job {
  std::vector<std::string> voices;
  MessageKind kind = MessageKind::Speak;
  std::string data;
  Settings settings;
  Prosody prosody;
  std::string icon_folder;
};

// INIT's check: the voices of orvanta.cfg, and whether the default one (or,
// when the configured one does not exist, the file's first) opens and its
// engine answers.  Reports Log, Voice, Opened (the default) and Done, or
// Error with the library's message.
struct Probe {
  std::string default_voice;  // empty: the file's first
};

// Forks a worker: its results arrive on *fd (non-blocking, its reading end).
// -1 when no worker could be made.
pid_t start_worker(const Job &job, int *fd);
pid_t start_probe(const Probe &probe, int *fd);

// Ends a worker (SIGKILL) and reaps it.
void end_worker(pid_t pid);

// The bodies of the two, exposed for tests: write their records to fd.
void run_job(int fd, const Job &job);
void run_probe(int fd, const Probe &probe);

// A sample rate the module can frame: 8000..96000 Hz.
bool usable_rate(int rate);

// Where each mark of a sentence falls in its audio: the mark's share of the
// letters, moved to the middle of a pause of the speech (a word boundary
// the engine made audible) when one lies near; in order, and never past
// the speech's end.  speech: the sentence's samples without the pause after it.
std::vector<size_t> mark_positions(std::span<const int16_t> speech, int rate, const std::vector<MarkAt> &marks);

}  // namespace orvanta::sd

#endif
