#!/usr/bin/env python3
"""End-to-end figures of the built program beside wc -l, glogg and klogg (when built), measured in one run.

Called by bench/EndToEnd.sh, which builds the program, starts the X server and owns the scratch
folder. Standard library only, so the benchmark needs nothing the build machine lacks.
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

TICKS = os.sysconf("SC_CLK_TCK")
START_TIMEOUT = 120.0
POLL_INTERVAL = 0.5  # the program's, written into its settings file
SAMPLE = 0.05
PAINT_LINE = re.compile(rb"first paint of loaded text at (\d+) ms since the epoch, (\d+) lines")

# Every process started here, so that an interrupted run leaves none behind; the shell driver
# also reads the file, in case this interpreter itself is killed.
children = []
pid_file = None


def note(text):
    print(text, flush=True)


def track(proc):
    children.append(proc)
    if pid_file:
        with open(pid_file, "a") as f:
            f.write(f"{proc.pid}\n")
    return proc


def kill(proc):
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def kill_all():
    for proc in children:
        kill(proc)


def now_ms():
    return time.time_ns() // 1_000_000


# ---------------------------------------------------------------------------------------------
# The files

BLOCK_LINES = 100_000  # a power of ten, so block number and index spell the real line number
LINE_BYTES = 102
MARK = b"@@@@@"


def template_lines():
    """One block of lines; MARK stands for the block number, so each copy numbers its lines."""
    japanese = ["処理を開始しました 接続 完了", "ファイルを読み込みました 件数 確認",
                "接続を確立しました 応答 待機中", "設定を保存しました 再試行 なし"]
    english = ["request served from cache in 3 ms", "connection pool size adjusted to 16",
               "scheduled job finished without errors", "heartbeat received from peer node"]
    levels = ["INFO ", "DEBUG", "WARN ", "INFO "]
    lines = []
    for i in range(BLOCK_LINES):
        seconds = i % 86400
        head = (f"2024-05-17 {seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}."
                f"{i * 7 % 1000:03d} [{MARK.decode()}{i:05d}] {levels[i % 4]} w{i % 8:02d} ")
        body = japanese[i // 3 % 4] if i % 3 == 0 else english[i % 4]
        line = head + body
        # Padded by its UTF-8 size, so the UTF-8 file has lines of exactly LINE_BYTES.
        pad = LINE_BYTES - 1 - len(line.encode("utf-8"))
        line += " " + "." * (pad - 1) if pad > 0 else ""
        lines.append(line + "\n")
    return "".join(lines)


def write_file(path, block, target_bytes):
    """Copies of block, each with its own line numbers, cut at a line end near target_bytes."""
    line_count = target_bytes // LINE_BYTES
    full, rest = divmod(line_count, BLOCK_LINES)
    with open(path, "wb", buffering=0) as f:
        for n in range(full):
            f.write(block.replace(MARK, b"%05d" % n))
        if rest:
            cut = 0
            for _ in range(rest):
                cut = block.index(b"\n", cut) + 1
            f.write(block[:cut].replace(MARK, b"%05d" % full))
    return line_count


# ---------------------------------------------------------------------------------------------
# Processes

def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def peak_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return None


def wait_idle(proc, quiet, min_ticks=0, earliest=0.0, timeout=START_TIMEOUT):
    """Waits until the CPU time stays put for `quiet` seconds, no sooner than `earliest`
    (a monotonic time) and only once min_ticks have been used. Returns (ticks, monotonic time
    of the last increase)."""
    deadline = time.monotonic() + timeout
    last = cpu_ticks(proc.pid)
    changed = time.monotonic()
    while True:
        time.sleep(SAMPLE)
        if proc.poll() is not None:
            raise RuntimeError(f"process {proc.pid} ended (status {proc.returncode})")
        ticks = cpu_ticks(proc.pid)
        t = time.monotonic()
        if ticks != last:
            last, changed = ticks, t
        elif t - changed >= quiet and t >= earliest and ticks >= min_ticks:
            return ticks, changed
        if t > deadline:
            raise RuntimeError(f"process {proc.pid} not idle after {timeout:.0f} s")


class Kelmora:
    """One fresh process of the program under test, in its own folder with clean settings."""

    def __init__(self, folder, binary, env):
        self.folder, self.binary, self.env = folder, binary, env

    def start(self, path, log_name):
        with open(os.path.join(self.folder, "kelmora.ini"), "wb") as f:
            f.write(b"[File]\r\nInterval=500\r\n")
        env = dict(self.env, QT_LOGGING_RULES="kelmora.timing=true")
        self.log = open(os.path.join(self.folder, log_name), "wb")
        self.painted = threading.Event()
        self.paint_ms = self.lines = None
        self.t0_ms = now_ms()
        self.t0 = time.monotonic()
        self.proc = track(subprocess.Popen(["./kelmora", path], cwd=self.folder, env=env,
                                           stdin=subprocess.DEVNULL, stdout=self.log,
                                           stderr=subprocess.PIPE, start_new_session=True))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        return self

    def _read(self):
        for line in self.proc.stderr:
            self.log.write(line)
            m = PAINT_LINE.search(line)
            if m and not self.painted.is_set():
                self.paint_ms, self.lines = int(m.group(1)), int(m.group(2))
                self.painted.set()

    def wait_shown(self):
        if not self.painted.wait(START_TIMEOUT):
            self.log.flush()
            raise RuntimeError(f"no first-paint line within {START_TIMEOUT:.0f} s; see {self.log.name}")
        return (self.paint_ms - self.t0_ms) / 1000.0

    def stop(self):
        kill(self.proc)
        self.reader.join(10)
        self.log.close()


class Glogg:
    def __init__(self, folder, binary, env):
        self.folder, self.binary, self.env = folder, binary, env
        self.runs = 0

    def start(self, path, log_name):
        # A fresh home each time, so no run sees the settings or session of the one before.
        self.runs += 1
        home = os.path.join(self.folder, f"home{self.runs}")
        os.makedirs(home, mode=0o700)
        self.prepare(home)
        env = {k: v for k, v in self.env.items() if not k.startswith("XDG_")}
        env.update(HOME=home, XDG_RUNTIME_DIR=home)
        self.log = open(os.path.join(self.folder, log_name), "wb")
        self.t0 = time.monotonic()
        # -m: another glogg already running on the machine must not be handed the file.
        self.proc = track(subprocess.Popen([self.binary, "-m", path], cwd=home, env=env,
                                           stdin=subprocess.DEVNULL, stdout=self.log,
                                           stderr=subprocess.STDOUT, start_new_session=True))
        return self

    def prepare(self, home):
        """Settings the program finds in its fresh home; none for glogg."""

    def stop(self):
        kill(self.proc)
        self.log.close()


class Klogg(Glogg):
    """klogg, started as glogg is, its version check off in a settings file of the run's own."""

    def prepare(self, home):
        os.makedirs(os.path.join(home, ".config", "klogg"), mode=0o700)
        with open(os.path.join(home, ".config", "klogg", "klogg.conf"), "w") as f:
            f.write("[General]\nversionchecker.enabled=false\n")


