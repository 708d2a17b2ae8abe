#!/usr/bin/python3
"""What the Orca screen reader says while the real program is used from the keyboard.

Each case starts quillet in a fresh working folder with a few notes, on a
private desktop with Orca and speech-dispatcher (see orca_desktop.py), presses
real keys and compares what Orca speaks after each step with what a blind
user must hear (and must not). Every utterance is printed, step by step, so
that a failing run shows what was said instead.

A step is over as soon as everything it must say has been said; what it must
not say is looked for in all that was spoken from its keys up to the next
step's. What never comes is given up after WAIT seconds (the environment
variable QUILLET_ORCA_WAIT changes it); no verdict comes from a pause.

Usage: orca_test.py QUILLET [CASE...]   (all cases without CASE; --list names them)
Run under scripts/with-xvfb and dbus-run-session. Exits 0 when every case
passes, 1 when one fails, 77 (skipped) when a tool of the desktop is missing.
QUILLET_ORCA_KEEP=FOLDER keeps the desktop's logs (Orca's whole debug output) there.
"""
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_desktop  # noqa: E402  (beside this file)
from orca_desktop import wait_until  # noqa: E402

WAIT = float(os.environ.get("QUILLET_ORCA_WAIT", "3"))  # seconds for what a step must say
WINDOW_WAIT = 15  # seconds for a window to get the keyboard, for the program to appear

# -- what is said -------------------------------------------------------


class Phrase:
    """Text said as whole words: not inside a longer word or a hyphenated one."""

    def __init__(self, text, ignore_case=False, not_after=None):
        self.text = text
        flags = re.IGNORECASE if ignore_case else 0
        before = f"(?<!{re.escape(not_after)})" if not_after else ""
        self.pattern = re.compile(before + r"(?<![\w-])" + re.escape(text) + r"(?![\w-])", flags)
        self.description = repr(text) + (" (any case)" if ignore_case else "") + (
            f" (not in {not_after + text!r})" if not_after else "")

    def found_in(self, utterances):
        return any(self.pattern.search(u) for u in utterances)


def said(text, **options):
    return lambda context: Phrase(text, **options)


def entry(index):
    """The name of the list's entry at index, as the program shows it."""
    return lambda context: Phrase(context.entries[index])


def entry_text(index):
    """The first line of the text of the note at index in the list."""
    return lambda context: Phrase(context.notes[context.entries[index]].splitlines()[0])


# -- the cases ----------------------------------------------------------

MAIN = "Quillet"  # the main window's caption
ABOUT = "Over Quillet"
OTHER = object()  # a window other than the main one (a question has no caption of its own)
LIST = ("list", "Notities")
SEARCH = ("text", "Zoeken")


class Step:
    """Keys to press (or letters to type), what Orca must and must not say
    then, and where the program has the keyboard afterwards: the window
    (its caption, MAIN, or OTHER) and, where the keyboard moves inside it
    and nothing must be said, the object (role, name) that has it. The
    harness waits for those before the next step; they are no verdict on
    what is said."""

    def __init__(self, keys=(), typed=None, must=(), must_not=(), window=None, focus=None, what=None):
        self.keys = tuple(keys)
        self.typed = typed
        self.must = tuple(must)
        self.must_not = tuple(must_not)
        self.window = window
        self.focus = focus
        self.what = what or (f"typing {typed!r}" if typed else " ".join(keys))


class Case:
    def __init__(self, name, title, steps, notes=None):
        self.name = name
        self.title = title
        self.start = steps[0]
        self.steps = steps[1:]
        self.notes = notes or NOTES


def start(must=(), must_not=()):
    return Step(must=must, must_not=must_not, window=MAIN, what="start")


NOTES = {
    "Boodschappen": "melk en brood",
    "Afspraken": "donderdag koffie in het café",
    "Recepten": "appeltaart met slagroom",
}

ABOUT_READ = (said("Quillet", not_after="Over "), said("v2.0.0-p"), said("© 2026 Quillet-ontwikkelaars"))
NOT_THE_LIST = (said("Notities"),)

