# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
import array
import ctypes
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import wave

import pytest

import orvanta
from conftest import RATE, fake_wave, write_cfg


def test_voices_and_open(fake_voice):
    assert orvanta.voices() == ["Fake", "Down"]
    with orvanta.Voice("fake") as v:       # names are matched without letter case
        assert (v.name, v.mode, v.rate) == ("Fake", "native", RATE)


def test_speech_is_the_library_buffer_without_a_copy(fake_voice):
    with orvanta.Voice("Fake") as v:
        s = v.speak("Ala ma kota.")
    sent = fake_voice.lines[-1]
    assert sent == b"Ala ma kota.\n"
    expected = array.array("h", fake_wave(b"Ala ma kota."))
    assert s.rate == RATE
    assert s.leading + s.length + s.trailing == len(s.samples) == len(expected)
    assert 0 < s.leading < 800 + 256 and s.length > 0
    # The view is over the library's own block (the ctypes array holds it).
    assert s.samples.format == "h" and s.samples.itemsize == 2
    assert isinstance(s.samples.obj, ctypes.Array)
    a = array.array("h", s.samples)
    assert max(a) > 20000            # brought to full scale by the library
    assert list(s.speech()) == a[s.leading:s.leading + s.length].tolist()


def test_numpy_reads_the_view_in_place(fake_voice):
    np = pytest.importorskip("numpy")
    with orvanta.Voice("Fake") as v:
        s = v.speak("Raz dwa.")
    arr = np.frombuffer(s.samples, dtype=np.int16)
    assert arr.ctypes.data == ctypes.addressof(s.samples.obj)
    assert len(arr) == len(s.samples)


def test_write_wav(fake_voice, tmp_path):
    with orvanta.Voice("Fake") as v:
        s = v.speak("Zapis do pliku.")
    for whole, n in ((True, len(s.samples)), (False, s.length)):
        path = tmp_path / f"out-{whole}.wav"
        s.write_wav(path, whole=whole)
        with wave.open(str(path)) as w:
            assert (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()) == \
                   (1, 2, RATE, n)


@pytest.mark.parametrize("call, fragment", [
    (lambda: orvanta.Voice("Nieznany"), "Nieznany"),
    (lambda: orvanta.Voice("Down").speak("Tekst."), os.strerror(111)),
    (lambda: orvanta.Voice("Fake").speak("   \n"), "Puste zdanie"),
])
def test_errors_carry_the_library_message(fake_voice, call, fragment):
    with pytest.raises(orvanta.Error) as e:
        call()
    assert fragment in str(e.value)


def test_closed_voice_refuses(fake_voice):
    v = orvanta.Voice("Fake")
    v.close()
    v.close()
    with pytest.raises(orvanta.Error):
        v.speak("Nic.")


def test_text_helpers():
    assert orvanta.to_iso2("Zażółć gęślą jaźń") == "Zażółć gęślą jaźń"
    assert orvanta.to_iso2(" \n ") is None
    assert orvanta.version()
    if orvanta._spoken is not None:
        assert "\u0301" not in orvanta.spoken_form("zaz\u0307o\u0301\u0142c\u0301")
        assert orvanta.spoken_form("zaz\u0307o\u0301\u0142c\u0301") == "zażółć"


def _rss_kib() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def test_ten_thousand_sentences_keep_memory_flat(fake_voice):
    with orvanta.Voice("Fake") as v:
        for _ in range(1000):
            v.speak("Zdanie.").speech()
        before = _rss_kib()
        for _ in range(9000):
            s = v.speak("Zdanie.")
            assert len(s.speech()) > 0
        after = _rss_kib()
    # A leaked sample block (about 5 KiB here) would add some 45 MiB.
    assert after - before < 4096, (before, after)


def test_threads_with_a_voice_each(fake_voice):
    errors = []

    def work(i):
        try:
            with orvanta.Voice("Fake") as v:
                for j in range(50):
                    text = "x" * (i + 1) + f" {j}."
                    s = v.speak(text)
                    assert len(s.samples) == len(fake_wave(text.encode())) // 2
        except Exception as e:  # reported below with its thread
            errors.append((i, repr(e)))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not errors


def test_command_writes_a_wav(fake_voice, tmp_path):
    out = tmp_path / "cmd.wav"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-m", "orvanta", "-v", "Fake", "-o", str(out), "Dzień", "dobry."],
                       env=env, capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    with wave.open(str(out)) as w:
        assert w.getframerate() == RATE and w.getnframes() > 0
    r = subprocess.run([sys.executable, "-m", "orvanta", "-v", "Down", "-o", str(out), "Nic."],
                       env=env, capture_output=True, timeout=60)
    assert r.returncode == 1 and os.strerror(111).encode() in r.stderr


@pytest.fixture
def standin(home, tmp_path):
    """The stand-in espeak-ng engine on a free port, started and ended here."""
    binary, voice = os.environ.get("ESPEAK_ENGINE"), os.environ.get("ESPEAK_VOICE")
    if not binary or not voice:
        pytest.skip("ESPEAK_ENGINE/ESPEAK_VOICE not given")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    vf = tmp_path / "ewa"
    vf.write_text(open(voice, encoding="utf-8").read() + "\nidle = 60\n", encoding="utf-8")
    p = subprocess.Popen([binary, "--port", str(port), "-l", str(vf)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    write_cfg(home, f"[ewa]\nmode = native\nfrequency = 22050\nport = {port}\ntimeout = 5000\n")
    try:
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or p.poll() is not None:
                    pytest.fail(f"engine did not start: {p.stderr.read() if p.poll() is not None else ''}")
                time.sleep(0.05)
        yield port
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def test_the_standin_engine_speaks_polish(standin, tmp_path):
    with orvanta.Voice("ewa") as v:
        s = v.speak("Zażółć gęślą jaźń.")
    a = array.array("h", s.speech())
    assert s.rate == 22050
    assert 0.5 < len(a) / 22050 < 4.0
    assert max(abs(x) for x in a) > 10000
