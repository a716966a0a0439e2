#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Held-out real-text cases (bench/spoken_eval.tsv) read by espeak-ng's
Polish voice three ways: the text as it is (espeak-ng alone), what
ORVA_toiso2 alone sends, and what the library sends with its spoken-form
stage (ORVA_spokenForm, then ORVA_toiso2).  A case sounds right when
`espeak-ng -v pl -q -x` gives the same phonemes as for the careful reading.
The library's markers are turned into what the stand-in engine makes of
them ("~'" an apostrophe, "~!" nothing) before espeak-ng reads the text.

usage: scripts/spoken-eval.py [--lib build/liborvanta/liborvanta.so.0]
                              [--cases bench/spoken_eval.tsv] [-v]"""
import argparse
import ctypes
import os
import re
import subprocess
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def unescape(s):
    def one(m):
        return chr(int(m.group(1) or m.group(2), 16))
    return re.sub(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})", one, s)


def load_cases(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            kind, source, text, reading = line.split("\t")
            text = unescape(text)
            if text.startswith("NFD:"):
                text = unicodedata.normalize("NFD", text[4:])
            cases.append((kind, source, text.encode(), reading.encode()))
    return cases


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.libc = ctypes.CDLL(None)
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.lib.ORVA_toiso2.restype = ctypes.c_void_p
        self.lib.ORVA_toiso2.argtypes = [ctypes.c_char_p]
        self.lib.ORVA_spokenForm.restype = ctypes.c_void_p
        self.lib.ORVA_spokenForm.argtypes = [ctypes.c_char_p, ctypes.c_void_p]

    def _take(self, p):
        if not p:
            return b""
        s = ctypes.string_at(p)
        self.libc.free(p)
        return s

    def toiso2(self, utf8):
        iso = self._take(self.lib.ORVA_toiso2(utf8))
        text = iso.decode("iso-8859-2").replace("~'", "'").replace("~!", "")
        return text.encode()

    def spoken(self, utf8):
        return self.toiso2(self._take(self.lib.ORVA_spokenForm(utf8, None)))


def phonemes(text):
    out = subprocess.run(["espeak-ng", "-v", "pl", "-q", "-x", "--stdin"], input=text,
                         capture_output=True, check=True).stdout
    return " ".join(out.decode(errors="replace").split())


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lib", default=os.path.join(ROOT, "build/liborvanta/liborvanta.so.0"))
    ap.add_argument("--cases", default=os.path.join(ROOT, "bench/spoken_eval.tsv"))
    ap.add_argument("-v", action="store_true", help="list every case that sounds wrong")
    args = ap.parse_args()
    lib = Library(args.lib)
    cases = load_cases(args.cases)
    ways = [("espeak-ng alone", lambda t: t), ("ORVA_toiso2 alone", lib.toiso2),
            ("spoken form + ORVA_toiso2", lib.spoken)]
    right = {name: {} for name, _ in ways}
    for kind, source, text, reading in cases:
        want = phonemes(reading)
        for name, way in ways:
            sent = way(text)
            ok = phonemes(sent) == want
            right[name].setdefault(kind, []).append(ok)
            if args.v and not ok and name == ways[-1][0]:
                print(f"  {kind} ({source}): sent {sent.decode()!r}, want {reading.decode()!r}")
    kinds = list(dict.fromkeys(k for k, *_ in cases))
    print(f"{len(cases)} held-out cases; per cent that sound as the careful reading")
    print(f"{'':28}" + "".join(f"{k[:8]:>9}" for k in kinds) + f"{'all':>9}")
    for name, _ in ways:
        cells = [100.0 * sum(right[name][k]) / len(right[name][k]) for k in kinds]
        every = [ok for k in kinds for ok in right[name][k]]
        print(f"{name:28}" + "".join(f"{c:9.0f}" for c in cells) + f"{100.0 * sum(every) / len(every):9.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
