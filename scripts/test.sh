#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test run: dependencies, a normal build with all tests, the Debian
# packages, a sanitizer build with all tests, then every fuzz target for a
# bounded time under ASan and UBSan.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# Every file says under which licence it is given (REUSE).
reuse lint >/dev/null || { reuse lint | tail -n 40; exit 1; }

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

# The Debian packages, built from a copy of the tree, checked by lintian and
# unpacked to check their files and dependencies.
scripts/packages.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_WERROR=ON -DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
echo "all tests passed"
