// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C, a kill and a closed terminal: SIGINT, SIGTERM and SIGHUP (taken
// as SIGTERM) are waited for by a thread of their own, so that a run can end
// as a whole: the progress line removed, SoX's input closed so that it
// finishes its file, and the status a shell expects (130, 143).
#ifndef ORVANTA_SAY_INTERRUPTS_H
#define ORVANTA_SAY_INTERRUPTS_H

#include <atomic>
#include <functional>
#include <mutex>

namespace say {

class Interrupts {
 public:
  // Blocks the signals in this thread (and so in every thread it starts
  // later) and starts the waiting thread.  Made once, before any thread.
  Interrupts();
  Interrupts(const Interrupts &) = delete;
  Interrupts &operator=(const Interrupts &) = delete;

  // What to do when a signal comes while a run is on; without an action the
  // process ends at once with the signal's status.
  void on_signal(std::function<void()> action);
  void clear();
  // 0, or the exit status the signal that came asks for.
  int status() const { return status_; }

 private:
  void wait_for_signals();

  std::mutex mutex_;
  std::function<void()> action_;
  std::atomic<int> status_{0};
};

}  // namespace say

#endif
