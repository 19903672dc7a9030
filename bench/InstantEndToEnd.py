#!/usr/bin/env python3
"""Instant reaction of the real program: the time from a writer's write() to the paint of the new
line (median and 95th percentile over 200 appends), and the CPU a storm of 10,000 one-line writes
in one second costs, beside the CPU of tail -f reading the same bytes as they come (what reading
them alone costs), and how many paints showed new bytes meanwhile (a frame's pace caps them at the
display's refresh rate). Needs a display (DISPLAY set) and the built program; the poll is set to a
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
# Storms in one run; the median is the figure.
STORMS = 3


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
    paints = []
    changed = threading.Condition()

    def read():
        for line in proc.stderr:
            m = PAINT.search(line)
            if m:
                with changed:
                    painted[int(m.group(1))] = int(m.group(2))
                    paints.append(int(m.group(2)))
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
        # tail -f polling every 20 ms (the checks' fastest pace) reads the same bytes as they come:
        # what reading them alone costs, so the program's figure beyond it is its own work.
        tail = shutil.which("tail")
        figures = []
        for storm_number in range(STORMS):
            reader = None
            if tail:
                reader = subprocess.Popen([tail, "---disable-inotify", "-f", "-s", "0.02", "-n", "0", log],
                                          stdout=subprocess.DEVNULL)
                time.sleep(0.5)
            reader_cpu = cpu_seconds(reader.pid) if reader else 0
            start_cpu = cpu_seconds(proc.pid)
            start_us = time.time_ns() // 1000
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
            took = time.monotonic() - start - 1
            read_alone = 0.0
            if reader:
                read_alone = cpu_seconds(reader.pid) - reader_cpu
                reader.kill()
                reader.wait()
            with changed:
                shown = sum(1 for at in paints if at >= start_us)
            figures.append((storm, read_alone))
            print(f"storm of 10,000 writes in {took:.2f} s: {storm:.3f} CPU s over the storm and one second after "
                  f"({idle / 2:.3f} CPU s a second when idle); tail -f reading the same bytes {read_alone:.3f} CPU s, "
                  f"beyond reading them {storm - read_alone:.3f} CPU s; {shown} paints of new bytes "
                  f"({shown / took:.0f} a second)")
            time.sleep(1.0)
        figures.sort()
        storm, read_alone = figures[len(figures) // 2]
        print(f"storm, median of {len(figures)}: {storm:.3f} CPU s, beyond reading the bytes {storm - read_alone:.3f} CPU s")
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()


if __name__ == "__main__":
    main()