CASES = [
    Case("search_typed", "typing in the list searches; the matches are told once the typing pauses", [
        start(must=[said("Quillet")]),
        Step(typed="caf", must=[said("1 notitie gevonden", ignore_case=True), said("Afspraken")], window=MAIN,
             focus=SEARCH),
        Step(typed="x", must=[said("Geen notities gevonden", ignore_case=True)], window=MAIN, focus=SEARCH),
        Step(["Escape"], window=MAIN, focus=LIST),
    ]),
    Case("search_matches", "Down and Up in the search field tell the match they move to", [
        start(must=[said("Quillet")]),
        Step(typed="en", must=[said("3 notities gevonden", ignore_case=True), entry(0)], window=MAIN, focus=SEARCH),
        Step(["Down"], must=[entry(1)], window=MAIN, focus=SEARCH),
        Step(["Down"], must=[entry(2)], window=MAIN, focus=SEARCH),
        Step(["Up"], must=[entry(1)], window=MAIN, focus=SEARCH),
        Step(["Escape"], window=MAIN, focus=LIST),
    ]),
    Case("list_focus", "the list tells the note it is on when it gets the keyboard and on every arrow key", [
        start(must=[entry(0)]),
        Step(["Down"], must=[entry(0)], window=MAIN, what="Down (the first: chooses the entry it is on)"),
        Step(["Down"], must=[entry(1)], window=MAIN),
        Step(["Down"], must=[entry(2)], window=MAIN),
        Step(["Up"], must=[entry(1)], window=MAIN),
        Step(["Return"], must=[entry(1)], window=entry(1)),
        Step(["Escape"], must=[entry(1)], window=MAIN, what="Escape (the note window closes)"),
        Step(["F1"], must=[said(ABOUT)], window=ABOUT),
        Step(["Escape"], must=[entry(1)], window=MAIN, what="Escape (About closes)"),
        Step(["ctrl+q"], must=[said("Weet u zeker dat u Quillet wilt afsluiten?")], window=OTHER),
        Step(["Escape"], must=[entry(1)], window=MAIN, what="Escape (the quit question: Annuleren)"),
    ]),
    Case("search_shortcut", "Ctrl+F tells the search field, the first time too", [
        start(must=[said("Quillet")]),
        Step(["ctrl+f"], must=[said("Zoeken")], window=MAIN, focus=SEARCH, what="ctrl+f (the first)"),
        Step(["Escape"], window=MAIN, focus=LIST),
        Step(["ctrl+f"], must=[said("Zoeken")], window=MAIN, focus=SEARCH, what="ctrl+f (again)"),
        Step(["Escape"], window=MAIN, focus=LIST),
    ]),
    # A menu that opens is told as it is with Alt and its letter: by the
    # command the keyboard is on, its first.
    Case("menus", "F10, Right and Left tell the menu that opens, not the list", [
        start(must=[said("Quillet")]),
        Step(["F10"], must=[said("Bestand")], must_not=NOT_THE_LIST, window=MAIN, focus=("menu item", "Bestand")),
        Step(["Right"], must=[said("Nieuw")], must_not=NOT_THE_LIST, window=MAIN, focus=("menu item", "Notitie"),
             what="Right (Notitie, on its first command)"),
        Step(["Right"], must=[said("Over")], must_not=NOT_THE_LIST, window=MAIN, focus=("menu item", "Over")),
        Step(["Left"], must=[said("Nieuw")], must_not=NOT_THE_LIST, window=MAIN, focus=("menu item", "Notitie"),
             what="Left (Notitie again)"),
        Step(["Escape"], window=MAIN),
    ]),
    Case("about", "the About window is read whole: name, version and credit line", [
        start(must=[said("Quillet")]),
        Step(["F1"], must=ABOUT_READ, window=ABOUT),
        Step(["Escape"], window=MAIN),
        Step(["alt+o"], must=[said("Over")], window=MAIN, focus=("menu item", "Over"), what="Alt+O (the menu Over)"),
        Step(["Return"], must=ABOUT_READ, window=ABOUT, what="Return (Over → Over)"),
        Step(["Escape"], window=MAIN),
    ]),
    Case("delete", "the delete question names the note; a deletion is told, then the note the list is on", [
        start(must=[said("Quillet")]),
        Step(["Return"], must=[entry(0)], window=entry(0)),
        Step(["Tab"], must=[said("Verwijderen")], window=entry(0)),
        Step(["space"], must=[said("Weet u zeker dat u deze notitie wilt verwijderen?", ignore_case=True), entry(0)],
             window=OTHER, what="space (Verwijderen: the question)"),
        Step(["alt+j"], must=[said("verwijderd"), entry(1)], window=MAIN, what="Alt+J (Ja: deleted)"),
    ]),
    Case("rename", "F2 opens the rename window, heard with the note's name in its field", [
        start(must=[said("Quillet")]),
        Step(["F2"], must=[said("Naam wijzigen"), entry(0)], window="Naam wijzigen"),
        Step(["Escape"], must=[entry(0)], window=MAIN, focus=LIST, what="Escape (nothing renamed)"),
    ]),
    Case("find_in_note", "Ctrl+F in a note opens its find field, and what it finds is counted", [
        start(must=[said("Quillet")]),
        Step(["Return"], must=[entry(0)], window=entry(0)),
        Step(["ctrl+f"], must=[said("Zoeken in de notitie")], window=entry(0)),
        Step(["Escape"], window=entry(0), what="Escape (the field closes, the note stays)"),
        Step(["Escape"], window=MAIN),
    ]),
    Case("note_window", "a note opened with Enter is told by its title and text; Escape goes back", [
        start(must=[said("Quillet")]),
        Step(["Return"], must=[entry(0), entry_text(0)], window=entry(0)),
        Step(["Escape"], must=[said("Quillet"), said("Notities")], window=MAIN),
    ]),
]

