#!/usr/bin/env python3
"""The window's longest stall while a file on a slow mount loads, and when it is rewritten.

Called by bench/SlowMount.sh, which starts the X server and the mount (bench/SlowMount.py) and
owns the scratch folder:

    SlowMountEndToEnd.py KELMORA SCRATCH BACKING MOUNTED DELAY

The program runs with its timing log and its loop probe (kelmora.loop) on: once a second the probe says the longest gap
between two turns of the window's event loop. The figures are the longest of those gaps in each
phase: the load of a file every read of which waits DELAY seconds, the idle window after it, the
idle window while another reader reads the file through the mount (on a mount that answers one
request at a time the poll's stat waits behind those reads), and the reload after the file is
rewritten underneath. Standard library only.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

GAP = re.compile(rb"event loop: longest gap (\d+) ms in the last \d+ ms, at (\d+) ms since the epoch")
LOADED = re.compile(rb"load: (replaced|appended|unchanged) after (\d+) ms", re.IGNORECASE)
FILE_BYTES = 8 << 20
START_UP_S = 2.0  # the probe's first reports hold the window's own start-up (fonts, first show)


def now_ms():
    return time.time_ns() // 1_000_000


def write_log(path, tag):
    line = (f"2026-12-17 12:00:00.000 INFO  [{tag}] request served from cache in 3 ms 処理を開始しました\n").encode()
    with open(path + ".new", "wb") as f:
        f.write(line * (FILE_BYTES // len(line)))
    os.replace(path + ".new", path)


class Program:
    def __init__(self, binary, folder, path):
        os.makedirs(folder, exist_ok=True)
        shutil.copy2(binary, os.path.join(folder, "kelmora"))
        with open(os.path.join(folder, "kelmora.ini"), "wb") as f:
            f.write(b"[File]\r\nInterval=500\r\n")
        env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM",)}
        env["QT_LOGGING_RULES"] = "kelmora.timing=true\nkelmora.loop=true\nkelmora.load=true"
        self.gaps = []  # (time of the report in ms since the epoch, longest gap in ms)
        self.loads = []  # (time received, kind, ms)
        self.log = open(os.path.join(folder, "kelmora.log"), "wb")
        self.proc = subprocess.Popen(["./kelmora", path], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.PIPE, start_new_session=True)
        self.t0 = now_ms()
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            self.log.write(line)
            with self.lock:
                if m := GAP.search(line):
                    self.gaps.append((int(m.group(2)), int(m.group(1))))
                elif m := LOADED.search(line):
                    self.loads.append((now_ms(), m.group(1).decode(), int(m.group(2))))

    def wait_loads(self, count, timeout=300):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if len(self.loads) >= count:
                    return self.loads[count - 1]
            if self.proc.poll() is not None:
                raise RuntimeError("the program ended; see " + self.log.name)
            time.sleep(0.05)
        raise RuntimeError("no load line in time; see " + self.log.name)

    def longest(self, since_ms, until_ms):
        """The longest gap reported for seconds that lie within [since_ms, until_ms + 1 s]."""
        with self.lock:
            inside = [gap for at, gap in self.gaps if since_ms + 1000 <= at <= until_ms + 1000]
        return (max(inside), len(inside)) if inside else (None, 0)

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(10)
        self.reader.join(5)
        self.log.close()


def read_through(path, seconds):
    """Reads path through the mount, a chunk at a time, for about seconds: another reader of the
    share, whose reads the poll's stat waits behind when the mount answers one request at a time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        with open(path, "rb", buffering=0) as f:
            while time.monotonic() < end and f.read(128 << 10):
                pass


def main():
    binary, scratch, backing, mounted, delay = sys.argv[1:6]
    write_log(os.path.join(backing, "slow.log"), "first")
    program = Program(binary, os.path.join(scratch, "app"), os.path.join(mounted, "slow.log"))
    try:
        started = program.t0
        first = program.wait_loads(1)
        time.sleep(2.5)
        idle_until = now_ms()
        # Another reader keeps the mount busy while the window only polls the file.
        busy_from = now_ms()
        read_through(os.path.join(mounted, "slow.log"), 4.0)
        busy_until = now_ms()
        # Rewritten underneath: the poll sees it through the mount and reads it anew, as slowly.
        rewritten = now_ms()
        write_log(os.path.join(backing, "slow.log"), "again")
        second = program.wait_loads(2)
        time.sleep(2.2)
        rows = [
            ("start-up (first 2 s)", program.longest(started - 1000, started + int(START_UP_S * 1000) - 1000), None),
            ("load while every read waits", program.longest(started + int(START_UP_S * 1000), first[0]), first),
            ("idle after the load", program.longest(first[0] + 1000, idle_until), None),
            ("ticks while another reader's slow reads are out", program.longest(busy_from, busy_until - 1000), None),
            ("reload of the rewritten file", program.longest(rewritten, second[0]), second),
        ]
    finally:
        program.stop()
    print(f"slow mount: {FILE_BYTES >> 20} MiB log, every read waits {float(delay) * 1000:.0f} ms; "
          f"load average {os.getloadavg()[0]:.1f}")
    print(f"| phase | load took | longest stall of the window | seconds measured |")
    print(f"| --- | ---: | ---: | ---: |")
    for name, (gap, seconds), load in rows:
        took = f"{load[2]} ms ({load[1]})" if load else ""
        print(f"| {name} | {took} | {gap if gap is not None else '-'} ms | {seconds} |")


if __name__ == "__main__":
    main()