def load(program, path, log_name):
    """First load in a fresh process: wall to shown, wall to idle, CPU and peak memory."""
    p = program.start(path, log_name)
    r = {}
    if isinstance(p, Kelmora):
        r["shown"] = p.wait_shown()
        r["lines"] = p.lines
        ticks, last = wait_idle(p.proc, 1.0)
    else:
        # glogg tells nothing when it is done; idle after real work is the nearest sign.
        ticks, last = wait_idle(p.proc, 1.5, min_ticks=5)
        r["shown"] = last - p.t0
    r["idle"] = last - p.t0
    r["cpu"] = ticks / TICKS
    r["peak"] = peak_kb(p.proc.pid) / 1024.0
    return p, r


def best_load(program, path, log_name, runs=3):
    """The first load in runs fresh processes, the best by wall time to shown, as wc -l's is: on a
    shared machine one run can be twice another. Peak memory is the highest of the runs. The last
    process is left running."""
    best, peak = None, 0.0
    for k in range(runs):
        p, r = load(program, path, f"{k}-{log_name}")
        peak = max(peak, r["peak"])
        if best is None or r["shown"] < best["shown"]:
            best = r
        if k + 1 < runs:
            p.stop()
    return p, dict(best, peak=peak)


def focus(proc, name):
    """Activates the window and clicks into it, which makes the caret blink again."""
    if not shutil.which("xdotool"):
        return "xdotool missing: window not focused"
    ids = []
    deadline = time.monotonic() + 10
    while not ids and time.monotonic() < deadline:
        for query in (["--pid", str(proc.pid)], ["--name", name]):
            out = subprocess.run(["xdotool", "search", "--onlyvisible"] + query,
                                 capture_output=True, text=True, timeout=10).stdout.split()
            if out:
                ids = out
                break
        if not ids:
            time.sleep(0.2)
    if not ids:
        return "window not found by xdotool: not focused"
    wid = ids[-1]
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True, timeout=10)
    subprocess.run(["xdotool", "mousemove", "--window", wid, "200", "100", "click", "1"],
                   capture_output=True, timeout=10)
    return None


