// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The public records are read by callers directly, so their layout is ABI.
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "orvanta.h"

#if defined(__x86_64__)
// Pins the byte layout of the public records at compile time, so a moved field stops the build
// before any test runs. The offsets hold for x86-64 only; the pid width, the mode numbers and the
// version check apply on every target.
static_assert(offsetof(OrvaHandle, sex) == 0);
static_assert(offsetof(OrvaHandle, frequency) == 4);
static_assert(offsetof(OrvaHandle, silmpx) == 8);
static_assert(offsetof(OrvaHandle, conf) == 16);
static_assert(offsetof(OrvaHandle, section) == 24);
static_assert(offsetof(OrvaHandle, mode) == 32);
static_assert(offsetof(OrvaHandle, timeout) == 36);
static_assert(offsetof(OrvaHandle, nativeAddr) == 40);
static_assert(offsetof(OrvaHandle, nativePort) == 56);
static_assert(offsetof(OrvaHandle, respawn) == 60);
static_assert(offsetof(OrvaHandle, ivonacl) == 64);
static_assert(offsetof(OrvaHandle, voice) == 72);
static_assert(offsetof(OrvaHandle, pid) == 80);
static_assert(offsetof(OrvaHandle, sapiAddr) == 84);
static_assert(offsetof(OrvaHandle, sapiPort) == 100);
static_assert(offsetof(OrvaHandle, patched) == 104);
static_assert(offsetof(OrvaHandle, path) == 112);
static_assert(offsetof(OrvaHandle, engine) == 120);
static_assert(offsetof(OrvaHandle, autospawn) == 124);
static_assert(offsetof(OrvaHandle, spawndir) == 128);
static_assert(offsetof(OrvaHandle, spawncmd) == 136);
static_assert(offsetof(OrvaHandle, wine) == 144);
// A field added after wine moves no offset above, so only the total size can reveal it.
static_assert(sizeof(OrvaHandle) == 152);

static_assert(offsetof(OrvaConf, sections) == 0);
static_assert(offsetof(OrvaConf, error) == 8);
static_assert(offsetof(OrvaConf, lines) == 16);
static_assert(offsetof(OrvaConf, failed) == 20);
static_assert(offsetof(ConfSection, next) == 0);
static_assert(offsetof(ConfSection, name) == 8);
// 8 + 32 = 40, so params follows the name with no gap; a longer name would shift it.
static_assert(sizeof(ConfSection::name) == 32);
static_assert(offsetof(ConfSection, params) == 40);
static_assert(offsetof(ConfParam, next) == 0);
static_assert(offsetof(ConfParam, value) == 8);
static_assert(offsetof(ConfParam, key) == 16);
#endif

// sizeof does not evaluate its operand, so the null pointer is never dereferenced.
static_assert(sizeof(((OrvaHandle *)nullptr)->pid) == 4);
// Callers compile these numbers in, so renumbering would break programs already built.
static_assert(MODE_NATIVE == 1 && MODE_SAPI == 2);

TEST(Abi, VersionIsStaticText) {
  const char *a = ORVA_version();
  EXPECT_STREQ(a, ORVANTA_PROJECT_VERSION);
  // Compares addresses, not text: a fresh buffer per call would fail here.
  EXPECT_EQ(a, ORVA_version());
}