# -- running them -------------------------------------------------------


class Context:
    def __init__(self, notes):
        self.notes = notes
        self.entries = []


def list_entries(Atspi, pid):
    """The names of the entries of the list "Notities" in the program's main window, in order."""
    app = application(Atspi, pid)
    if app is not None:
        pending = [app]
        while pending:
            node = pending.pop(0)
            if node is None:
                continue
            if node.get_role() == Atspi.Role.LIST and node.get_name() == "Notities":
                names = [node.get_child_at_index(j).get_name() for j in range(node.get_child_count())]
                return [name for name in names if name] or None
            pending.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
    return None


MAIN_ROLE = "frame"


def application(Atspi, pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def describe(node):
    return node.get_role_name(), node.get_name()


def active_window(Atspi, pid):
    """(role, name) of the program's window that the program itself holds active, or None."""
    found = program_focus(Atspi, pid, deep=False)
    return found[0] if found else None


def program_focus(Atspi, pid, deep=True):
    """(the program's active window, the objects in it that have the
    keyboard), each as (role, name), as the program tells its accessibility
    tree; None while it has no active window."""
    app = application(Atspi, pid)
    if app is None:
        return None
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or not window.get_state_set().contains(Atspi.StateType.ACTIVE):
            continue
        focused = set()
        pending = [window] if deep else []
        while pending:
            node = pending.pop()
            if node is None:
                continue
            states = node.get_state_set()
            if not states.contains(Atspi.StateType.SHOWING):
                continue
            if states.contains(Atspi.StateType.FOCUSED):
                focused.add(describe(node))
            pending.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
        return describe(window), focused
    return None


def orca_follows(locus, focus):
    """Whether Orca has the keyboard where the program has it: on an object
    that has the keyboard, or on the active window when none in it has."""
    if focus is None or locus is None:
        return False
    window, focused = focus
    return locus in focused if focused else locus == window


def quoted(utterances):
    return ", ".join(repr(u) for u in utterances) if utterances else "(nothing)"


class Runner:
    def __init__(self, desktop, quillet, Atspi):
        self.desktop = desktop
        self.quillet = quillet
        self.Atspi = Atspi
        self.failed = []
        # Read the program's tree afresh each time: this process runs no
        # event loop that would keep a cache up to date.
        Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)

    def run(self, case):
        print(f"\n=== {case.name}: {case.title}", flush=True)
        work = os.path.join(self.desktop.root, "cases", case.name)
        os.makedirs(os.path.join(work, "data"))
        for name, text in case.notes.items():
            with open(os.path.join(work, "data", name + ".txt"), "wb") as note:
                note.write(text.replace("\n", "\r\n").encode() + b"\r\n")
        record = Record(Context(case.notes))
        speech = self.desktop.speech
        steps = [case.start] + case.steps
        record.begin(speech)
        program = subprocess.Popen(
            orca_desktop.ending_with_this_process([self.quillet]), cwd=work, stdin=subprocess.DEVNULL,
            env=self.desktop.run_environment(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        try:
            entries = wait_until(lambda: list_entries(self.Atspi, program.pid) or program.poll() is not None,
                                 WINDOW_WAIT, poll=0.1)
            if entries is True or not entries:
                record.problems.append("the program's list did not appear on the accessibility bus"
                                       + (f" (the program ended with status {program.returncode})" if entries else ""))
                steps = []
            else:
                record.context.entries = entries
                print(f"the list: {entries}", flush=True)
            for index, step in enumerate(steps):
                if index > 0:
                    record.begin(speech)
                    missed = []
                    for chord in step.keys:
                        missed += self.desktop.press(chord)
                    if step.typed:
                        missed += self.desktop.type(step.typed)
                    if missed:
                        record.note(f"Orca got no key event for {', '.join(missed)}")
                if not self.finish(step, record, program):
                    steps = steps[:index + 1]
                    break
            record.end(speech)
        finally:
            if program.poll() is None:
                program.terminate()
            try:
                program.wait(timeout=15)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait(timeout=10)
        if not record.report(case, steps, speech):
            self.failed.append(case.name)

    def finish(self, step, record, program):
        """Waits for what the step must say, for its window, and for Orca to
        have the keyboard where the program has it: the next keys only then,
        as a user waits to hear where the keyboard is (Orca's queue alone can
        be empty while the program's events are on their way). Whether the
        case can go on."""
        speech = self.desktop.speech
        musts = [expect(record.context) for expect in step.must]
        window = self.window_check(step.window, record.context)
        there = lambda focus: focus is not None and window(focus[0]) and (step.focus is None or step.focus in focus[1])
        heard = lambda: all(m.found_in(speech.utterances[record.marks[-1]:]) for m in musts)
        end = time.monotonic() + WAIT
        ready = False
        while self.desktop.orca_alive():
            if musts and heard() and record.began is not None:
                record.timing(time.monotonic() - record.began)
                record.began = None
            if not ready:
                focus = program_focus(self.Atspi, program.pid)
                ready = there(focus) and orca_follows(speech.locus, focus)
            left = end - time.monotonic()
            if (ready and heard()) or left <= 0:
                break
            if ready:  # only what must be said is missing: no need to look at the program
                speech.wait(lambda log: heard() or not self.desktop.orca_alive(), left)
            else:  # again when Orca has done something, or after a tenth of a second
                seen = len(speech.records)
                speech.wait(lambda log: len(log.records) != seen, min(left, 0.1))
        if musts and heard() and record.began is not None:
            record.timing(time.monotonic() - record.began)
        if not self.desktop.orca_alive():
            record.problems.append(f"Orca ended (status {self.desktop.orca.returncode})")
            return False
        if not wait_until(lambda: there(program_focus(self.Atspi, program.pid)), WINDOW_WAIT, poll=0.1):
            where = self.describe_window(step.window, record.context)
            if step.focus is not None:
                where += f" with the keyboard on {step.focus}"
            record.problems.append(
                f"after {step.what!r}: the program did not get to {where} within {WINDOW_WAIT} s (it is in "
                f"{program_focus(self.Atspi, program.pid)}, the window manager's active window: "
                f"{self.desktop.active_window()}); the case stops here")
            return False
        focus = program_focus(self.Atspi, program.pid)
        if not orca_follows(speech.locus, focus):
            record.note(f"Orca has the keyboard on {speech.locus}, the program in {focus}")
        if not self.desktop.orca_idle():
            record.note(f"Orca still had {speech.queued} events queued after 10 s")
        return True

    def window_check(self, window, context):
        """A test of an active window (role, name) for the step's window."""
        if window is None:
            return lambda active: True
        if window is OTHER:
            return lambda active: active != (MAIN_ROLE, MAIN)
        caption = window(context).text if callable(window) else window
        return lambda active: active[1] == caption

    def describe_window(self, window, context):
        if window is OTHER:
            return "a window other than the main one"
        return repr(window(context).text if callable(window) else window)


class Record:
    """What one case heard: per step where its utterances begin, how long
    what it must say took, and what the harness noticed."""

    def __init__(self, context):
        self.context = context
        self.marks = []
        self.timings = {}
        self.notes = {}
        self.problems = []
        self.began = None

    def begin(self, speech):
        self.marks.append(len(speech.utterances))
        self.began = time.monotonic()

    def end(self, speech):
        self.marks.append(len(speech.utterances))

    def timing(self, seconds):
        self.timings[len(self.marks) - 1] = seconds

    def note(self, text):
        self.notes.setdefault(len(self.marks) - 1, []).append(text)

    def report(self, case, steps, speech):
        passed = not self.problems
        for index, step in enumerate(steps):
            heard = speech.utterances[self.marks[index]:self.marks[index + 1]]
            missing = [m.description for m in (e(self.context) for e in step.must) if not m.found_in(heard)]
            unwanted = [m.description for m in (e(self.context) for e in step.must_not) if m.found_in(heard)]
            verdict = "ok" if not missing and not unwanted else "FAIL"
            passed = passed and verdict == "ok"
            took = f" (in {self.timings[index]:.2f} s)" if index in self.timings else ""
            print(f"[{verdict}] {step.what}{took}: Orca said {quoted(heard)}")
            for description in missing:
                print(f"       missing: {description}")
            for description in unwanted:
                print(f"       must not be said: {description}")
            for noted in self.notes.get(index, []):
                print(f"       (note: {noted})")
        for problem in self.problems:
            print(f"[FAIL] {problem}")
        print(f"--- {case.name}: {'passed' if passed else 'FAILED'}", flush=True)
        return passed


def main(arguments):
    if arguments[:1] == ["--list"]:
        print("\n".join(case.name for case in CASES))
        return 0
    if not arguments:
        print(__doc__)
        return 2
    quillet = os.path.abspath(arguments[0])
    chosen = arguments[1:]
    unknown = [name for name in chosen if name not in {case.name for case in CASES}]
    if unknown:
        print(f"no such case: {', '.join(unknown)}; the cases: {', '.join(case.name for case in CASES)}")
        return 2
    cases = [case for case in CASES if not chosen or case.name in chosen]

    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no X server or D-Bus session (run under scripts/with-xvfb and dbus-run-session): skipped")
        return 77
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as error:
        print(f"no AT-SPI for Python ({error}): skipped")
        return 77
    missing = orca_desktop.missing_tools()
    if missing:
        print(f"not installed: {', '.join(missing)}: skipped")
        return 77

    desktop = orca_desktop.Desktop(keep_folder=os.environ.get("QUILLET_ORCA_KEEP"))
    began = time.monotonic()
    try:
        desktop.start()
        print(f"desktop ready in {time.monotonic() - began:.1f} s: jwm, speech-dispatcher (dummy), "
              f"Orca; Orca said {quoted(desktop.speech.utterances)}", flush=True)
        runner = Runner(desktop, quillet, Atspi)
        for case in cases:
            runner.run(case)
    except orca_desktop.Failure as failure:
        print(f"FAIL: the desktop: {failure}")
        return 1
    finally:
        desktop.stop()
    print(f"\n{len(cases) - len(runner.failed)} passed, {len(runner.failed)} failed"
          + (f": {', '.join(runner.failed)}" if runner.failed else "") + f" ({time.monotonic() - began:.0f} s)")
    return 1 if runner.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
