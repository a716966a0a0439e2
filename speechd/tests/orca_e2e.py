#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca itself speaking through sd_orvanta, headless and recorded.

    orca_e2e.py MODULE ENGINE VOICEFILE

Orca, set to the module with the stand-in engine (started by the library),
reads a small zenity form; keys go in through XTest and the sound is recorded
from a PulseAudio null sink.  Checks that Orca's start-up speech is heard,
typed letters are echoed, a Tab's focus change is announced, a key press
silences long speech within 150 ms, and Orca's own SSML (a mark before every
word) lasts no more than 3 % longer than the same text plain.

Exits 77 (skipped) when Xvfb cannot start; 1 on a failure.
"""

import os
import signal
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
import orca_session as orca  # noqa: E402

LETTERS = "asdfghjklp"
STOP_WITHIN = 0.150
MARKS_WITHIN = 1.03

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def fmt(seconds):
    return "none" if seconds is None else f"{seconds * 1000:.0f} ms"


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    # A run ended from outside still ends every process it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    s = orca.Session(*sys.argv[1:4], keep=bool(os.environ.get("ORCA_E2E_KEEP")))
    try:
        try:
            s.start_desktop()
        except orca.Unavailable as e:
            print(f"SKIP: {e}")
            return 77
        s.start_audio()
        s.start_speech()
        if not s.polish:
            print("note: no pl_PL.UTF-8 locale (scripts/deps.sh makes it): Orca speaks its own words in English")

        print("# start-up speech", flush=True)
        ours0, stock0 = s.written("sd_orvanta"), s.written("sd_espeak-ng")
        start = s.start_orca("orvanta", "ewa")
        heard = s.recorder.first_loud(start, 30)
        check(heard is not None, "Orca's start-up speech is heard")
        if heard is None:
            return 1
        s.settle(1.0, 30)
        ours, stock = s.written("sd_orvanta") - ours0, s.written("sd_espeak-ng") - stock0
        # A second of audio is 44 kB on the wire; the stock module speaks nothing.
        check(ours > 44100 and stock < ours // 10,
              f"it came through sd_orvanta (wrote {ours} bytes; sd_espeak-ng {stock})")

        print("# key echo", flush=True)
        echoed = []
        for letter in LETTERS:
            echoed.append(s.key_to_sound(letter, 2.0))
            s.settle(0.25, 10)
        got = [e for e in echoed if e is not None]
        check(len(got) >= 9, f"typed letters echoed: {len(got)} of {len(LETTERS)}"
              f" (median {fmt(statistics.median(got)) if got else 'none'})")

        print("# focus change", flush=True)
        pressed = orca.now()
        tab = s.key_to_sound("Tab", 3.0)
        # Orca echoes the key, then speaks the entry that has the focus now
        # (zenity does not label its entries: Orca names the role only).
        said = orca.wait_until(lambda: len(s.spoken(pressed)) >= 2, 5) and [orca.plain_text(m) for _, m in s.spoken(pressed)]
        check(tab is not None and bool(said), f"a Tab to the second entry is announced: {said} ({fmt(tab)} to sound)")
        s.settle(0.5, 20)

        print("# a key press silences long speech", flush=True)
        stops = []
        for _ in range(3):
            pressed = s.keys.press("Tab")  # to the button with the long label
            label = s.label_said(pressed)
            stops.append(s.interrupt(label, after=1.2) if label else None)
            s.settle(0.4, 20)
            s.keys.press("Tab", modifier="Shift_L")  # back to the entry
            s.settle(0.5, 20)
        measured = [x for x in stops if x is not None]
        check(len(measured) == len(stops) and statistics.median(measured) <= STOP_WITHIN,
              "speech ends within 150 ms of a key press: " + ", ".join(fmt(x) for x in stops))

        print("# Orca's marked SSML against plain text", flush=True)
        marked = [m for _, m in s.spoken() if "<mark" in m and orca.CANCEL_LABEL.split()[0] in orca.plain_text(m)]
        check(bool(marked), "Orca sends the button's label as SSML with marks")
        if marked:
            ssml = marked[-1]
            text = orca.plain_text(ssml)
            print(f"  {ssml}")
            common = ["-o", "orvanta", "-l", "pl", "-y", "ewa"]
            plain_len, plain_gap = s.replay(common + [text])
            ssml_len, ssml_gap = s.replay(common + ["-x", ssml])
            ratio = ssml_len / plain_len if plain_len else float("inf")
            check(plain_len > 1.0 and ratio <= MARKS_WITHIN,
                  f"with marks {ssml_len:.2f} s against {plain_len:.2f} s plain ({(ratio - 1) * 100:+.1f} %);"
                  f" longest silence {ssml_gap * 1000:.0f} ms against {plain_gap * 1000:.0f} ms")
    except orca.Failed as e:
        check(False, str(e))
    finally:
        if failures:
            for name in ("sd.log", "orvanta.log", "orca-orvanta.log", "orca-speech.jsonl"):
                text = s.log(name)
                if text:
                    print(f"--- {name}\n" + "\n".join(text.splitlines()[-20:]))
        s.stop_orca()
        s.close()
    if failures:
        return 1
    print("Orca end to end: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
