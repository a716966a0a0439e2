// SPDX-FileCopyrightText: 2027 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own rand() must give glibc's sequence number for number, or
// the voice's breath, and so its samples, would change.
#include <dlfcn.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "fast_rand.h"

namespace {

using RandFn = int (*)();
using SrandFn = void (*)(unsigned);

// libc's own functions, behind the program's.
RandFn libc_rand() { return reinterpret_cast<RandFn>(dlsym(RTLD_NEXT, "rand")); }
SrandFn libc_srand() { return reinterpret_cast<SrandFn>(dlsym(RTLD_NEXT, "srand")); }

TEST(FastRand, ReplacesLibcForTheWholeProgram) {
  ASSERT_NE(libc_rand(), nullptr);
  EXPECT_NE(libc_rand(), &rand);
}

// Unseeded first (what espeak-ng sees: it never seeds), then after seeds,
// including 0, which glibc takes as 1.
TEST(FastRand, GivesGlibcsSequence) {
  RandFn theirs = libc_rand();
  SrandFn their_seed = libc_srand();
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(their_seed, nullptr);
  for (int i = 0; i < 1000000; ++i) ASSERT_EQ(rand(), theirs()) << "draw " << i;
  for (unsigned s : {0u, 1u, 42u, 0x80000000u, 0xffffffffu}) {
    srand(s);
    their_seed(s);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(random(), static_cast<long>(theirs())) << "seed " << s << " draw " << i;
  }
}

}  // namespace
