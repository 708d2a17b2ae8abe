"""A private desktop with the Orca screen reader, for tests of what it says.

Run inside scripts/with-xvfb (the X server) and dbus-run-session (the session
bus); everything else is started here and ends with the desktop:

- every folder a program of the desktop may read or write settings in (HOME,
  the XDG folders, the runtime folder with the sockets of the accessibility
  bus and of speech-dispatcher) is a fresh temporary one, and GSettings keeps
  its keys in memory, so no settings of the user are read or changed and
  every run starts alike;
- the session bus starts the accessibility bus (at-spi-bus-launcher) and its
  registry on demand, as a desktop does, with that environment;
- JWM, a small window manager, gives the keyboard to the window that opens
  and back to the one under it when it closes;
- speech-dispatcher with its dummy output module, which speaks nothing
  (there is no sound device);
- Orca with its own settings folder, writing its debug output to a pseudo
  terminal read here. Orca opens the debug file as an ordinary file, so its
  output is written out in blocks of several kilobytes, and the last things
  it said would stay in its buffer until more followed; on a terminal Python
  writes each line at once. Every line is kept in orca-debug.log as well.

What Orca speaks is in its debug output as "SPEECH OUTPUT: '<text>'" (what
it hands to the speech server, key and character echo included); SpeechLog
collects those lines and lets a test wait for them.
"""
import os
import pty
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty

TOOLS = {
    "orca": "orca",
    "speech-dispatcher": "speech-dispatcher",
    "jwm": "jwm",
    "xdotool": "xdotool",
    "setpriv": "util-linux",
}


def missing_tools():
    """The tools the desktop needs that are not installed, with their Debian packages."""
    return [f"{tool} (package {package})" for tool, package in TOOLS.items() if shutil.which(tool) is None]


def ending_with_this_process(arguments):
    """The command, made to get SIGTERM when the test process ends, however it
    ends (killed by a timeout too), so that nothing of the desktop outlives it."""
    return ["setpriv", "--pdeathsig", "TERM", "--", *arguments]


class Failure(Exception):
    """The desktop could not be set up: not a verdict on the program."""


