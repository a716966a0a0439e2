#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca through sd_orvanta against Orca through the stock espeak-ng module.

    orca_bench.py MODULE ENGINE VOICEFILE [ROUNDS]

One headless session (see testsupport/orca_session.py); Orca is started in
turn with each module, ROUNDS times each (default 2), interleaved so that a
busy moment of the machine falls on both.  Every round types letters (key
echo: the key press to the first sound), presses Tab round the form (the
press to the first sound), and silences each long button label with Shift
0.8 s into it (the press to the end of the sound).  Then Orca's own SSML for
a button, a mark before every word, is replayed with spd-say against the same
text plain through each module: the length of the speech and the longest
silence inside it.  Prints a table and, on the last line, the figures as JSON.
Exits 77 when Xvfb cannot start.
"""

import json
import os
import signal
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
import orca_session as orca  # noqa: E402

MODULES = (("espeak-ng", "Polish", "sd_espeak-ng"), ("orvanta", "ewa", "sd_orvanta"))
LETTERS = "asdfghjklqwertyu"
TABS = 12  # three times round the form's four stops
# Into the label's sound: past the key's echo, which the stock module speaks
# whole before the label.
STOP_AFTER = 1.2


def ms(values):
    values = [v for v in values if v is not None]
    if not values:
        return {"n": 0}
    return {"n": len(values), "median_ms": round(statistics.median(values) * 1000, 1),
            "min_ms": round(min(values) * 1000, 1), "max_ms": round(max(values) * 1000, 1)}


def round_of(s, module, voice, got):
    s.start_desktop()
    start = s.start_orca(module, voice)
    if s.recorder.first_loud(start, 30) is None:
        raise orca.Failed(f"Orca says nothing through {module}")
    s.settle(1.0, 30)
    for letter in LETTERS:
        got["key echo"].append(s.key_to_sound(letter, 2.0))
        s.settle(0.25, 10)
    for _ in range(TABS):
        pressed = orca.now()
        got["Tab"].append(s.key_to_sound("Tab", 3.0))
        label = s.label_said(pressed, 0.5)
        if label:
            got["stop"].append(s.interrupt(label, after=STOP_AFTER))
        s.settle(0.4, 20)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 2
    # A run ended from outside still ends every process it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    s = orca.Session(*sys.argv[1:4])
    results = {m: {"key echo": [], "Tab": [], "stop": []} for m, _, _ in MODULES}
    replay = {}
    try:
        s.start_audio()
        s.start_speech()
        for _ in range(rounds):
            for module, voice, program in MODULES:
                before = s.written(program)
                try:
                    round_of(s, module, voice, results[module])
                except orca.Unavailable as e:
                    print(f"SKIP: {e}")
                    return 77
                s.stop_desktop()
                if s.written(program) - before < 44100:
                    raise orca.Failed(f"{program} sent hardly any audio: Orca did not speak through it")
        marked = [m for _, m in s.spoken() if "<mark" in m and orca.CANCEL_LABEL.split()[0] in m]
        if not marked:
            raise orca.Failed("Orca never sent the button's label")
        ssml = marked[-1]
        text = orca.plain_text(ssml)
        for module, voice, _ in MODULES:
            common = ["-o", module, "-l", "pl", "-y", voice]
            plain = s.replay(common + [text])
            with_marks = s.replay(common + ["-x", ssml])
            replay[module] = {"plain_s": round(plain[0], 3), "marked_s": round(with_marks[0], 3),
                              "ratio": round(with_marks[0] / plain[0], 3) if plain[0] else None,
                              "plain_longest_silence_ms": round(plain[1] * 1000),
                              "marked_longest_silence_ms": round(with_marks[1] * 1000)}
    finally:
        s.stop_orca()
        s.close()

    figures = {m: {k: ms(v) for k, v in results[m].items()} for m in results}
    for m in figures:
        figures[m]["marked SSML"] = replay.get(m)
    print(f"Orca 43 through speech-dispatcher, {rounds} rounds per module, interleaved")
    print(f"{'':28}" + "".join(f"{m:>16}" for m, _, _ in MODULES))
    for what in ("key echo", "Tab", "stop"):
        label = {"key echo": "key echo to sound, median", "Tab": "Tab to sound, median",
                 "stop": "Shift to silence, median"}[what]
        print(f"{label:28}" + "".join(f"{str(figures[m][what].get('median_ms', '-')) + ' ms':>16}" for m, _, _ in MODULES))
    for key, label in (("plain_s", "label plain, s"), ("marked_s", "label Orca's SSML, s"), ("ratio", "SSML / plain"),
                       ("plain_longest_silence_ms", "longest silence plain, ms"),
                       ("marked_longest_silence_ms", "longest silence SSML, ms")):
        print(f"{label:28}" + "".join(f"{str(replay[m][key]):>16}" for m, _, _ in MODULES))
    print(json.dumps(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
