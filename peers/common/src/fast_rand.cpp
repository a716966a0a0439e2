// SPDX-FileCopyrightText: 2027 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rand() without glibc's lock, for the stand-in engine.
//
// A breathy voice (our "ewa" is pl+f2) makes espeak-ng draw a random number
// for every sample, and glibc's rand() takes and gives back a lock around
// each draw: in the engine's profile of a book that lock took a fifth of the
// samples, more than any of espeak-ng's own loops (in CPU time, without it,
// the engine does the book in about 4 % less).  Defined in the program,
// these functions take the place of libc's for espeak-ng too.  They run
// glibc's own generator (random_r on a state set up exactly as glibc's
// initial one, initstate(1, table, 128)), so the sequence, and with it every
// sample, is the same; only the lock is gone.
//
// No lock means one thread: the engine calls espeak-ng from one thread only
// (synchronous output), and its workers are processes.  The bridge keeps
// libc's, as its serving process runs threads.
#include <cstdint>
#include <cstdlib>

#include "fast_rand.h"

namespace {

char table[128];
random_data state;
bool ready = false;

void set_up() {
  state = {};
  initstate_r(1, table, sizeof table, &state);
  ready = true;
}

}  // namespace

namespace standin {

int draw() {
  if (!ready) set_up();
  int32_t r = 0;
  random_r(&state, &r);
  return static_cast<int>(r);
}

void seed(unsigned value) {
  if (!ready) set_up();
  srandom_r(value, &state);
}

}  // namespace standin

extern "C" {
int rand(void) noexcept { return standin::draw(); }
long random(void) noexcept { return standin::draw(); }
void srand(unsigned value) noexcept { standin::seed(value); }
void srandom(unsigned value) noexcept { standin::seed(value); }
}
