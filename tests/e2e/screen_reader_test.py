#!/usr/bin/python3
"""What a screen reader finds in the real program, through a real AT-SPI bus.

Starts quillet in a fresh working folder with one note, on the X server and
D-Bus session it is given (run under scripts/with-xvfb and dbus-run-session),
and reads the accessibility tree as a screen reader does: the main window is a
frame named "Quillet" with the list "Notities" and the menu; the note, opened
from the keyboard, is a frame named after it (not a filler) with its text box
and button; the quit question is an alert whose text can be read; Enter on it
ends the program.

Usage: screen_reader_test.py QUILLET
Exits 0 on success, 1 on failure, 77 (skipped) without AT-SPI.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(f"no AT-SPI for Python ({error}): skipped")
    sys.exit(77)

DEADLINE = 30  # seconds for anything to appear
failures = []


def fail(message):
    print(f"FAIL: {message}")
    failures.append(message)


def nodes(root):
    """Every node below root, breadth first."""
    pending = [root]
    while pending:
        node = pending.pop(0)
        if node is None:
            continue
        yield node
        try:
            pending.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        except gi.repository.GLib.Error:
            continue


def describe(node):
    return f"{node.get_role_name()} \"{node.get_name()}\""


def wait_for(find, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    fail(f"{what} did not appear within {DEADLINE} s")
    return None


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def child_window(app, role, name=None):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or window.get_role() != role:
            continue
        if window.get_state_set().contains(Atspi.StateType.SHOWING) and (name is None or window.get_name() == name):
            return window
    return None


def expect_node(window, role, name):
    for node in nodes(window):
        if node.get_role() == role and node.get_name() == name:
            return node
    fail(f"no {Atspi.role_get_name(role)} named \"{name}\" in {describe(window)}: "
         + ", ".join(describe(n) for n in nodes(window)))
    return None


def click(node, from_bottom=None):
    """Clicks the node (in its middle, or that far above its bottom edge):
    with no window manager, a click is what gives a window the keyboard.
    (Atspi's grab_focus does not move the program's focus.)"""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    y = box.y + (box.height - from_bottom if from_bottom is not None else box.height // 2)
    Atspi.generate_mouse_event(box.x + box.width // 2, y, "b1c")
    time.sleep(0.5)


def press(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
    time.sleep(0.2)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no X server or D-Bus session: skipped")
        return 77
    quillet = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="quillet-at-spi-")
    os.makedirs(os.path.join(work, "data"))
    with open(os.path.join(work, "data", "Boodschappen.txt"), "wb") as note:
        note.write(b"melk\r\n")
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([quillet], cwd=work, env=environment)
    try:
        check(program)
    finally:
        if program.poll() is None:
            program.kill()
        program.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def check(program):
    app = wait_for(lambda: application(program.pid), "the program on the AT-SPI bus")
    if app is None:
        return
    main_window = wait_for(lambda: child_window(app, Atspi.Role.FRAME, "Quillet"), "the frame \"Quillet\"")
    if main_window is None:
        return
    print(f"main window: {describe(main_window)}")
    expect_node(main_window, Atspi.Role.MENU_BAR, "Hoofdmenu")
    notes = expect_node(main_window, Atspi.Role.LIST, "Notities")
    if notes is None:
        return

    # Open the note from the keyboard: a click below the entries gives the list
    # the focus, and Enter opens the entry it is on.
    click(notes, from_bottom=10)
    if child_window(app, Atspi.Role.FRAME, "Boodschappen") is not None:
        fail("a click below the entries opened a note")
    press(0xFF0D)  # Return
    note_window = wait_for(lambda: child_window(app, Atspi.Role.FRAME, "Boodschappen"),
                           "the note window as a frame \"Boodschappen\"")
    if note_window is None:
        fillers = [describe(w) for w in (app.get_child_at_index(i) for i in range(app.get_child_count())) if w]
        print("windows of the program: " + ", ".join(fillers))
        return
    print(f"note window: {describe(note_window)}")
    expect_node(note_window, Atspi.Role.PUSH_BUTTON, "Verwijderen")
    expect_node(note_window, Atspi.Role.LABEL, "Boodschappen")

    # Escape closes it; Bestand → Afsluiten asks the quit question as an alert one can read.
    text = expect_node(note_window, Atspi.Role.TEXT, "Tekst")
    if text is None:
        return
    click(text)
    press(0xFF1B)  # Escape
    wait_for(lambda: None if child_window(app, Atspi.Role.FRAME, "Boodschappen") else True,
             "the note window closing on Escape")
    # The menu from the keyboard: F10, Enter on Bestand, Up to its last command, Afsluiten, and Enter.
    click(notes, from_bottom=10)
    for keysym in (0xFFC7, 0xFF0D, 0xFF52, 0xFF0D):  # F10, Return, Up, Return
        press(keysym)
    alert = wait_for(lambda: child_window(app, Atspi.Role.ALERT), "the quit question as an alert")
    if alert is None:
        print("windows of the program: " + ", ".join(describe(app.get_child_at_index(i)) for i in range(app.get_child_count())))
        return
    question = "Weet u zeker dat u Quillet wilt afsluiten?"
    texts = [node.get_name() for node in nodes(alert)]
    if question not in texts:
        fail(f"the alert does not read \"{question}\": {texts}")
    press(0xFF0D)  # Return: Ja, the default
    try:
        status = program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end after Ja in the quit question")
        return
    if status != 0:
        fail(f"the program ended with status {status}")
    print("the program ended after the quit question")


if __name__ == "__main__":
    sys.exit(main())