def wait_until(condition, seconds, poll=0.05):
    """condition() until it gives something true, for at most seconds; its last value."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(poll)


TIMESTAMP = re.compile(r"^\d\d:\d\d:\d\d\.\d{6} - ")
CONTINUATION = " " * 18  # Orca indents a message's further lines by the timestamp's width
# The end of a spoken line: the closing quote, the voice when it is not the
# default one, and the voice settings as a dictionary.
SPOKEN_END = re.compile(r"'(?: voice=\S+)? ?\{.*\}$")
SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?\{.*\}$", re.S)
# The end of Orca's handling of a key event, after which it answers whether
# it took the key (the program holds every key event until that answer).
KEY_HANDLED = re.compile(r"^\^{5} PROCESS ATSPI_KEY_(PRESSED|RELEASED)_EVENT: '(.*)' \(\d+\) \^{5}$")
QUEUED = "EVENT MANAGER: Queueing "
DEQUEUED = "EVENT MANAGER: Dequeued "
PRUNED = re.compile(r"^EVENT MANAGER: \d+ events pruned\. New size: (\d+)$")
LOCUS = re.compile(r"^ORCA: Changing locusOfFocus from .* to \[(.+?) \| (.*)\]\. Notify: ")
LOCUS_CLEARED = "ORCA: New locusOfFocus is null"


class SpeechLog:
    """Orca's debug output, read from a pseudo terminal as it is written.

    utterances: what Orca spoke so far, in order; keys: the key events it
    has handled, as ("pressed" or "released", key name); locus: where Orca
    has the keyboard ("the locus of focus"), as (role, name), or None;
    queued: how many events from programs it has queued and not yet taken
    up. Waiting is on a condition that every new line notifies, never on a
    fixed time."""

    def __init__(self, copy_path):
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)  # no line-ending translation, no echo
        self.device = os.ttyname(self._slave)
        self._copy = open(copy_path, "wb")
        self._changed = threading.Condition()
        self._partial = b""
        self._record = None  # the message being read: its lines
        self.utterances = []
        self.records = []  # every timestamped message, without its timestamp
        self.keys = []
        self.locus = None
        self.queued = 0
        self._thread = threading.Thread(target=self._read, name="orca-debug", daemon=True)
        self._thread.start()

    def _read(self):
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:  # the last writer closed the terminal
                data = b""
            if not data:
                break
            self._copy.write(data)
            self._copy.flush()
            with self._changed:
                self._partial += data
                *lines, self._partial = self._partial.split(b"\n")
                for line in lines:
                    self._line(line.decode("utf-8", errors="replace"))
                self._changed.notify_all()
        with self._changed:
            self._finish()
            self._changed.notify_all()

    def _line(self, line):
        if TIMESTAMP.match(line):
            self._finish()
            self._record = [line[len(CONTINUATION):]]
        elif self._record is not None and line.startswith(CONTINUATION):
            self._record.append(line[len(CONTINUATION):])
        else:
            self._finish()
            handled = KEY_HANDLED.match(line)
            if handled:
                self.keys.append((handled.group(1).lower(), handled.group(2)))
            return
        # A spoken line is complete with its voice settings: taken at once,
        # not when the next message begins (there may be none for a while).
        if self._record[0].startswith("SPEECH OUTPUT: '") and SPOKEN_END.search(self._record[-1]):
            self._finish()

    def _finish(self):
        if self._record is None:
            return
        text = "\n".join(self._record)
        self._record = None
        self.records.append(text)
        spoken = SPOKEN.match(text)
        if spoken:
            self.utterances.append(spoken.group(1).rstrip())
        elif text.startswith(QUEUED):
            self.queued += 1
        elif text.startswith(DEQUEUED):
            self.queued = max(0, self.queued - 1)
        elif text.startswith(LOCUS_CLEARED):
            self.locus = None
        else:
            locus = LOCUS.match(text)
            pruned = PRUNED.match(text)
            if locus:
                self.locus = (locus.group(1), locus.group(2))
            elif pruned:
                self.queued = int(pruned.group(1))

    def wait(self, condition, seconds):
        """Waits until condition(self) is true or seconds have passed; its last value."""
        end = time.monotonic() + seconds
        with self._changed:
            while True:
                value = condition(self)
                left = end - time.monotonic()
                if value or left <= 0:
                    return value
                self._changed.wait(left)

    def close(self):
        os.close(self._slave)
        self._thread.join(timeout=10)
        os.close(self._master)
        self._copy.close()


class Desktop:
    """The private desktop: start() brings it up, stop() ends all it started."""

    def __init__(self, keep_folder=None):
        self.root = tempfile.mkdtemp(prefix="quillet-orca-")
        self.keep_folder = keep_folder
        self.processes = []  # (name, Popen), in the order started
        self.speech = None
        self.orca = None
        self.environment = None

    # -- set-up ---------------------------------------------------------

    def _folder(self, *parts, mode=0o755):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def _log(self, name):
        return open(os.path.join(self.root, name), "wb")

    def _start(self, name, arguments, **options):
        log = self._log(f"{name}.log")
        process = subprocess.Popen(ending_with_this_process(arguments), env=self.environment,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, **options)
        log.close()
        self.processes.append((name, process))
        return process

    def _check_running(self, name, process):
        if process.poll() is not None:
            raise Failure(f"{name} ended at start with status {process.returncode}:\n" + self.log_text(f"{name}.log"))

    def log_text(self, name):
        try:
            with open(os.path.join(self.root, name), encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def start(self):
        home = self._folder("home")
        runtime = self._folder("runtime", mode=0o700)
        self.environment = dict(
            os.environ,
            HOME=home,
            XDG_CONFIG_HOME=self._folder("home", ".config"),
            XDG_DATA_HOME=self._folder("home", ".local", "share"),
            XDG_CACHE_HOME=self._folder("home", ".cache"),
            XDG_STATE_HOME=self._folder("home", ".local", "state"),
            XDG_RUNTIME_DIR=runtime,
            GSETTINGS_BACKEND="memory",
            LANG="C.UTF-8",
            LC_ALL="C.UTF-8",
            LANGUAGE="",
        )
        for variable in ("XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY",
                         "AT_SPI_BUS_ADDRESS", "SPEECHD_ADDRESS", "GTK_MODULES", "QT_ACCESSIBILITY"):
            self.environment.pop(variable, None)
        self._set_activation_environment()
        self._start_window_manager()
        self._start_speech_dispatcher()
        self._start_orca()

    def _set_activation_environment(self):
        """The services the session bus starts (the accessibility bus and its
        registry) get this environment too. Done before anything asks for them."""
        from gi.repository import Gio, GLib

        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        names = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                 "XDG_RUNTIME_DIR", "GSETTINGS_BACKEND", "LANG", "LC_ALL", "DISPLAY")
        variables = {name: self.environment[name] for name in names}
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (variables,)), None,
                      Gio.DBusCallFlags.NONE, 10000, None)

    def _start_window_manager(self):
        """JWM, with a configuration of its own: the keyboard goes to a
        window when it opens and when it is clicked (not where the pointer
        is), and back to the window below when it closes; no panel."""
        started = os.path.join(self.root, "window-manager-started")
        config = os.path.join(self.root, "jwmrc")
        with open(config, "w") as rc:
            rc.write('<?xml version="1.0"?>\n'
                     "<JWM>\n"
                     "  <FocusModel>click</FocusModel>\n"
                     '  <Desktops width="1" height="1"/>\n'
                     f"  <StartupCommand>touch {started}</StartupCommand>\n"
                     "</JWM>\n")
        process = self._start("jwm", ["jwm", "-f", config])
        if not wait_until(lambda: os.path.exists(started) or process.poll() is not None, 20):
            raise Failure("jwm did not start within 20 s:\n" + self.log_text("jwm.log"))
        self._check_running("jwm", process)

    def _start_speech_dispatcher(self):
        config = self._folder("speech-dispatcher")
        with open(os.path.join(config, "speechd.conf"), "w") as conf:
            conf.write('LogLevel 3\n'
                       'AudioOutputMethod "libao"\n'
                       'AddModule "dummy" "sd_dummy" ""\n'
                       'DefaultModule dummy\n')
        # libao's own null device: nothing is played, and no sound card is looked for.
        with open(os.path.join(self.environment["HOME"], ".libao"), "w") as libao:
            libao.write("default_driver=null\nquiet\n")
        socket = os.path.join(self._folder("runtime", "speech-dispatcher", mode=0o700), "speechd.sock")
        # --timeout 0: else it ends after a few seconds without a client
        # (before Orca has connected, on a slow machine); it ends with the desktop.
        process = self._start("speech-dispatcher",
                              ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
                               "--log-dir", self._folder("speech-dispatcher", "log"),
                               "--communication-method", "unix_socket", "--socket-path", socket])
        if not wait_until(lambda: os.path.exists(socket) or process.poll() is not None, 20):
            raise Failure("speech-dispatcher made no socket within 20 s:\n" + self.log_text("speech-dispatcher.log"))
        self._check_running("speech-dispatcher", process)
        self.environment["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"

    def _start_orca(self):
        # Orca refuses to start beside another Orca of the same user, and
        # looks for one with "pgrep -u UID -x orca". This one looks in its own
        # session only: a screen reader the user has running elsewhere is
        # neither in the way nor touched (hence no --replace, which kills it).
        environment = dict(self.environment)
        pgrep = shutil.which("pgrep")
        if pgrep:  # without it, Orca finds no other Orca either
            tools = self._folder("bin")
            with open(os.path.join(tools, "pgrep"), "w") as shim:
                shim.write(f'#!/bin/sh\nexec {pgrep} --session 0 "$@"\n')
            os.chmod(os.path.join(tools, "pgrep"), 0o755)
            environment["PATH"] = tools + os.pathsep + environment.get("PATH", "")
        self.speech = SpeechLog(os.path.join(self.root, "orca-debug.log"))
        log = self._log("orca.log")
        arguments = ["orca", "--user-prefs", self._folder("orca-settings"), "--debug-file", self.speech.device,
                     "--enable", "speech", "--disable", "braille,braille-monitor,sound,tutorial-messages"]
        process = subprocess.Popen(
            ending_with_this_process(arguments),
            env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(("orca", process))
        self.orca = process
        # Ready once its event loop runs; its start message went to
        # speech-dispatcher, which it only does with a connection.
        ready = self.speech.wait(lambda log: process.poll() is not None or (
            any(r.startswith("ORCA: Starting ATSPI registry") for r in log.records)
            and any(r.startswith("SPEECH DISPATCHER: Speaking") for r in log.records)), 30)
        self._check_running("orca", process)
        if not ready:
            raise Failure("Orca did not start speaking through speech-dispatcher within 30 s:\n"
                          + self.log_text("orca.log") + "\n".join(self.speech.records[-30:]))

    # -- use ------------------------------------------------------------

    def run_environment(self, **extra):
        return dict(self.environment, **extra)

    def orca_alive(self):
        return self.orca is not None and self.orca.poll() is None

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=30)

    # Key names as the steps write them, and as X and Orca name the key.
    MODIFIERS = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}
    KEY_WAIT = 10  # seconds for Orca to handle one key event

    def press(self, chord):
        """A key, or a chord such as "ctrl+f", pressed for real through XTest
        on the window that has the keyboard. Qt's accessibility bridge holds
        each key event until the screen reader has answered for it, but a
        key that is a shortcut (F1, F10, Alt+O, Ctrl+F) is taken at once and
        never reaches the screen reader. Pressed faster than Orca answers,
        the program would see Alt+O before the press of Alt, and then the
        late release of Alt as Alt tapped alone, which closes the menu that
        Alt+O has just opened. So a modifier is pressed and released as a
        user does: the next key once Orca has answered for it. Returns the
        key events Orca never got."""
        *modifiers, key = chord.split("+")
        modifiers = [self.MODIFIERS[m] for m in modifiers]
        missed = []
        for modifier in modifiers:
            self._key_event("keydown", modifier, "pressed", missed)
        self.xdotool("key", key)
        for modifier in reversed(modifiers):
            self._key_event("keyup", modifier, "released", missed)
        return missed

    def type(self, text):
        """Letters and digits typed one by one, each once Orca has answered
        for the one before (typed letters always reach it)."""
        missed = []
        for character in text:
            if not character.isascii() or not character.isalnum():
                raise ValueError(f"type() takes letters and digits, not {character!r}")
            self._key_event("key", character, "pressed", missed)
        return missed

    def _key_event(self, action, key, handled, missed):
        since = len(self.speech.keys)
        self.xdotool(action, key)
        if not self.speech.wait(lambda log: (handled, key) in log.keys[since:] or not self.orca_alive(),
                                self.KEY_WAIT):
            missed.append(f"{key} {handled}")

    def orca_idle(self, seconds=10):
        """Waits until Orca has taken up every event it queued; whether it has."""
        return self.speech.wait(lambda log: log.queued == 0 or not self.orca_alive(), seconds)

    def active_window(self):
        """(id, caption) of the window the window manager made active, or None."""
        found = self.xdotool("getactivewindow", "getwindowname")
        lines = found.stdout.splitlines()
        if found.returncode != 0 or not lines:
            return None
        identifier = self.xdotool("getactivewindow")
        return identifier.stdout.strip(), lines[-1]

    # -- the end --------------------------------------------------------

    def stop(self):
        """Ends what start() started, the last first. Orca is killed: its
        handler of SIGTERM is Python code, which runs only once Orca has
        something else to do, and an Orca left with no program to read may
        wait for that indefinitely (its settings are temporary, there is
        nothing for it to keep)."""
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL if name == "orca" else signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        if self.speech is not None:
            self.speech.close()
        if self.keep_folder:
            shutil.copytree(self.root, self.keep_folder, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("runtime"))
        shutil.rmtree(self.root, ignore_errors=True)
