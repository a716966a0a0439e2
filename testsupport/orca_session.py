# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A headless desktop with Orca speaking through speech-dispatcher, recorded.

Everything runs under a HOME and XDG_RUNTIME_DIR of its own in a temporary
folder: PulseAudio with a null sink (recorded from its monitor, every block
stamped on arrival), speech-dispatcher with sd_orvanta and the stock espeak-ng
module, Xvfb, a session bus, the accessibility bus, a zenity form and Orca.
Keys go in through XTest, so the time of a press is known to the microsecond.
Every process is ended by its pid when the session closes, the engine the
library started among them (found by its port).

Used by the Orca end-to-end test and by the Orca benchmark.
"""

import array
import html
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

RATE = 22050
# A sample louder than this is sound (the stock module's quietest speech is
# far above it; the null sink's silence is exactly 0).
LOUD = 500
FORM_TITLE = "Formularz"
CANCEL_LABEL = "Porzuć wszystkie zmiany i wróć do poprzedniego okna programu"
OK_LABEL = "Zatwierdź wszystkie wprowadzone dane i zamknij ten formularz"


CUSTOMIZATIONS = """\
import json, os, time
import speechd

_log = open(os.environ["ORVANTA_ORCA_SPEECH_LOG"], "a", buffering=1)
_speak = speechd.SSIPClient.speak


def _noted(self, text, *args, **kwargs):
    _log.write(json.dumps([time.monotonic(), text]) + "\\n")
    return _speak(self, text, *args, **kwargs)


speechd.SSIPClient.speak = _noted
"""


class Unavailable(Exception):
    """The display cannot be had here: the caller skips."""


class Failed(Exception):
    """Something of the set-up did not come up."""


def now():
    return time.monotonic()


def wait_until(condition, timeout, step=0.02):
    end = now() + timeout
    while True:
        value = condition()
        if value:
            return value
        if now() > end:
            return value
        time.sleep(step)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _children():
    """ppid -> [pid] of every process now."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        out.setdefault(ppid, []).append(int(entry))
    return out


def _descendants(pid, tree):
    found, todo = [], [pid]
    while todo:
        for child in tree.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _uses_folder(pid, folder):
    """Whether the process runs with our HOME or runtime folder."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = f.read().split(b"\0")
    except OSError:
        return False
    marks = (b"HOME=" + folder.encode() + b"/home", b"XDG_RUNTIME_DIR=" + folder.encode() + b"/run")
    return any(e in marks for e in env)


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


def _end(pids, grace=3.0):
    """SIGTERM, then SIGKILL for what is still there after `grace` seconds."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    end = now() + grace
    for pid in pids:
        while _alive(pid) and now() < end:
            time.sleep(0.01)
        if _alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def listener_of(port):
    """The pid listening on 127.0.0.1:port, or None."""
    out = subprocess.run(["ss", "-Hltnp", f"sport = :{port}"], capture_output=True, text=True).stdout
    m = re.search(r"pid=(\d+)", out)
    return int(m.group(1)) if m else None


KEYS_HELPER = r"""
import ctypes, sys, time

x = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
dpy = x.XOpenDisplay(sys.argv[1].encode())
if not dpy:
    sys.exit(1)
print("ready", flush=True)
for line in sys.stdin:
    name, modifier, hold = line.split()
    codes = [x.XKeysymToKeycode(dpy, x.XStringToKeysym(k.encode())) for k in ([modifier] if modifier != "-" else []) + [name]]
    if 0 in codes:
        print("none", flush=True)
        continue
    for c in codes:
        xtst.XTestFakeKeyEvent(dpy, c, 1, 0)
    x.XFlush(dpy)
    t = time.monotonic()
    time.sleep(float(hold))
    for c in reversed(codes):
        xtst.XTestFakeKeyEvent(dpy, c, 0, 0)
    x.XFlush(dpy)
    print(repr(t), flush=True)
"""