def event_cpu(proc, action, window=3.0):
    """CPU of one change to the file, beyond what the process spends anyway: an idle window
    first, then the change and a window of the same length, longer only if the process is
    still busy at its end (the idle figure is then scaled to it)."""
    c0 = cpu_ticks(proc.pid)
    time.sleep(window)
    c1 = cpu_ticks(proc.pid)
    t1 = time.monotonic()
    action()
    ticks, last = wait_idle(proc, 1.0, earliest=t1 + window, timeout=60)
    span = max(window, time.monotonic() - t1)
    extra = (ticks - c1) - (c1 - c0) * span / window
    return max(extra, 0.0) / TICKS, last - t1


def append_bytes(path, size):
    line = b"2024-05-17 23:59:59.999 [appended] INFO  tail line for the reload figure .......\n"
    data = (line * (size // len(line) + 1))[:size - 1] + b"\n"
    with open(path, "ab") as f:
        f.write(data)


class Writer:
    """Appends one line every `period` seconds until stopped, like a live log."""

    def __init__(self, path, period=0.3):
        self.path, self.period = path, period
        self.stopped = threading.Event()
        self.count = 0
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        with open(self.path, "ab", buffering=0) as f:
            next_t = time.monotonic()
            while not self.stopped.is_set():
                self.count += 1
                f.write(b"2024-05-18 00:00:00.000 [live %06d] INFO  follow line written by the "
                        b"benchmark writer ..\n" % self.count)
                next_t += self.period
                self.stopped.wait(max(0.0, next_t - time.monotonic()))

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stopped.set()
        self.thread.join(5)


def follow_cpu(proc, path, seconds=10.0):
    c0 = cpu_ticks(proc.pid)
    w = Writer(path).start()
    time.sleep(seconds)
    w.stop()
    # The last line's poll and reload belong to the figure too.
    ticks, _ = wait_idle(proc, 1.0, earliest=time.monotonic() + POLL_INTERVAL, timeout=60)
    return (ticks - c0) / TICKS / seconds * 100.0


def idle_cpu(proc, name, seconds=10.0):
    problem = focus(proc, name)
    time.sleep(0.3)
    c0 = cpu_ticks(proc.pid)
    time.sleep(seconds)
    return (cpu_ticks(proc.pid) - c0) / TICKS / seconds * 100.0, problem


def session(proc, path, name):
    """The figures of a loaded process that watches the file: append, touch, follow, idle."""
    r = {}
    r["append"], r["append_settle"] = event_cpu(proc, lambda: append_bytes(path, 1024))
    r["touch"], r["touch_settle"] = event_cpu(
        proc, lambda: subprocess.run(["touch", path], check=True, timeout=30))
    r["follow"] = follow_cpu(proc, path)
    r["idle_cpu"], r["idle_note"] = idle_cpu(proc, name)
    return r


def wc_lines(path):
    """wc -l, best of three by wall time, with the CPU of that run."""
    best = None
    for _ in range(3):
        t0 = time.monotonic()
        proc = track(subprocess.Popen(["wc", "-l", path], stdout=subprocess.PIPE, start_new_session=True))
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - t0
        if proc.returncode != 0:
            raise RuntimeError(f"wc -l {path} failed")
        if best is None or wall < best["shown"]:
            best = {"shown": wall, "cpu": usage.ru_utime + usage.ru_stime,
                    "peak": usage.ru_maxrss / 1024.0, "lines": int(out.split()[0])}
    return best


# ---------------------------------------------------------------------------------------------
# The table

def fmt_s(v):
    return "—" if v is None else f"{v:.3f} s"


def fmt_ms(v):
    return "—" if v is None else f"{v * 1000:.0f} ms"


def fmt_pct(v):
    return "—" if v is None else f"{v:.2f} %"


def fmt_mb(v):
    return "—" if v is None else f"{v:.0f} MB"


def ratio(a, b):
    if a is None or b is None:
        return "—"
    if b == 0:
        return "∞" if a > 0 else "—"
    return f"{a / b:.2f}×"


def print_table(rows):
    head = ("figure", "kelmora", "wc -l", "÷ wc -l", "glogg", "÷ glogg", "klogg", "÷ klogg")
    width = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    line = "  ".join("{:<%d}" % width[0] if i == 0 else "{:>%d}" % width[i] for i in range(len(head)))
    note(line.format(*head))
    note("  ".join("-" * w for w in width))
    for r in rows:
        note(line.format(*r))


def row(label, fmt, k, w=None, g=None, kl=None):
    return (label, fmt(k), fmt(w), ratio(k, w), fmt(g), ratio(k, g), fmt(kl), ratio(k, kl))


# ---------------------------------------------------------------------------------------------

HUGE = "12 GB UTF-8"
huge_files = []


def main():
    global pid_file
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--kelmora", required=True, help="the built program")
    ap.add_argument("--scratch", required=True, help="an empty folder, removed by the caller")
    ap.add_argument("--glogg", help="glogg's path; without it its columns stay empty")
    ap.add_argument("--klogg", help="klogg's path; without it its columns stay empty (first loads only)")
    ap.add_argument("--keep-huge", action="store_true",
                    help="leave the 12 GB file for the caller's further figures (the caller removes it)")
    args = ap.parse_args()
    scratch = os.path.abspath(args.scratch)
    pid_file = os.path.join(scratch, "pids")

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        run(args, scratch)
    finally:
        kill_all()
        # The 12 GB file may lie outside the scratch folder.
        for path in [] if args.keep_huge else huge_files:
            if os.path.exists(path):
                os.unlink(path)


def run(args, scratch):
    data = os.path.join(scratch, "files")
    kdir = os.path.join(scratch, "kelmora")
    gdir = os.path.join(scratch, "glogg")
    kldir = os.path.join(scratch, "klogg")
    runtime = os.path.join(scratch, "runtime")
    for d in (data, kdir, gdir, kldir, runtime):
        os.makedirs(d, mode=0o700)
    # The settings file lies beside the executable, so a private copy keeps the user's alone.
    shutil.copy2(args.kelmora, os.path.join(kdir, "kelmora"))
    env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM", "QT_LOGGING_RULES")}
    env.update(QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    kelmora = Kelmora(kdir, "./kelmora", env)
    glogg = Glogg(gdir, args.glogg, env) if args.glogg else None
    klogg = Klogg(kldir, args.klogg, env) if args.klogg else None

    note("== writing the end-to-end files")
    t = time.monotonic()
    text = template_lines()
    utf8_block, sjis_block, euc_block = text.encode("utf-8"), text.encode("cp932"), text.encode("euc_jp")
    files = {
        "100 MB UTF-8": (os.path.join(data, "log100m-utf8.log"), utf8_block, 100_000_000),
        "1.2 GB UTF-8": (os.path.join(data, "log1200m-utf8.log"), utf8_block, 1_200_000_000),
        "1.2 GB Shift_JIS": (os.path.join(data, "log1200m-sjis.log"), sjis_block, 1_200_000_000),
        "1.2 GB EUC-JP": (os.path.join(data, "log1200m-eucjp.log"), euc_block, 1_200_000_000),
    }
    # 12 GB only when asked for (KELMORA_BENCH_12G=1), in KELMORA_BENCH_12G_DIR when that names a
    # folder with room: one load of each program, not three, and no glogg, which takes minutes.
    if os.environ.get("KELMORA_BENCH_12G") == "1":
        folder = os.environ.get("KELMORA_BENCH_12G_DIR") or data
        files[HUGE] = (os.path.join(folder, "kelmora-e2e-log12g-utf8.log"), utf8_block, 12_000_000_000)
        huge_files.append(files[HUGE][0])
    expected = {}
    for name, (path, block, size) in files.items():
        expected[name] = write_file(path, block, size)
    tiny = os.path.join(data, "warmup.log")
    with open(tiny, "wb") as f:
        f.write(utf8_block[:LINE_BYTES * 100])
    # Written back now, so the kernel's write-back does not run during the figures.
    os.sync()
    for name, (path, _, _) in files.items():
        note(f"   {name}: {os.path.getsize(path) / 1e6:.1f} MB, {expected[name]} lines")
    note(f"   written in {time.monotonic() - t:.1f} s")

    # Brings both programs and their libraries into the page cache; not a figure.
    note("== warming up")
    p = kelmora.start(tiny, "warmup.log")
    p.wait_shown()
    wait_idle(p.proc, 1.0)
    p.stop()
    for other in (glogg, klogg):
        if other:
            p = other.start(tiny, "warmup.log")
            wait_idle(p.proc, 1.5, min_ticks=1)
            p.stop()

    wc, kl, gl, kg = {}, {}, {}, {}
    ks = gs = None
    big = files["1.2 GB UTF-8"][0]
    for name, (path, _, _) in files.items():
        note(f"== {name}")
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        wc[name] = wc_lines(path)
        note(f"   wc -l {wc[name]['shown']:.3f} s")
        runs = 1 if name == HUGE else 3
        p, kl[name] = best_load(kelmora, path, f"load-{len(kl)}.log", runs)
        note(f"   kelmora shown {kl[name]['shown']:.3f} s, idle {kl[name]['idle']:.3f} s, "
             f"{kl[name]['lines']} lines")
        if kl[name]["lines"] != wc[name]["lines"]:
            note(f"   note: kelmora counts {kl[name]['lines']} lines, wc -l {wc[name]['lines']}")
        if path == big:
            note("   kelmora: append, touch, follow, idle")
            ks = session(p.proc, path, "K e l m o r a")
        p.stop()
        if glogg and name != HUGE:
            p, gl[name] = best_load(glogg, path, f"load-{len(gl)}.log")
            note(f"   glogg idle after {gl[name]['shown']:.3f} s")
            if path == big:
                note("   glogg: append, touch, follow, idle")
                gs = session(p.proc, path, "glogg")
            p.stop()
        if klogg:
            p, kg[name] = best_load(klogg, path, f"load-{len(kg)}.log", runs)
            note(f"   klogg idle after {kg[name]['shown']:.3f} s")
            p.stop()

    note("== 1.2 GB UTF-8 growing by a line every 300 ms from before the start")
    writer = Writer(big).start()
    try:
        p = kelmora.start(big, "growing.log")
        grow_shown = p.wait_shown()
    finally:
        writer.stop()
    p.stop()
    note(f"   shown {grow_shown:.3f} s ({writer.count} lines written meanwhile)")

    rows = []
    for name in files:
        k, w, g, q = kl[name], wc[name], gl.get(name, {}), kg.get(name, {})
        rows.append(row(f"1. {name}: wall to first paint (glogg, klogg: to idle)", fmt_s,
                        k["shown"], w["shown"], g.get("shown"), q.get("shown")))
        rows.append(row(f"   {name}: wall to idle", fmt_s, k["idle"], w["shown"], g.get("idle"), q.get("idle")))
        rows.append(row(f"   {name}: CPU", fmt_s, k["cpu"], w["cpu"], g.get("cpu"), q.get("cpu")))
        rows.append(row(f"   {name}: peak memory (VmHWM)", fmt_mb, k["peak"], None, g.get("peak"), q.get("peak")))
    gs = gs or {}
    rows.append(row("2. CPU of a 1 KB append (1.2 GB)", fmt_ms, ks["append"], None, gs.get("append")))
    rows.append(row("3. CPU of a touch (1.2 GB)", fmt_ms, ks["touch"], None, gs.get("touch")))
    rows.append(row("4. following a line every 300 ms, 10 s (CPU)", fmt_pct, ks["follow"], None,
                    gs.get("follow")))
    rows.append(row("5. growing 1.2 GB: wall to first paint", fmt_s, grow_shown,
                    wc["1.2 GB UTF-8"]["shown"], gl.get("1.2 GB UTF-8", {}).get("shown")))
    rows.append(row("6. idle, window focused, 10 s (CPU)", fmt_pct, ks["idle_cpu"], None,
                    gs.get("idle_cpu")))

    note("")
    note("== end-to-end figures (Xvfb, files in the page cache, first loads best of three fresh processes)")
    print_table(rows)
    note("")
    note("   glogg reports nothing when it has loaded: its 'first paint' is its wall time to idle "
         "(the 1.5 s idle wait taken off).")
    note("   2./3.: CPU beyond an equal idle period measured just before; ticks of "
         f"{1000 // TICKS} ms make them coarse.")
    note("   wall to idle: the idle wait itself (1 s kelmora, 1.5 s glogg) is not counted. "
         "5. ÷ glogg: against glogg's quiet load of the same file.")
    note("   0 ms or 0.00 % is less than one tick; a ratio to it shows as ∞.")
    for who, s in (("kelmora", ks), ("glogg", gs)):
        if s and s.get("idle_note"):
            note(f"   6. {who}: {s['idle_note']}")
    if not glogg:
        note("   glogg not installed (scripts/setup installs it): its columns are empty.")
    if not klogg:
        note("   klogg not given (KLOGG=/path/to/klogg, built from its own sources): its columns are empty.")


if __name__ == "__main__":
    main()
