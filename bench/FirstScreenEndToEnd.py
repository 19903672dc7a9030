#!/usr/bin/env python3
"""The first screen of a big log in the real program: the wall time from the program's start to the
first paint of a 1.2 GB log's first screen, beside the time to the first paint of a 20-line file
(the goal: within 0.1 s of it), and the time to the paint of the whole indexed text. Each figure
is the median of fresh processes run in turn, with caret-to-end on (the tail's screen) and off
(the head's). Needs a display (DISPLAY set) and the built program; the files are read from the page
cache (each is read once first).

Usage: FirstScreenEndToEnd.py PROGRAM SCRATCH_FOLDER [BIG_LOG]
Without BIG_LOG a 1.2 GB UTF-8 log is written into SCRATCH_FOLDER (and removed at the end).
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import EndToEnd  # noqa: E402  (the log's lines, written as the end-to-end figures write them)

SCREEN = re.compile(rb"first paint of a first screen at (\d+) ms since the epoch")
LOADED = re.compile(rb"first paint of loaded text at (\d+) ms since the epoch, (\d+) lines")
RUNS = 5
TIMEOUT = 120.0


def run_once(binary, folder, path, caret_to_end):
    """One fresh process: seconds from its start to the first screen's paint (None for a file
    that has none) and to the loaded text's paint."""
    with open(os.path.join(folder, "kelmora.ini"), "wb") as f:
        f.write(b"[File]\r\nInterval=500\r\n[Form]\r\nCursorPositionLast=%d\r\n" % int(caret_to_end))
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "QT_LOGGING_RULES")}
    env.update(QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="kelmora.timing=true")
    seen = {}
    done = threading.Event()
    t0 = time.time_ns() // 1_000_000
    proc = subprocess.Popen([binary, path], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)

    def read():
        for line in proc.stderr:
            m = SCREEN.search(line)
            if m and "screen" not in seen:
                seen["screen"] = int(m.group(1))
            m = LOADED.search(line)
            if m and "loaded" not in seen:
                seen["loaded"] = int(m.group(1))
                done.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        if not done.wait(TIMEOUT):
            raise RuntimeError(f"no paint of the loaded text of {path} within {TIMEOUT:.0f} s")
    finally:
        EndToEnd.kill(proc)
        reader.join(10)
    screen = seen.get("screen")
    return (None if screen is None else (screen - t0) / 1000.0), (seen["loaded"] - t0) / 1000.0


def median(values):
    return statistics.median(values) if values else None


def main():
    program, scratch = sys.argv[1], sys.argv[2]
    big = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(scratch, exist_ok=True)
    folder = os.path.join(scratch, "program")
    os.makedirs(folder, exist_ok=True)
    # The settings file lies beside the program: a private copy gets its own.
    binary = os.path.join(folder, "kelmora")
    shutil.copy2(program, binary)
    text = EndToEnd.template_lines().encode("utf-8")
    small = os.path.join(scratch, "twenty.log")
    with open(small, "wb") as f:
        f.write(text[:EndToEnd.LINE_BYTES * 20])
    made = big is None
    if made:
        big = os.path.join(scratch, "log1200m-utf8.log")
        EndToEnd.write_file(big, text, 1_200_000_000)
    try:
        subprocess.run(["cat", big, small], stdout=subprocess.DEVNULL, check=True)
        run_once(binary, folder, small, True)  # the program and its libraries into the cache
        rows = []
        for caret_to_end in (True, False):
            small_shown, big_screen, big_loaded = [], [], []
            for _ in range(RUNS):
                small_shown.append(run_once(binary, folder, small, caret_to_end)[1])
                screen, loaded = run_once(binary, folder, big, caret_to_end)
                if screen is not None:
                    big_screen.append(screen)
                big_loaded.append(loaded)
            rows.append((caret_to_end, median(small_shown), median(big_screen), median(big_loaded)))
        size = os.path.getsize(big) / 1e9
        print(f"== first screen (medians of {RUNS} fresh processes each, run in turn; "
              f"a {size:.2f} GB log against a 20-line file)")
        print(f"   {'caret-to-end':<14}{'20 lines':>10}{'first screen':>14}{'difference':>12}{'indexed':>10}")
        for caret_to_end, small_s, screen_s, loaded_s in rows:
            end = "on (tail)" if caret_to_end else "off (head)"
            diff = "" if screen_s is None else f"{screen_s - small_s:+.3f} s"
            screen_text = "none" if screen_s is None else f"{screen_s:.3f} s"
            print(f"   {end:<14}{small_s:>8.3f} s{screen_text:>14}{diff:>12}{loaded_s:>8.3f} s")
    finally:
        if made:
            os.remove(big)


if __name__ == "__main__":
    main()
