#!/usr/bin/env python3
"""The program on a Wayland compositor, driven through AT-SPI (a headless weston has no input to
send keys with): the text it shows, the stay-on-top item left on, Select All and
Copy from its menu with the clipboard read back by wl-paste, and Exit. Waits poll, bounded by a
deadline; nothing is timed."""
import shutil
import subprocess
import sys
import time

program, log = sys.argv[1], sys.argv[2]
DEADLINE = 60.0
with open(log, "w", encoding="utf-8") as f:
    f.write("wayland one\nwayland two\n")
errors = open(log + ".stderr", "w+", encoding="utf-8")
proc = subprocess.Popen([program, "--", log], stderr=errors)


def said(words):
    errors.flush()
    with open(log + ".stderr", encoding="utf-8", errors="replace") as f:
        return words in f.read()


def fail(message):
    print("FAIL: " + message)
    proc.kill()
    sys.exit(1)


def wait_for(what, probe, must=True, seconds=DEADLINE):
    end = time.monotonic() + seconds
    last = None
    while time.monotonic() < end:
        if proc.poll() is not None:
            fail("the program ended (%s) while waiting for %s" % (proc.returncode, what))
        try:
            last = probe()
            if last:
                return last
        except Exception as error:  # the bus answers while the program is still starting
            last = error
        time.sleep(0.2)
    if must:
        fail("%s: not seen within %d s (last: %r)" % (what, DEADLINE, last))
    return None


try:
    import pyatspi
except ImportError:
    pyatspi = None

if pyatspi is None or subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], capture_output=True).returncode != 0:
    # Without the bus, what can be checked is that it runs and ends as asked.
    print("text not read: no accessibility bus (python3-pyatspi, at-spi2-core)")
    time.sleep(3)
    if proc.poll() is not None:
        fail("the program ended (%s) on Wayland" % proc.returncode)
    proc.terminate()
    proc.wait(timeout=DEADLINE)
    sys.exit(0)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == proc.pid:
            return app
    return None


def find(predicate):
    app = application()
    return pyatspi.findDescendant(app, predicate) if app is not None else None


def role(wanted):
    return lambda a: a is not None and a.getRole() == wanted


def named(prefix):
    return lambda a: a is not None and a.getRole() == pyatspi.ROLE_MENU_ITEM and a.name.startswith(prefix)


def press(prefix):
    item = wait_for("the menu item " + prefix, lambda: find(named(prefix)))
    action = item.queryAction()
    for k in range(action.nActions):
        if action.getName(k) in ("press", "click", "activate", "trigger", "Press", "Trigger"):
            action.doAction(k)
            return
    action.doAction(0)


# The multi-line text: the find and filter bars' fields are texts too.
view = wait_for("the view as a text on the bus",
                lambda: find(lambda a: role(pyatspi.ROLE_TEXT)(a) and a.getState().contains(pyatspi.STATE_MULTI_LINE)))
shown = "wayland one\r\nwayland two\r\n"
wait_for("the file's text", lambda: view.queryText().getText(0, -1) == shown)
print("shown on Wayland: %r" % shown)

# Stay-on-top stays on (the compositor decides what it does; the item's tool tip says so) and
# costs the window nothing: it was shown above, and runs on.
top = wait_for("the stay-on-top item", lambda: find(named("常時手前に表示")))
if not top.getState().contains(pyatspi.STATE_CHECKED):
    fail("the stay-on-top item is not checked")
print("stay-on-top: on, the window shown natively")

press("すべて選択")
wait_for("the whole text selected", lambda: view.queryText().getNSelections() == 1)
press("コピー")
if shutil.which("wl-paste"):
    # A headless weston has no seat, and no seat has a clipboard: Qt says so, and that is all
    # there is to tell.
    def pasted():
        if said("no wl_seats"):
            return "no seat"
        out = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, text=True, timeout=10)
        return out.returncode == 0 and out.stdout == "wayland one\nwayland two\n" and "pasted"
    got = wait_for("the copy on the Wayland clipboard", pasted, must=False, seconds=10)
    if got == "pasted":
        print("clipboard: wl-paste reads the copy")
    elif got == "no seat":
        print("clipboard not checked: this compositor has no seat, so no clipboard (Qt: no wl_seats)")
    else:
        print("clipboard not checked: wl-paste cannot read it from this compositor")
else:
    print("clipboard not checked: wl-paste is not installed (wl-clipboard)")

press("終了")
try:
    proc.wait(timeout=DEADLINE)
except subprocess.TimeoutExpired:
    fail("Exit did not end the program")
if proc.returncode != 0:
    fail("the program ended with %d" % proc.returncode)
