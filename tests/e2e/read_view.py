#!/usr/bin/env python3
"""Starts the program on a log and reads its view through AT-SPI: the text and the caret after
the load, after Ctrl+Home and Ctrl+End, and the text after an append. Waits are bounded by a
deadline and poll what the bus says; nothing is timed."""
import subprocess
import sys
import time

import pyatspi

program, log = sys.argv[1], sys.argv[2]
DEADLINE = 60.0

with open(log, "w", encoding="utf-8") as f:
    f.write("one\ntwo\nthree\n")

proc = subprocess.Popen([program, "--", log], stderr=subprocess.DEVNULL)


def fail(message):
    print("FAIL: " + message)
    proc.kill()
    sys.exit(1)


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    last = None
    while time.monotonic() < end:
        if proc.poll() is not None:
            fail("the program ended (%s) while waiting for %s" % (proc.returncode, what))
        try:
            last = probe()
            if last is not None and last is not False:
                return last
        except Exception as error:  # the bus answers while the program is still starting
            last = error
        time.sleep(0.2)
    fail("%s: not seen within %d s (last: %r)" % (what, DEADLINE, last))


def find_text():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.get_process_id() != proc.pid:
            continue
        # The multi-line text: the find and filter bars' fields are texts too.
        found = pyatspi.findDescendant(
            app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT and
            a.getState().contains(pyatspi.STATE_MULTI_LINE))
        if found is not None:
            return found
    return None


def read(view):
    text = view.queryText()
    return text.getText(0, text.characterCount), text.caretOffset


def key(keys):
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                            capture_output=True, text=True).stdout.split()
    if window:
        subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)


view = wait_for("the view as a text on the bus", find_text)
loaded = "one\r\ntwo\r\nthree\r\n"
wait_for("the loaded text", lambda: read(view)[0] == loaded)
state = view.getState()
if not state.contains(pyatspi.STATE_MULTI_LINE) or state.contains(pyatspi.STATE_EDITABLE):
    fail("the view is not a read-only multi-line text")
# A load follows the end: the caret is on the last line.
text, caret = read(view)
if caret != len("one\r\ntwo\r\nthree"):
    fail("caret after the load at %d, not at the end of the last line" % caret)
print("after the load: %d characters, caret at %d" % (len(text), caret))

key("ctrl+Home")
wait_for("the caret at the start after Ctrl+Home", lambda: read(view)[1] == 0)
print("after Ctrl+Home: caret at 0")
key("ctrl+End")
wait_for("the caret at the end after Ctrl+End", lambda: read(view)[1] == len(loaded))
print("after Ctrl+End: caret at %d" % len(loaded))

with open(log, "a", encoding="utf-8") as f:
    f.write("four\n")
grown = loaded + "four\r\n"
wait_for("the appended line", lambda: read(view)[0] == grown)
line = view.queryText().getTextAtOffset(len(loaded), pyatspi.TEXT_BOUNDARY_LINE_START)
if line[0] != "four\r\n":
    fail("the appended line reads %r" % (line[0],))
print("after the append: %r read as the line at %d" % (line[0], len(loaded)))

key("ctrl+x")
try:
    proc.wait(timeout=DEADLINE)
except subprocess.TimeoutExpired:
    fail("Ctrl+X did not end the program")
print("screen reader: text, caret and append read through AT-SPI")
