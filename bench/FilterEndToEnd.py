#!/usr/bin/env python3
"""The filter in the real program beside klogg's filtered view, over one large file, in one run.

Each program is started on FILE in a fresh folder of its own, left to load it and settle, and
then driven with xdotool on the display in DISPLAY as a user would: Kelmora's "&" opens its filter
bar, klogg's Ctrl+S its search field; the pattern is typed and Enter pressed. The figures:

- Enter to the pane complete: from the moment Enter is sent to the moment the program's own log
  says the search is done (Kelmora's "filter of ... rows" line under kelmora.timing, klogg's
  "Searching done" at -d 2), both read off the program's output by the same clock; each
  program's own figure for its search is given beside it.
- CPU of the filter: the process's CPU time (every thread) from Enter until it is idle again.
- Peak memory: the process's resident peak (VmHWM) over the filter, and how far it rose above
  what the process held before Enter (the peak is reset through /proc/PID/clear_refs first).
- First rows: Kelmora's first paint of the pane showing rows after Enter (its own log); klogg's
  first results handed to its filtered view ("updateFilteredView received." at -d 2), which comes
  before its paint, so klogg's figure is the kinder one.
- Then an append of 1 KB to the filtered file (Kelmora only; klogg's filtered view is not
  updated on an append unless asked): the process's CPU for the reaction (the load of the new
  bytes, the filter of its lines and the paint), above its idle CPU, and the filter's own time.
  The file is cut back to its size afterwards.

The search is case-insensitive in both (klogg's "ignore case" set in its settings), so both find
the same lines. Standard library only.

Usage: FilterEndToEnd.py PROGRAM SCRATCH_FOLDER FILE [--klogg KLOGG] [--pattern ERROR]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The process figures, read from /proc as the load figures read them.
from EndToEnd import cpu_ticks, note  # noqa: E402
from EndToEnd import wait_idle as _wait_idle  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")

PAINT = re.compile(rb"paint of (\d+) bytes at")
K_FILTER = re.compile(rb"filter of (\d+) rows, (\d+) matches over (\d+) bytes in ([0-9.]+) ms")
K_FIRST = re.compile(rb"filter first rows painted ([0-9.]+) ms after it was applied")
K_GROW = re.compile(rb"filter from line (\d+) of (\d+), (\d+) rows in ([0-9.]+) ms, ([0-9.]+) ms CPU searching")
KL_START = re.compile(rb"replacing current search with")
KL_DONE = re.compile(rb"Searching done, overall duration ([0-9.]+) ms")
KL_VIEW = re.compile(rb"updateFilteredView received")

children = []


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout


def wait_idle(proc, quiet, min_ticks=0, timeout=300.0):
    """EndToEnd.wait_idle, with the filter's longer wait."""
    return _wait_idle(proc, quiet, min_ticks=min_ticks, timeout=timeout)


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return None


