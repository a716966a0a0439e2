#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the real speech-dispatcher server and spd-say, PulseAudio with a
# null sink recorded by parec, the stand-in engine espeak-engine.
#   e2e.sh MODULE ENGINE VOICEFILE RECORDING_ENGINE
# Exits 77 (skipped) when not root or a program is missing.
set -u
# The server takes a module path as absolute only.
module=$(realpath "$1") engine=$(realpath "$2") voicefile=$(realpath "$3") recorder=$(realpath "$4")

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "runs as root only (a headless server and PulseAudio of its own)"
for p in speech-dispatcher spd-say pulseaudio pactl parec sox ss iconv; do
  command -v "$p" >/dev/null 2>&1 || skip "$p is not installed"
done

dir=$(mktemp -d /tmp/sd-orvanta-e2e-XXXXXX)
pids=""
failed=0
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do
    i=0
    while kill -0 "$p" 2>/dev/null && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$p" 2>/dev/null
  done
  [ $failed -eq 0 ] || { echo "--- logs"; tail -n 40 "$dir"/log/*.log 2>/dev/null; }
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*"; failed=1; }
# wait_for SECONDS COMMAND...: retries the command every 50 ms.
wait_for() {
  t=$1; shift
  i=0
  while ! "$@" >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt $((t * 20)) ] && return 1
    sleep 0.05
  done
}

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
conf="$HOME/.config/speech-dispatcher"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$conf/modules" "$dir/log"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK

# The stand-in engine on a free port of its own.
port=$((20000 + $$ % 20000))
while ss -Hltn "sport = :$port" | grep -q .; do port=$((port + 1)); done
"$engine" --port "$port" -l "$voicefile" 2>"$dir/log/engine.log" &
pids="$pids $!"
"$recorder" "$dir/requests" >"$dir/recorder.port" 2>"$dir/log/recorder.log" &
pids="$pids $!"
wait_for 5 test -s "$dir/recorder.port" || { fail "recording engine did not start"; exit 1; }
cat >"$HOME/.orvanta.cfg" <<CFG
[ewa]
mode = native
frequency = 22050
port = $port
sex = female

[zapis]
mode = native
frequency = 22050
port = $(cat "$dir/recorder.port")
sex = male
CFG
echo 'OrvantaDefaultVoice "ewa"' >"$conf/modules/orvanta.conf"

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  -L "module-null-sink sink_name=cap rate=22050 channels=1" \
  -L "module-native-protocol-unix auth-anonymous=1" >"$dir/log/pulse.log" 2>&1 &
pids="$pids $!"
wait_for 10 pactl info || { fail "PulseAudio did not start"; exit 1; }

# The server's file is also the user's, so that a client never starts a
# server of its own (DisableAutoSpawn) while ours is coming up.
cat >"$conf/speechd.conf" <<CONF
CommunicationMethod "unix_socket"
SocketPath "$dir/speechd.sock"
Timeout 0
LogDir "$dir/log"
LogLevel 3
AudioOutputMethod "pulse"
AudioPulseDevice "cap"
AddModule "orvanta" "$module" "orvanta.conf"
DefaultModule orvanta
LanguageDefaultModule "pl" "orvanta"
DefaultVoiceType "FEMALE1"
DisableAutoSpawn
CONF
export SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock"
speech-dispatcher -s -t 0 -C "$conf" -P "$dir/sd.pid" >"$dir/log/server.out" 2>&1 &
server=$!
pids="$server $pids"
wait_for 10 timeout 2 spd-say -O || { fail "speech-dispatcher did not answer"; exit 1; }

# record NAME COMMAND...: runs the command while parec records the sink.
record() {
  name=$1; shift
  parec -d cap.monitor --rate=22050 --channels=1 --format=s16le --file-format=wav "$dir/$name.wav" &
  rec=$!
  sleep 0.3
  "$@"
  sleep 0.3
  kill -INT $rec
  wait $rec 2>/dev/null
}
# speech FILE: "length rms" of the speech in a recording.
speech() {
  sox "$1" -n silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse stat 2>&1 |
    awk '/^Length/ {l=$3} /^RMS +amplitude/ {r=$3} END {print l+0, r+0}'
}
# between VALUE LOW HIGH
between() { awk -v v="$1" -v a="$2" -v b="$3" 'BEGIN {exit !(v >= a && v <= b)}'; }

text="Zażółć gęślą jaźń. Dzień dobry, tu mówi syntezator Orvanta przez serwer mowy."

echo "# speaking through the module"
record normal timeout 30 spd-say -o orvanta -l pl -w "$text"
set -- $(speech "$dir/normal.wav")
normal=$1
echo "speech $1 s, RMS $2"
between "$1" 2 12 || fail "speech length $1 s"
between "$2" 0.02 0.9 || fail "loudness (RMS) $2"

echo "# rate 100 is about three times faster"
record fast timeout 30 spd-say -o orvanta -l pl -r 100 -w "$text"
set -- $(speech "$dir/fast.wav")
echo "speech $1 s against $normal s"
between "$(awk -v f="$1" -v n="$normal" 'BEGIN {print f / n}')" 0.25 0.45 || fail "fast speech $1 s of $normal s"

echo "# voices"
voices=$(timeout 10 spd-say -o orvanta -L)
echo "$voices"
echo "$voices" | grep -Eq '^ *ewa +pl +female$' || fail "ewa not listed"
echo "$voices" | grep -Eq '^ *zapis +pl +male$' || fail "zapis not listed"

echo "# Polish letters reach the engine intact"
timeout 20 spd-say -o orvanta -y zapis -w "Zażółć gęślą jaźń"
printf '%s\n' "Zażółć gęślą jaźń" | iconv -f UTF-8 -t ISO-8859-2 >"$dir/expected"
cmp -s "$dir/requests" "$dir/expected" || { fail "engine received other bytes"; od -c "$dir/requests" | head; }

echo "# spd-say -S silences a long message"
long="$text $text $text $text $text"
parec -d cap.monitor --rate=22050 --channels=1 --format=s16le --file-format=wav "$dir/stop.wav" &
rec=$!
sleep 0.3
t0=$(date +%s%N)
timeout 5 spd-say -o orvanta -l pl "$long"
sleep 1.5
t1=$(date +%s%N)
timeout 5 spd-say -S
sleep 0.8
kill -INT $rec
wait $rec 2>/dev/null
set -- $(speech "$dir/stop.wav")
# The speech cannot have begun before spd-say was called, so it may last at
# most until the stop, plus one chunk and the server's own way from the
# client to its audio output, which on a loaded machine (a sanitizer build
# among parallel tests) has been seen to take over half a second: the bound
# is generous (a message that went on would last half a minute), and the
# benchmark measures how soon the module's audio ends.
allowed=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e9 + 1.5}')
echo "speech $1 s, at most $allowed s allowed"
between "$1" 0.3 "$allowed" || fail "audio went on after the stop: $1 s"

echo "# the server ends its module"
mod=$(ps -o pid= --ppid "$server" | tr -d ' ' | head -n 1)
kill "$server"
wait_for 5 sh -c "! kill -0 $server 2>/dev/null" || fail "server did not end"
[ -z "$mod" ] || wait_for 3 sh -c "! kill -0 $mod 2>/dev/null" || fail "module $mod outlived the server"
grep -q "sd_orvanta" "$dir/log/orvanta.log" 2>/dev/null && { echo "module log:"; cat "$dir/log/orvanta.log"; }

[ $failed -eq 0 ] && echo "end to end: all passed"
exit $failed
