# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Polish speech from the voices of ``orvanta.cfg``, through liborvanta.

>>> import orvanta
>>> with orvanta.Voice("ewa") as voice:
...     voice.speak("Dzień dobry.").write_wav("dzien.wav")

Every buffer the library hands out is freed exactly once: texts and lists at
once, after they are copied into Python objects; samples when the last view
of them goes away.  Failures raise :class:`Error` with the library's message.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
import wave
from typing import List, Optional

from . import _paths

__all__ = ["Error", "Speech", "Voice", "voices", "to_iso2", "spoken_form", "version"]


class Error(Exception):
    """A failure of liborvanta; ``str(error)`` is the library's (Polish) message."""


def _load_library() -> ctypes.CDLL:
    # The installed tree first, then the system's search, so that a copy
    # installed under a private prefix finds its own library.
    candidates = [os.environ.get("ORVANTA_LIBRARY"), _paths.installed_library(), "liborvanta.so.0"]
    last: Optional[OSError] = None
    for name in candidates:
        if not name:
            continue
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            last = e
    raise ImportError(f"liborvanta.so.0 not found: {last}")


_lib = _load_library()
_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
_free = _libc.free
_free.argtypes = [ctypes.c_void_p]
_free.restype = None

_P = ctypes.c_void_p
_PP = ctypes.POINTER(ctypes.c_void_p)
_I32P = ctypes.POINTER(ctypes.c_int32)


def _declare(name: str, restype, *argtypes) -> Optional[ctypes._CFuncPtr]:
    fn = getattr(_lib, name, None)
    if fn is not None:
        fn.restype = restype
        fn.argtypes = list(argtypes)
    return fn


_version = _declare("ORVA_version", ctypes.c_char_p)
_open = _declare("ORVA_open", _P, ctypes.c_char_p, _PP)
_open_network = _declare("ORVA_openNetwork", _P, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, _PP)
_close = _declare("ORVA_close", None, _P)
_voices = _declare("ORVA_voices", _P)
_toiso2 = _declare("ORVA_toiso2", _P, ctypes.c_char_p)
_spoken = _declare("ORVA_spokenForm", _P, ctypes.c_char_p, _PP)
_get_sentence = _declare("ORVA_getSentence", _P, _P, ctypes.c_char_p, _I32P, _I32P, _I32P,
                         ctypes.c_double, _PP)


class _SectionHead(ctypes.Structure):
    # The start of the public section record: its link, then its name.
    _fields_ = [("next", ctypes.c_void_p), ("name", ctypes.c_char * 32)]


class _HandleHead(ctypes.Structure):
    # The leading fields of the public handle record, in its order.
    _fields_ = [("sex", ctypes.c_int32), ("frequency", ctypes.c_int32), ("silmpx", ctypes.c_double),
                ("conf", ctypes.c_void_p), ("section", ctypes.POINTER(_SectionHead)),
                ("mode", ctypes.c_int32)]


def _take_text(ptr: Optional[int], encoding: str) -> Optional[str]:
    """The text of a malloc block, which is freed."""
    if not ptr:
        return None
    try:
        return ctypes.string_at(ptr).decode(encoding, errors="replace")
    finally:
        _free(ptr)


def _raise_from(err: ctypes.c_void_p, fallback: str) -> None:
    raise Error(_take_text(err.value, "utf-8") or fallback)


def version() -> str:
    """The library's version text."""
    return _version().decode("ascii")


def voices() -> List[str]:
    """The voice names (section names) of the configuration file in use."""
    block = _voices()
    if not block:
        return []
    try:
        names = ctypes.cast(block, ctypes.POINTER(ctypes.c_char_p))
        out = []
        i = 0
        while names[i] is not None:
            out.append(names[i].decode("utf-8", errors="replace"))
            i += 1
        return out
    finally:
        _free(block)


def to_iso2(text: str) -> Optional[str]:
    """What the library sends an engine for ``text`` (its ISO-8859-2, decoded),
    or None when the text holds nothing speakable."""
    return _take_text(_toiso2(text.encode("utf-8")), "iso-8859-2")


def spoken_form(text: str) -> str:
    """``text`` with signs, units and abbreviations written out as they are said."""
    if _spoken is None:
        raise Error("this liborvanta has no ORVA_spokenForm")
    err = ctypes.c_void_p()
    out = _spoken(text.encode("utf-8"), ctypes.byref(err))
    if not out:
        _raise_from(err, "ORVA_spokenForm failed")
    return _take_text(out, "utf-8") or ""