def reset_peak(pid):
    """Makes the current resident size the peak (Linux's clear_refs); False where refused."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


class Log:
    """A program's output, each line kept with the monotonic time it arrived."""

    def __init__(self, proc, path):
        self.proc, self.lines, self.cond = proc, [], threading.Condition()
        self.file = open(path, "wb")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            t = time.monotonic()
            self.file.write(line)
            with self.cond:
                self.lines.append((t, line))
                self.cond.notify_all()

    def wait(self, pattern, after=0.0, timeout=300.0, test=None):
        """The first line matching pattern that arrived after `after`: (time, match), or None."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for t, line in self.lines:
                    if t < after:
                        continue
                    m = pattern.search(line)
                    if m and (test is None or test(m)):
                        return t, m
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None
                self.cond.wait(min(left, 0.5))


def start(argv, cwd, env, log_path):
    # Both streams: klogg's log goes to its standard output.
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    children.append(proc)
    return proc, Log(proc, log_path)


def stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()


def window_of(proc):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        ids = xdo("search", "--onlyvisible", "--pid", str(proc.pid)).split()
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise RuntimeError("window not found by xdotool")


def filter_run(proc, log, wid, open_keys, pattern, done, first):
    """Types the pattern into the program's filter field and presses Enter; returns the figures
    of the filter up to the program's idle."""
    xdo("windowactivate", "--sync", wid)
    time.sleep(0.5)
    for key in open_keys:
        xdo("key", "--window", wid, key)
        time.sleep(0.3)
    xdo("type", "--window", wid, "--delay", "30", pattern)
    time.sleep(1.0)
    wait_idle(proc, 1.0)
    rss = status_kb(proc.pid, "VmRSS")
    peak_reset = reset_peak(proc.pid)
    c0 = cpu_ticks(proc.pid)
    t0 = time.monotonic()
    xdo("key", "--window", wid, "Return")
    got = log.wait(done, after=t0)
    if got is None:
        raise RuntimeError("the filter did not complete; see the log")
    t_done, m_done = got
    seen = log.wait(first, after=t0, timeout=5)
    ticks, _ = wait_idle(proc, 1.0)
    peak = status_kb(proc.pid, "VmHWM")
    return {
        "wall": (t_done - t0) * 1000,
        "done": m_done,
        "first": seen,
        "t0": t0,
        "cpu": (ticks - c0) * 1000 / TICKS,
        "peak": peak / 1024,
        "rise": (peak - rss) / 1024 if peak_reset else None,
        "rss": rss / 1024,
    }


def kelmora(args, folder):
    os.makedirs(folder, exist_ok=True)
    # The settings file lies beside the program: a private copy gets its own. The poll is slow,
    # so only the change notification brings the append in.
    binary = os.path.join(folder, "kelmora")
    shutil.copy(args.program, binary)
    with open(os.path.join(folder, "kelmora.ini"), "wb") as f:
        f.write(b"[File]\r\nInterval=60000\r\n")
    env = dict(os.environ, QT_LOGGING_RULES="kelmora.timing.info=true")
    proc, log = start([binary, args.file], folder, env, os.path.join(folder, "kelmora.log"))
    try:
        size = os.path.getsize(args.file)
        if log.wait(PAINT, test=lambda m: int(m.group(1)) >= size) is None:
            raise RuntimeError("Kelmora showed nothing")
        wait_idle(proc, 1.0)
        wid = window_of(proc)
        r = filter_run(proc, log, wid, ["ampersand"], args.pattern, K_FILTER, K_FIRST)
        r["rows"] = int(r["done"].group(1))
        r["own"] = float(r["done"].group(4))
        r["first_ms"] = float(r["first"][1].group(1)) if r["first"] else None
        r.update(append(proc, log, args.file))
        return r
    finally:
        stop(proc)


def append(proc, log, path):
    """1 KB of lines, two in ten holding the pattern's word, appended to the filtered file: the
    CPU of the reaction above the idle process's, and the filter's own time for it."""
    lines = []
    for n in range(10):
        level = "ERROR" if n % 5 == 0 else "INFO "
        lines.append(f"2024-05-17 23:59:59.{n:03d} [appended] {level} w{n:02d} appended line".ljust(101) + "\n")
    block = "".join(lines).encode()
    size = os.path.getsize(path)
    window = 2.0
    c0 = cpu_ticks(proc.pid)
    time.sleep(window)
    c1 = cpu_ticks(proc.pid)
    t1 = time.monotonic()
    try:
        with open(path, "ab") as f:
            f.write(block)
        got = log.wait(K_GROW, after=t1, timeout=30)
        ticks, _ = wait_idle(proc, 1.0)
        span = time.monotonic() - t1
        idle = (c1 - c0) * span / window
        return {
            "append_bytes": len(block),
            "append_cpu": max(0.0, (ticks - c1 - idle) * 1000 / TICKS),
            "append_filter_ms": float(got[1].group(4)) if got else None,
            "append_rows": int(got[1].group(3)) if got else None,
            "append_search_cpu": float(got[1].group(5)) if got else None,
        }
    finally:
        os.truncate(path, size)


