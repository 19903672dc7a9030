#!/usr/bin/env python3
"""Find in the real program: the count of a regular expression's matches over a large file, as
the find bar shows it, beside wc -l of the same file in the same run. The program is driven with
xdotool on the display in DISPLAY: "/" opens the bar, Alt+R turns the regular expression on, the
pattern is typed, and the program's own timing line (kelmora.timing) tells how long the count
that the bar shows took. Each keystroke starts a new count and drops the one before, so the last
count is the one for the whole pattern.

Usage: FindEndToEnd.py PROGRAM SCRATCH_FOLDER FILE [PATTERN]
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time

# The count's search keeps its matching lines too (one search serves the count and the filter), so
# its line may be a filter's: "filter of R rows, N matches over ..." counts the same matches.
COUNT = re.compile(rb"(?:find count of|filter of \d+ rows,) (\d+) matches over (\d+) bytes in ([0-9.]+) ms")
PAINT = re.compile(rb"paint of (\d+) bytes at")


def wc_ms(path):
    """wc -l, best of three by wall time."""
    best = None
    for _ in range(3):
        start = time.monotonic()
        subprocess.run(["wc", "-l", path], check=True, capture_output=True)
        took = (time.monotonic() - start) * 1000
        best = took if best is None else min(best, took)
    return best


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    program, scratch, path = sys.argv[1], sys.argv[2], sys.argv[3]
    pattern = sys.argv[4] if len(sys.argv) > 4 else r"\[\d{9}7\]"
    if not shutil.which("xdotool"):
        print("find end to end: xdotool missing, not measured")
        return
    os.makedirs(scratch, exist_ok=True)
    # The settings file lies beside the program: a private copy gets its own. A poll of a minute
    # keeps reloads out of the figure.
    binary = os.path.join(scratch, "kelmora")
    shutil.copy(program, binary)
    with open(os.path.join(scratch, "kelmora.ini"), "w") as f:
        f.write("[File]\r\nInterval=60000\r\n")
    env = dict(os.environ, QT_LOGGING_RULES="kelmora.timing.info=true")
    proc = subprocess.Popen([binary, path], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, start_new_session=True)
    size = os.path.getsize(path)
    counts = []
    # The whole file on screen: the count covers all of it.
    shown = threading.Event()
    changed = threading.Condition()

    def read():
        for line in proc.stderr:
            m = PAINT.search(line)
            if m and int(m.group(1)) >= size:
                shown.set()
            m = COUNT.search(line)
            if m:
                with changed:
                    counts.append((int(m.group(1)), int(m.group(2)), float(m.group(3)), time.monotonic()))
                    changed.notify_all()

    threading.Thread(target=read, daemon=True).start()
    try:
        if not shown.wait(300):
            sys.exit("find end to end: the program showed nothing")
        wid = None
        deadline = time.monotonic() + 20
        while wid is None and time.monotonic() < deadline:
            ids = xdo("search", "--onlyvisible", "--pid", str(proc.pid)).split()
            wid = ids[-1] if ids else None
            if wid is None:
                time.sleep(0.2)
        if wid is None:
            sys.exit("find end to end: window not found by xdotool")
        xdo("windowactivate", "--sync", wid)
        time.sleep(0.5)
        # The regular expression first: with the needle still empty it starts no count.
        xdo("key", "--window", wid, "slash")
        time.sleep(0.3)
        xdo("key", "--window", wid, "alt+r")
        time.sleep(0.3)
        xdo("type", "--window", wid, "--delay", "20", pattern)
        typed = time.monotonic()
        # The last count delivered, once no other has come for a few seconds.
        with changed:
            changed.wait_for(lambda: counts and counts[-1][3] > typed, 300)
            while changed.wait_for(lambda: time.monotonic() - counts[-1][3] > 3, 1) is False:
                pass
        found, searched, ms, _ = counts[-1]
        wc = wc_ms(path)
        print(f"count of {pattern} in the find bar over {searched / 1e9:.2f} GB: {ms:.0f} ms, {found} matches; "
              f"wc -l {wc:.0f} ms: {ms / wc:.1f} x wc -l (goal < 15 x)")
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()


if __name__ == "__main__":
    main()
