#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang and runs them all
# at once, each for SECONDS (default 30) under ASan and UBSan; fails when any
# of them finds a crash.  Crashes are written to fuzz/crashes/ so they can be
# kept in fuzz/corpus/.
set -eu
cd "$(dirname "$0")/.."
secs=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all
mkdir -p fuzz/crashes
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT

run_one() { # name binary
  work=$runs/$1
  mkdir "$work"
  [ -d "fuzz/corpus/$1" ] && cp -r "fuzz/corpus/$1"/. "$work"/ 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$2" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=fuzz/crashes/"$1"- -print_final_stats=0 "$work" >"$work.log" 2>&1
}

# Each target in the background, its pid kept, so that every one is waited
# for and its own status read.
pids=""
for bin in build-fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  echo "fuzzing $name for ${secs}s"
  run_one "$name" "$bin" &
  pids="$pids $!:$name"
done
failed=""
for entry in $pids; do
  wait "${entry%%:*}" || failed="$failed ${entry#*:}"
done
for name in $failed; do
  tail -n 60 "$runs/$name.log"
  echo "fuzz target $name failed"
done
[ -z "$failed" ]
