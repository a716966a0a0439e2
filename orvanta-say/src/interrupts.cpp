// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupts.h"

#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace say {

namespace {

sigset_t handled() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// A process forked by any thread (the engine the library starts) must not
// inherit the blocked signals, or it could not be stopped by them.
void unblock_in_child() {
  sigset_t set = handled();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

Interrupts::Interrupts() {
  sigset_t set = handled();
  pthread_atfork(nullptr, nullptr, unblock_in_child);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Lives as long as the process, which ends without joining it.
  std::thread([this] { wait_for_signals(); }).detach();
}

void Interrupts::on_signal(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  action_ = std::move(action);
}

void Interrupts::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  action_ = nullptr;
}

void Interrupts::wait_for_signals() {
  sigset_t set = handled();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    // A closed terminal ends the run as a kill does.
    int status = 128 + (sig == SIGINT ? SIGINT : SIGTERM);
    int expected = 0;
    if (!status_.compare_exchange_strong(expected, status)) continue;  // already ending
    std::lock_guard<std::mutex> lock(mutex_);
    if (!action_) _exit(status);
    action_();
  }
}

}  // namespace say