def klogg(args, folder):
    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, ".config", "klogg"), mode=0o700)
    os.chmod(home, 0o700)
    with open(os.path.join(home, ".config", "klogg", "klogg.conf"), "w") as f:
        f.write("[General]\nversionchecker.enabled=false\ndefaultView.searchIgnoreCase=true\n"
                "regexpType.autoRunSearch=false\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, XDG_RUNTIME_DIR=home)
    # -m: no other klogg of the machine is handed the file; -d 2: its search log, with the
    # results' hand-over to the filtered view.
    proc, log = start([args.klogg, "-m", "-d", "2", args.file], home, env, os.path.join(folder, "klogg.log"))
    try:
        wait_idle(proc, 1.5, min_ticks=5)
        wid = window_of(proc)
        r = filter_run(proc, log, wid, ["ctrl+s"], args.pattern, KL_DONE, KL_VIEW)
        r["own"] = float(r["done"].group(1))
        r["first_ms"] = (r["first"][0] - r["t0"]) * 1000 if r["first"] else None
        return r
    finally:
        stop(proc)


def fmt(value, unit, digits=0):
    return "-" if value is None else f"{value:.{digits}f} {unit}"


def ratio(a, b):
    return "-" if a is None or b is None or b == 0 else f"{a / b:.2f} x"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("scratch")
    ap.add_argument("file")
    ap.add_argument("--klogg", default=os.environ.get("KLOGG"))
    ap.add_argument("--pattern", default="ERROR")
    args = ap.parse_args()
    if not shutil.which("xdotool"):
        note("filter end to end: xdotool missing, not measured")
        return
    os.makedirs(args.scratch, exist_ok=True)
    size = os.path.getsize(args.file)
    note(f"filter {args.pattern} (ignoring case) over {size / 1e9:.2f} GB, load average "
         f"{' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    try:
        kl = None
        if args.klogg and os.access(args.klogg, os.X_OK):
            kl = klogg(args, os.path.join(args.scratch, "klogg"))
        else:
            note("   klogg not given (KLOGG=/path/to/klogg): its column is empty")
        k = kelmora(args, os.path.join(args.scratch, "kelmora"))
    finally:
        for proc in children:
            stop(proc)
    rows = [
        ("Enter to the pane complete", fmt(k["wall"], "ms"), fmt(kl and kl["wall"], "ms"),
         ratio(k["wall"], kl and kl["wall"]), "< 0.5 x"),
        ("  the program's own search figure", fmt(k["own"], "ms"), fmt(kl and kl["own"], "ms"),
         ratio(k["own"], kl and kl["own"]), ""),
        ("CPU from Enter to idle", fmt(k["cpu"], "ms"), fmt(kl and kl["cpu"], "ms"),
         ratio(k["cpu"], kl and kl["cpu"]), "<= 1 x"),
        ("peak resident over the filter", fmt(k["peak"], "MB"), fmt(kl and kl["peak"], "MB"),
         ratio(k["peak"], kl and kl["peak"]), "< 0.5 x"),
        ("  rise above the resident before Enter", fmt(k["rise"], "MB"), fmt(kl and kl["rise"], "MB"),
         ratio(k["rise"], kl and kl["rise"]), ""),
        ("first rows after Enter", fmt(k["first_ms"], "ms", 1), fmt(kl and kl["first_ms"], "ms", 1), "",
         "< 100 ms"),
        ("1 KB append: process CPU of the reaction", fmt(k["append_cpu"], "ms"), "", "", ""),
        ("  the append's filter, Start to the rows taken", fmt(k["append_filter_ms"], "ms", 2), "", "", ""),
        ("  the append's filter, CPU of its search", fmt(k["append_search_cpu"], "ms", 3), "", "", "< 5 ms"),
    ]
    note(f"   Kelmora rows {k['rows']}")
    width = max(len(r[0]) for r in rows)
    note(f"{'figure':<{width}}  {'kelmora':>10}  {'klogg':>10}  {'÷ klogg':>8}  goal")
    for r in rows:
        note(f"{r[0]:<{width}}  {r[1]:>10}  {r[2]:>10}  {r[3]:>8}  {r[4]}")


if __name__ == "__main__":
    main()
