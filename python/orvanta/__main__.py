# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: LGPL-2.1-or-later
"""python3 -m orvanta [-v VOICE] [-o FILE.wav] TEXT...: speaks TEXT into a WAV
file, or to standard output when that is not a terminal, else to the sound
card through SoX's play."""

from __future__ import annotations

import argparse
import io
import shutil
import subprocess
import sys
from typing import List, Optional

import orvanta


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m orvanta",
                                description="Speaks a Polish text through a voice of orvanta.cfg.")
    p.add_argument("-v", "--voice", help="voice (section of orvanta.cfg); the first one when absent")
    p.add_argument("-o", "--output", help="WAV file to write ('-' for standard output)")
    p.add_argument("-p", "--pauses", type=float, default=1.0, help="pause factor (default 1.0)")
    p.add_argument("--list-voices", action="store_true", help="print the voice names and end")
    p.add_argument("text", nargs="*", help="the text to speak")
    return p


def main(argv: Optional[List[str]] = None) -> int:
    args = _parser().parse_args(argv)
    try:
        if args.list_voices:
            for name in orvanta.voices():
                print(name)
            return 0
        if not args.text:
            _parser().error("no text given")
        name = args.voice or next(iter(orvanta.voices()), None)
        if name is None:
            raise orvanta.Error("brak glosow w orvanta.cfg")
        with orvanta.Voice(name) as voice:
            speech = voice.speak(" ".join(args.text), pauses=args.pauses)
        target = args.output or ("-" if not sys.stdout.isatty() else None)
        if target == "-":
            buf = io.BytesIO()
            speech.write_wav(buf)
            sys.stdout.buffer.write(buf.getvalue())
            sys.stdout.buffer.flush()
        elif target:
            speech.write_wav(target)
        else:
            return _play(speech)
    except orvanta.Error as e:
        print(f"orvanta: {e}", file=sys.stderr)
        return 1
    return 0


def _play(speech: orvanta.Speech) -> int:
    player = shutil.which("play")
    if player is None:
        print("orvanta: brak programu play (SoX); podaj -o PLIK.wav", file=sys.stderr)
        return 1
    buf = io.BytesIO()
    speech.write_wav(buf)
    return subprocess.run([player, "-q", "-t", "wav", "-"], input=buf.getvalue()).returncode


if __name__ == "__main__":
    sys.exit(main())
