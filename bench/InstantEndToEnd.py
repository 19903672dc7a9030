#!/usr/bin/env python3
"""Instant reaction of the real program: the time from a writer's write() to the paint of the new
line (median and 95th percentile over 200 appends), and the CPU a storm of 10,000 one-line writes
in one second costs. Needs a display (DISPLAY set) and the built program; the poll is set to a
minute, so only the change notification can bring a write in time.

Usage: InstantEndToEnd.py PROGRAM SCRATCH_FOLDER
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time

PAINT = re.compile(rb"paint of (\d+) bytes at (\d+) us since the epoch")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def main():
    program, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    # The settings file lies beside the program: a private copy gets its own.
    binary = os.path.join(scratch, "kelmora")
    shutil.copy(program, binary)
    with open(os.path.join(scratch, "kelmora.ini"), "w") as f:
        f.write("[File]\r\nInterval=60000\r\n[Form]\r\nCursorPositionLast=1\r\n")
    log = os.path.join(scratch, "watched.log")
    with open(log, "wb") as f:
        f.write(b"start\n")
    env = dict(os.environ, QT_LOGGING_RULES="kelmora.timing.info=true")
    proc = subprocess.Popen([binary, log], env=env, stderr=subprocess.PIPE, start_new_session=True)
    painted = {}
    changed = threading.Condition()

    def read():
        for line in proc.stderr:
            m = PAINT.search(line)
            if m:
                with changed:
                    painted[int(m.group(1))] = int(m.group(2))
                    changed.notify_all()

    threading.Thread(target=read, daemon=True).start()

    def wait_for(size, timeout=5.0):
        with changed:
            changed.wait_for(lambda: any(s >= size for s in painted), timeout)
            return min((painted[s] for s in painted if s >= size), default=None)

    try:
        fd = os.open(log, os.O_WRONLY | os.O_APPEND)
        size = os.path.getsize(log)
        if wait_for(size, 60) is None:
            sys.exit("the program showed nothing")
        latencies = []
        for n in range(200):
            line = b"appended line %d\n" % n
            before = time.time_ns() // 1000
            os.write(fd, line)
            size += len(line)
            shown = wait_for(size)
            if shown is not None:
                latencies.append((shown - before) / 1000)
            time.sleep(0.03)
        latencies.sort()
        missed = 200 - len(latencies)
        print(f"write to paint: median {latencies[len(latencies) // 2]:.1f} ms, "
              f"p95 {latencies[int(len(latencies) * 0.95)]:.1f} ms over {len(latencies)} appends, {missed} missed")

        time.sleep(1.0)
        idle_start = cpu_seconds(proc.pid)
        time.sleep(2.0)
        idle = cpu_seconds(proc.pid) - idle_start
        start_cpu = cpu_seconds(proc.pid)
        start = time.monotonic()
        for n in range(10000):
            line = b"storm line %06d of ten thousand, written one by one\n" % n
            os.write(fd, line)
            size += len(line)
            # Spread over one second.
            ahead = start + (n + 1) / 10000 - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
        wait_for(size, 10)
        time.sleep(1.0)
        storm = cpu_seconds(proc.pid) - start_cpu
        print(f"storm of 10,000 writes in {time.monotonic() - start - 1:.2f} s: {storm:.2f} CPU s "
              f"over the storm and one second after ({idle / 2:.3f} CPU s a second when idle)")
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()


if __name__ == "__main__":
    main()
