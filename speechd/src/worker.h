// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Synthesis runs in a worker process per message.  ORVA_getSentence blocks
// until the engine has answered; ending the worker with SIGKILL abandons the
// request at once, and the kernel closes its engine connection, which tells
// the engine to stop.  A cancelled thread could not promise that: the
// library keeps the descriptor and buffer of a request on its stack.
#ifndef SD_ORVANTA_WORKER_H
#define SD_ORVANTA_WORKER_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvanta.h"
#include "plan.h"
#include "prosody.h"

namespace orvanta::sd {

// What a worker reports, in the order the message is to be heard.
struct Record {
  enum Type : uint8_t { Audio = 1, Mark, SentenceEnd, Error, Done };
  Type type = Done;
  int rate = 0;                  // Audio
  std::vector<int16_t> samples;  // Audio
  std::string text;              // Mark: name; Error: the library's message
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

// Forks a worker for the steps: its results arrive on *fd (non-blocking, its
// reading end).  -1 when no worker could be made.  With engine_starting,
// the worker first waits (a few seconds at most) until the native engine
// accepts connections: another worker is starting it, and a refused connect
// would make the library start a second one and wait a second for it.
pid_t start_worker(OrvaHandle *handle, const std::vector<Step> &steps, const Prosody &prosody, int *fd,
                   bool engine_starting = false);

// Ends a worker (SIGKILL) and reaps it.
void end_worker(pid_t pid);

// The body of a worker, exposed for tests: writes the records to fd.
void run_steps(int fd, OrvaHandle *handle, const std::vector<Step> &steps, const Prosody &prosody);

}  // namespace orvanta::sd

#endif
