# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fixtures: a private HOME with its own orvanta.cfg, and a small native engine
on 127.0.0.1 that answers every line with a known wave."""

import os
import socket
import struct
import threading

import pytest

RATE = 16000


def fake_wave(text: bytes) -> bytes:
    """Silence, a tone as long as the text (20 samples a byte), silence."""
    tone = [8000 if (i // 8) % 2 else -8000 for i in range(20 * len(text))]
    samples = [0] * 800 + tone + [0] * 800
    return struct.pack(f"<{len(samples)}h", *samples)


class FakeEngine:
    """Serves one line per connection, then closes; stops by itself after
    `lifetime` seconds at the latest."""

    def __init__(self, lifetime: float = 120.0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(128)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.lines = []
        self._stop = threading.Event()
        self._timer = threading.Timer(lifetime, self._stop.set)
        self._timer.daemon = True
        self._timer.start()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                data = b""
                while not data.endswith(b"\n"):
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                self.lines.append(data)
                conn.sendall(fake_wave(data.rstrip(b"\n")))
        self.sock.close()

    def stop(self):
        self._stop.set()
        self._timer.cancel()
        self._thread.join(5)


@pytest.fixture
def home(tmp_path, monkeypatch):
    """A HOME of the test's own, also the working folder (no stray orvanta.cfg)."""
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture
def engine():
    e = FakeEngine()
    yield e
    e.stop()


def write_cfg(home, text: str):
    (home / ".orvanta.cfg").write_text(text, encoding="utf-8")


@pytest.fixture
def fake_voice(home, engine):
    write_cfg(home, f"[Fake]\nmode = native\nfrequency = {RATE}\nhost = 127.0.0.1\n"
                    f"port = {engine.port}\ntimeout = 1000\nsex = female\n"
                    f"[Down]\nmode = native\nfrequency = {RATE}\nport = 9\ntimeout = 200\n")
    return engine