class _Block:
    """Owns one malloc block of samples; frees it when the last view goes."""

    __slots__ = ("ptr",)

    def __init__(self, ptr: int):
        self.ptr = ptr

    def __del__(self):
        if self.ptr:
            _free(self.ptr)
            self.ptr = 0


def _sample_view(ptr: int, count: int) -> memoryview:
    array = (ctypes.c_int16 * count).from_address(ptr)
    array._owner = _Block(ptr)  # lives as long as the array, which the view holds
    return memoryview(array).cast("B").cast("h")


class Speech:
    """One sentence's samples: signed 16-bit mono at ``rate`` Hz.

    ``samples`` is a memoryview of the library's buffer (no copy: ``array``
    and ``numpy.frombuffer`` take it as it is); the speech proper is the
    ``length`` samples after ``leading``, followed by ``trailing`` silence.
    """

    def __init__(self, samples: memoryview, rate: int, leading: int, length: int, trailing: int):
        self.samples = samples
        self.rate = rate
        self.leading = leading
        self.length = length
        self.trailing = trailing

    def speech(self) -> memoryview:
        """The samples between the leading and the trailing silence (a view)."""
        return self.samples[self.leading:self.leading + self.length]

    @property
    def seconds(self) -> float:
        return len(self.samples) / self.rate if self.rate else 0.0

    def write_wav(self, path, whole: bool = True) -> None:
        """Writes a 16-bit mono WAV file: all samples, or only the speech proper."""
        data = self.samples if whole else self.speech()
        with wave.open(os.fspath(path) if not hasattr(path, "write") else path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(self.rate)
            w.writeframes(data.cast("B") if len(data) else b"")

    def __len__(self) -> int:
        return len(self.samples)

    def __repr__(self) -> str:
        return (f"Speech({len(self.samples)} samples at {self.rate} Hz, leading={self.leading}, "
                f"length={self.length}, trailing={self.trailing})")


class Voice:
    """An open voice of ``orvanta.cfg``; ``host`` and ``port`` replace the
    section's own.  Use one voice from one thread at a time (each thread may
    have its own)."""

    def __init__(self, name: str, host: Optional[str] = None, port: int = 0):
        err = ctypes.c_void_p()
        if host is None and port == 0:
            handle = _open(name.encode("utf-8"), ctypes.byref(err))
        else:
            handle = _open_network(name.encode("utf-8"), host.encode("utf-8") if host else None,
                                   int(port), ctypes.byref(err))
        if not handle:
            _raise_from(err, f"cannot open voice {name!r}")
        self._handle: Optional[int] = handle
        self._lock = threading.Lock()
        head = _HandleHead.from_address(handle)
        self.rate: int = head.frequency
        self.mode: str = {1: "native", 2: "sapi"}.get(head.mode, str(head.mode))
        self.name: str = head.section.contents.name.decode("utf-8", errors="replace") \
            if head.section else name

    def speak(self, text: str, pauses: float = 1.0) -> Speech:
        """Speaks one sentence; ``pauses`` scales the pauses inside it."""
        with self._lock:
            if not self._handle:
                raise Error("voice is closed")
            lead, length, trail = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
            err = ctypes.c_void_p()
            ptr = _get_sentence(self._handle, text.encode("utf-8"), ctypes.byref(lead),
                                ctypes.byref(length), ctypes.byref(trail), float(pauses),
                                ctypes.byref(err))
        if not ptr:
            _raise_from(err, "speech failed")
        count = lead.value + length.value + trail.value
        if count <= 0:
            _free(ptr)
            return Speech(memoryview(b"").cast("h"), self.rate, 0, 0, 0)
        return Speech(_sample_view(ptr, count), self.rate, lead.value, length.value, trail.value)

    def close(self) -> None:
        """Closes the voice (an engine it started keeps running for others)."""
        with self._lock:
            if self._handle:
                _close(self._handle)
                self._handle = None

    def __enter__(self) -> "Voice":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            _close(handle)
            self._handle = None

    def __repr__(self) -> str:
        return f"Voice({self.name!r}, mode={self.mode!r}, rate={self.rate})"
