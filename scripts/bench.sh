#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a Release tree and runs every benchmark (each holds its own baseline).
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
for b in $(find build-bench -name '*_bench' -type f -perm -u+x | sort); do
  echo "== ${b##*/}"
  "$b" "$@"
done
# Orca itself, headless, through the module and through the stock espeak-ng
# module in the same run (skipped, exit 77, where Xvfb cannot start).
echo "== orca_bench"
python3 bench/orca_bench.py build-bench/speechd/sd_orvanta build-bench/peers/espeak-engine/espeak-engine \
  peers/espeak-engine/voices/ewa || [ $? -eq 77 ]