class Keyboard:
    """Key presses through XTest (libXtst through ctypes), from a helper
    process: Xlib ends the process whose display goes away, and the session
    must live on to clean up."""

    def __init__(self, session, display):
        self.proc = session.spawn([sys.executable, "-c", KEYS_HELPER, display], "keys",
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise Failed(f"cannot open display {display}")

    def press(self, name, hold=0.03, modifier=None):
        """Presses and releases a key; returns the monotonic time of the press."""
        self.proc.stdin.write(f"{name} {modifier or '-'} {hold}\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer == "none":
            raise Failed(f"no key for {name}")
        if not answer:
            raise Failed("the key helper has gone")
        return float(answer)

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Recorder:
    """parec on the null sink's monitor; every block is stamped on arrival."""

    def __init__(self, session):
        self.samples = array.array("h")
        self.blocks = []  # (arrival, end index)
        self.lock = threading.Lock()
        self.proc = session.spawn(["parec", "-d", "cap.monitor", f"--rate={RATE}", "--channels=1",
                                   "--format=s16le", "--raw", "--latency-msec=5"], "parec", stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        if not wait_until(lambda: len(self.samples) > RATE // 10, 10):
            raise Failed("the recorder gets nothing from the sink")

    def _read(self):
        fd = self.proc.stdout.fileno()
        odd = b""
        while True:
            data = os.read(fd, 4096)
            t = now()
            if not data:
                return
            data = odd + data
            cut = len(data) & ~1
            odd = data[cut:]
            block = array.array("h", data[:cut])
            with self.lock:
                self.samples.extend(block)
                self.blocks.append((t, len(self.samples)))

    def index(self):
        """The count of samples recorded so far."""
        with self.lock:
            return len(self.samples)

    def time_of(self, i):
        """Monotonic time at which sample i played: its block's arrival less the samples after it."""
        with self.lock:
            lo, hi = 0, len(self.blocks) - 1
            while lo < hi:
                mid = (lo + hi) // 2
                if self.blocks[mid][1] > i:
                    hi = mid
                else:
                    lo = mid + 1
            arrival, end = self.blocks[lo]
        return arrival - (end - i) / RATE

    def index_at(self, t):
        """The first sample recorded after the monotonic time t."""
        with self.lock:
            for arrival, end in reversed(self.blocks):
                if arrival < t:
                    return end
            return 0

    def first_loud(self, start, timeout):
        """Index of the first loud sample at or after start, waiting up to timeout; or None."""
        end = now() + timeout
        i = start
        while True:
            n = self.index()
            with self.lock:
                while i < n:
                    if abs(self.samples[i]) > LOUD:
                        return i
                    i += 1
            if now() > end:
                return None
            time.sleep(0.002)

    def last_loud(self, start, stop):
        with self.lock:
            for i in range(min(stop, len(self.samples)) - 1, start - 1, -1):
                if abs(self.samples[i]) > LOUD:
                    return i
        return None

    def wait_quiet(self, seconds, timeout):
        """Waits until the last `seconds` of sound were silent; the index then, or None."""
        span = int(seconds * RATE)
        end = now() + timeout
        while now() < end:
            n = self.index()
            if n >= span:
                with self.lock:
                    tail = self.samples[n - span:n]
                if max(tail) <= LOUD and -min(tail) <= LOUD:
                    return n
            time.sleep(0.02)
        return None

    def segment(self, start, stop):
        with self.lock:
            return self.samples[start:stop]


def speech_figures(samples):
    """(length, longest silence inside) of the speech in samples, in seconds.

    Speech runs from the first to the last 5 ms window with a sample above
    0.5 % of full scale (as SoX's silence effect finds it); a silence is a run
    of quiet windows between them."""
    window = RATE // 200
    quiet_level = 164
    voiced = []
    for w in range(0, len(samples) - window + 1, window):
        part = samples[w:w + window]
        voiced.append(max(part) > quiet_level or -min(part) > quiet_level)
    if True not in voiced:
        return 0.0, 0.0
    first = voiced.index(True)
    last = len(voiced) - 1 - voiced[::-1].index(True)
    longest = run = 0
    for v in voiced[first:last + 1]:
        run = 0 if v else run + 1
        longest = max(longest, run)
    return (last - first + 1) * window / RATE, longest * window / RATE


def plain_text(ssml):
    """The text of an SSML message: tags out, entities decoded, blanks joined."""
    return " ".join(html.unescape(re.sub(r"<[^>]*>", " ", ssml)).split())


class Session:
    def __init__(self, module, engine, voicefile, keep=False):
        self.module = os.path.realpath(module)
        self.engine = os.path.realpath(engine)
        self.voicefile = os.path.realpath(voicefile)
        self.keep = keep
        self.dir = tempfile.mkdtemp(prefix="sd-orvanta-orca-")
        self.procs = []  # (name, Popen)
        self.port = free_port()
        self.recorder = None
        self.desktop = 0
        self.keys = None
        self.orca = None
        self.zenity = None
        self.server = None
        self.speech_log = f"{self.dir}/log/orca-speech.jsonl"
        self.env = dict(os.environ)
        for k in ("PULSE_SERVER", "PULSE_SINK", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                  "WAYLAND_DISPLAY", "SPEECHD_ADDRESS", "LANGUAGE", "SESSION_MANAGER"):
            self.env.pop(k, None)
        home, run = f"{self.dir}/home", f"{self.dir}/run"
        os.makedirs(f"{home}/.config/speech-dispatcher/modules")
        os.makedirs(f"{home}/.local/share/orca")
        os.makedirs(f"{self.dir}/log")
        os.makedirs(run, mode=0o700)
        os.chmod(run, 0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=run, SPEECHD_ADDRESS=f"unix_socket:{run}/speechd.sock",
                        XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                        XDG_CACHE_HOME=f"{home}/.cache", GTK_MODULES="gail:atk-bridge", NO_AT_BRIDGE="0",
                        GSETTINGS_BACKEND="memory", ORVANTA_ORCA_SPEECH_LOG=self.speech_log)
        locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        self.polish = any(name.lower() in ("pl_pl.utf8", "pl_pl.utf-8") for name in locales)
        lang = "pl_PL.UTF-8" if self.polish else "C.UTF-8"
        self.env.update(LANG=lang, LC_ALL=lang)

    # ---- processes -----------------------------------------------------

    def spawn(self, argv, name, **kw):
        log = open(f"{self.dir}/log/{name}.log", "wb")
        kw.setdefault("stdout", log)
        kw.setdefault("stderr", log)
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=self.env, **kw)
        log.close()
        self.procs.append((name, p))
        return p

    def run(self, argv, timeout=20, **kw):
        return subprocess.run(argv, env=self.env, timeout=timeout, capture_output=True, **kw)

    def close(self):
        """Ends every process of the session by pid, then removes the folder.

        Last started, first ended, each waited for: the speech server ends
        its modules itself (QUIT) when it goes before the rest."""
        if self.keys:
            self.keys.close()
        for _, p in reversed(self.procs):
            left = _descendants(p.pid, _children())
            _end([p.pid])
            p.wait()
            _end([pid for pid in left if _alive(pid)])
        # What our processes started and left to init: the engine the
        # library started (by its port), and anything else still running
        # with our folders.
        rest = [pid for pid in [listener_of(self.port)] if pid]
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) != os.getpid() and _uses_folder(int(entry), self.dir):
                rest.append(int(entry))
        _end(sorted(set(rest)))
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def log(self, name):
        try:
            with open(f"{self.dir}/log/{name}", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # ---- the pieces ----------------------------------------------------

    def start_desktop(self):
        """A display, its buses and the form: Unavailable when Xvfb cannot start."""
        self.desktop = len(self.procs)
        self.start_display()
        self.start_buses()
        self.start_form()

    def stop_desktop(self):
        """Ends Orca and the desktop, so that the next one starts afresh (an
        Orca started again on the same accessibility bus may get no keys)."""
        self.stop_orca()
        if self.keys:
            self.keys.close()
            self.keys = None
        for _, p in reversed(self.procs[self.desktop:]):
            left = _descendants(p.pid, _children())
            _end([p.pid])
            p.wait()
            _end([pid for pid in left if _alive(pid)])
        del self.procs[self.desktop:]

    def start_display(self):
        """Xvfb on a display it picks itself; Unavailable when it cannot start."""
        if not shutil.which("Xvfb"):
            raise Unavailable("Xvfb is not installed")
        r, w = os.pipe()
        x = self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                       "xvfb", pass_fds=(w,))
        os.close(w)
        number = b""
        end = now() + 15
        while now() < end and not number.endswith(b"\n"):
            import select
            ready, _, _ = select.select([r], [], [], 0.2)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            elif x.poll() is not None:
                break
        os.close(r)
        if not number.strip().isdigit():
            raise Unavailable("Xvfb did not start: " + self.log("xvfb.log").strip()[-300:])
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_buses(self):
        r, w = os.pipe()
        self.spawn(["dbus-daemon", "--session", "--nofork", f"--print-address={w}"], "dbus", pass_fds=(w,))
        os.close(w)
        with os.fdopen(r) as f:
            address = f.readline().strip()
        if not address:
            raise Failed("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "atspi")
        ask = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
               "org.a11y.Bus.GetAddress"]
        if not wait_until(lambda: self.run(ask, timeout=5).returncode == 0, 15, 0.05):
            raise Failed("the accessibility bus did not start")

    def start_audio(self):
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                    "--use-pid-file=no", "-L", f"module-null-sink sink_name=cap rate={RATE} channels=1",
                    "-L", "module-native-protocol-unix auth-anonymous=1"], "pulse")
        if not wait_until(lambda: self.run(["pactl", "info"], timeout=5).returncode == 0, 15, 0.05):
            raise Failed("PulseAudio did not start")
        self.recorder = Recorder(self)

    def start_speech(self, default_module="espeak-ng"):
        home = self.env["HOME"]
        voice = f"{self.dir}/ewa"
        with open(self.voicefile) as src, open(voice, "w") as dst:
            # The engine the library starts ends by itself soon after the
            # session, whatever happens to it; it is also ended by pid.
            dst.write(re.sub(r"(?m)^idle\s*=.*$", "", src.read()) + "\nidle = 120\n")
        with open(f"{home}/.orvanta.cfg", "w") as f:
            f.write(f"[ewa]\nmode = native\nfrequency = {RATE}\nport = {self.port}\nsex = female\n"
                    f"respawn = yes\nivonacl = {self.engine}\nvoice = {voice}\n")
        conf = f"{home}/.config/speech-dispatcher"
        with open(f"{conf}/modules/orvanta.conf", "w") as f:
            f.write('OrvantaDefaultVoice "ewa"\n')
        stock = "/etc/speech-dispatcher/modules/espeak-ng.conf"
        if os.path.exists(stock):
            shutil.copy(stock, f"{conf}/modules/espeak-ng.conf")
        run = self.env["XDG_RUNTIME_DIR"]
        # No LanguageDefaultModule: Orca sets the language before every
        # message, and that line would send Polish to orvanta whatever
        # synthesizer Orca was set to.
        with open(f"{conf}/speechd.conf", "w") as f:
            f.write(f'CommunicationMethod "unix_socket"\nSocketPath "{run}/speechd.sock"\nTimeout 0\n'
                    f'LogDir "{self.dir}/log"\nLogLevel 3\nAudioOutputMethod "pulse"\nAudioPulseDevice "cap"\n'
                    f'DefaultVolume 100\nAddModule "orvanta" "{self.module}" "orvanta.conf"\n'
                    f'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\nDefaultModule {default_module}\n'
                    f'DisableAutoSpawn\n')
        self.server = self.spawn(["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-P", f"{run}/sd.pid"], "sd")
        if not wait_until(lambda: self.run(["spd-say", "-O"], timeout=5).returncode == 0, 20, 0.05):
            raise Failed("speech-dispatcher did not answer")

    def module_pid(self, name):
        """The pid of the server's module program `name` (sd_orvanta, sd_espeak-ng)."""
        for pid in _descendants(self.server.pid, _children()):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv0 = f.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if os.path.basename(argv0) == name:
                return pid
        return None

    def written(self, name):
        """Bytes the module `name` has written so far (its audio to the server)."""
        pid = self.module_pid(name)
        if pid is None:
            return 0
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("wchar:"):
                    return int(line.split()[1])
        return 0

    def start_form(self):
        self.zenity = self.spawn(["zenity", "--forms", f"--title={FORM_TITLE}", "--text=Dane osobowe",
                                  "--add-entry=Imię", "--add-entry=Nazwisko", f"--ok-label={OK_LABEL}",
                                  f"--cancel-label={CANCEL_LABEL}"], "zenity")

        def window():
            out = self.run(["xdotool", "search", "--name", FORM_TITLE], timeout=5).stdout.split()
            return out[0].decode() if out else None

        wid = wait_until(window, 20, 0.1)
        if not wid:
            raise Failed("the zenity form did not appear")
        # No window manager: this gives the form the keyboard focus.
        self.run(["xdotool", "windowfocus", "--sync", wid], timeout=10)
        self.keys = Keyboard(self, self.env["DISPLAY"])

    def write_orca_settings(self, module, voice):
        speech = {
            "speechServerFactory": "orca.speechdispatcherfactory", "speechServerInfo": [module, module],
            "enableSpeech": True, "enableKeyEcho": True, "enablePrintableKeys": True,
            # Shift is then silent: a pure interrupt key.
            "enableModifierKeys": False, "enableBraille": False, "enableBrailleMonitor": False,
            "enableEchoByCharacter": False, "enableEchoByWord": False, "enableTutorialMessages": False,
            "verbalizePunctuationStyle": 1,
            "voices": {"default": {"established": False,
                                   "family": {"name": voice, "lang": "pl", "dialect": "", "variant": None}},
                       "uppercase": {"average-pitch": 7.0}, "hyperlink": {"established": False},
                       "system": {"established": False}},
        }
        general = {"startingProfile": ["Default", "default"], "activeProfile": ["Default", "default"],
                   "profile": ["Default", "default"], "firstStart": False, **speech}
        settings = {"general": general, "profiles": {"default": {"profile": ["Default", "default"], **speech}},
                    "pronunciations": {}, "keybindings": {}}
        orca_dir = f"{self.env['HOME']}/.local/share/orca"
        with open(f"{orca_dir}/user-settings.conf", "w") as f:
            json.dump(settings, f, indent=1)
        # Orca runs this at start: it notes, line by line, what Orca hands to
        # speech-dispatcher and when (Orca's own debug file is written in
        # blocks, so it lags, and its extra queries slow Orca down).
        with open(f"{orca_dir}/orca-customizations.py", "w") as f:
            f.write(CUSTOMIZATIONS)

    def start_orca(self, module="orvanta", voice="ewa"):
        """Starts Orca; returns the recorder's index at its start."""
        self.write_orca_settings(module, voice)
        start = self.recorder.index()
        # Orca will not start beside another Orca of the same user, and with
        # --replace it kills every other one: in a process namespace of its
        # own it sees none, so sessions of other users of the machine (or
        # other tests) are left alone.
        self.orca = self.spawn(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child=SIGTERM", "orca"],
                               f"orca-{module}")
        return start

    def stop_orca(self):
        if self.orca and self.orca.poll() is None:
            inside = _descendants(self.orca.pid, _children())
            _end([self.orca.pid] + inside)
            self.orca.wait()
        self.orca = None

    def spoken(self, since=0.0):
        """(time, SSML) of every message Orca has sent to speech-dispatcher
        since the monotonic time `since`, in order."""
        try:
            with open(self.speech_log) as f:
                lines = f.readlines()
        except OSError:
            return []
        out = []
        for line in lines:
            try:
                t, text = json.loads(line)
            except ValueError:
                continue  # a line being written
            if t >= since:
                out.append((t, text))
        return out

    def settle(self, quiet=0.6, timeout=20):
        """Waits until Orca has been silent for `quiet` seconds."""
        return self.recorder.wait_quiet(quiet, timeout)

    def key_to_sound(self, key, timeout=3.0, modifier=None):
        """Presses a key; seconds from the press to the first sound, or None."""
        start = self.recorder.index()
        t = self.keys.press(key, modifier=modifier)
        i = self.recorder.first_loud(start, timeout)
        if i is None:
            return None
        return max(0.0, self.recorder.time_of(i) - t)

    def label_said(self, pressed, timeout=3.0):
        """The time Orca sent a button's label after `pressed`, or None."""
        words = (CANCEL_LABEL.split()[0], OK_LABEL.split()[0])
        found = wait_until(lambda: [t for t, m in self.spoken(pressed) if any(w in m for w in words)], timeout)
        return found[0] if found else None

    def interrupt(self, since, key="Shift_L", after=1.2, quiet=0.3, timeout=6.0):
        """Presses `key` `after` seconds into speech that began after the
        monotonic time `since` (a stretch of sound without a silence of
        150 ms: a key's echo and the speech queued after it are two); seconds
        from the press to the last sound before `quiet` seconds of silence,
        or None when no such stretch came."""
        gap, span, now_on = int(0.15 * RATE), int(after * RATE), int(0.02 * RATE)
        i = self.recorder.index_at(since)
        onset = last = None
        end = now() + timeout
        while True:
            n = self.recorder.index()
            with self.recorder.lock:
                samples = self.recorder.samples
                while i < n:
                    if abs(samples[i]) > LOUD:
                        if last is None or i - last > gap:
                            onset = i
                        last = i
                    i += 1
            if onset is not None and n - last <= now_on and n - onset >= span:
                break
            if now() > end:
                return None
            time.sleep(0.002)
        t = self.keys.press(key)
        at = self.recorder.index_at(t)
        stop = self.recorder.wait_quiet(quiet, 10)
        if stop is None:
            return None
        loud = self.recorder.last_loud(at, stop)
        return 0.0 if loud is None else max(0.0, self.recorder.time_of(loud) - t)

    def replay(self, args, quiet=0.4):
        """Runs spd-say with args through orvanta and waits for it; (length, longest silence) of its speech."""
        self.settle(0.3, 10)
        start = self.recorder.index()
        r = self.run(["spd-say", "-w", *args], timeout=60)
        if r.returncode != 0:
            raise Failed(f"spd-say {args}: {r.stderr.decode(errors='replace')}")
        end = self.recorder.wait_quiet(quiet, 20) or self.recorder.index()
        return speech_figures(self.recorder.segment(start, end))
