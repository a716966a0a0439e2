#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: install what is missing, build, and speak a Polish sentence
# into a WAV file through orvanta-say and the stand-in espeak engine, which the
# library starts by itself on first use.  Plays the file when a sound device
# is there.  Usage: scripts/demo.sh [words to speak...]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target orvanta-say espeak-engine

# A folder of its own: its orvanta.cfg takes precedence over ~/.orvanta.cfg.
# A port of this user's own (the rule of the sample configuration), so the
# demos of two users on one machine never meet on one engine.
port=$((9123 + $(id -u) % 20000))
demo=$root/build/demo
mkdir -p "$demo"
sed 's/^idle = .*/idle = 120/' peers/espeak-engine/voices/ewa >"$demo/ewa"
cat >"$demo/orvanta.cfg" <<CFG
[ewa]
mode = native
frequency = 22050
port = $port
sex = female
respawn = yes
ivonacl = $root/build/peers/espeak-engine/espeak-engine
voice = $demo/ewa
CFG

out=$demo/powitanie.wav
if [ "$#" -eq 0 ]; then
  set -- "Dzień dobry! Mówi Orvanta, polski syntezator mowy. Zażółć gęślą jaźń."
fi
cd "$demo"
"$root/build/orvanta-say/orvanta-say" -v ewa -o "$out" "$@"
echo "Zapisano mowę: $out ($(soxi -D "$out") s, $(soxi -r "$out") Hz)"
if play -q -n trim 0 0.01 >/dev/null 2>&1; then
  play -q "$out" || true
else
  echo "(brak urządzenia dźwiękowego: plik nie został odtworzony)"
fi
