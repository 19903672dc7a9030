#!/usr/bin/env bash
# The slow-mount stall figures of the real program: mounts a FUSE file system of our own whose
# every read sleeps (bench/SlowMount.py), starts a private X server, and measures the window's
# longest gap between two turns of its event loop while a file on the mount loads and when it is
# rewritten (bench/SlowMountEndToEnd.py does the measuring). SLOW_MOUNT_DELAY is the wait of
# every read in seconds (0.1 unless set); SLOW_MOUNT_SERIAL=1 answers one request at a time, so
# a stat waits behind a sleeping read; SLOW_MOUNT_STAT_DELAY is the wait of every stat (0 unless
# set). Builds the program in Release, as bench/EndToEnd.sh does.
# Everything it starts is ended, the mount undone and the scratch folder removed on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELMORA_BENCH_BUILD_DIR:-$root/build-bench}"
delay="${SLOW_MOUNT_DELAY:-0.1}"
serial="${SLOW_MOUNT_SERIAL:-0}"
statdelay="${SLOW_MOUNT_STAT_DELAY:-0}"

missing=()
for tool in Xvfb /usr/bin/python3 fusermount3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
/usr/bin/python3 -c 'import fuse' 2>/dev/null || missing+=("python3-fuse")
if [ ${#missing[@]} -gt 0 ]; then
  echo "slow-mount benchmark: missing ${missing[*]} (scripts/setup installs them)" >&2
  exit 1
fi
if [ ! -e /dev/fuse ]; then
  echo "slow-mount benchmark: no /dev/fuse on this machine" >&2
  exit 1
fi

# KELMORA names a program already built; otherwise it is built here.
kelmora="${KELMORA:-}"
if [ -z "$kelmora" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_BUILD_BENCH=ON -DKELMORA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target kelmora
  kelmora="$build/kelmora"
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelmora-slow.XXXXXX")"
mkdir -p "$scratch/backing" "$scratch/mounted"
xvfb_pid=""
cleanup() {
  fusermount3 -u "$scratch/mounted" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The file system runs in the background until it is unmounted.
/usr/bin/python3 "$root/bench/SlowMount.py" "$scratch/mounted" \
  -o "backing=$scratch/backing,delay=$delay,serial=$serial,statdelay=$statdelay"
for _ in $(seq 50); do
  mountpoint -q "$scratch/mounted" && break
  sleep 0.1
done
mountpoint -q "$scratch/mounted" || { echo "slow-mount benchmark: the mount did not come up" >&2; exit 1; }

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display "slow-mount benchmark" "$scratch"

/usr/bin/python3 "$root/bench/SlowMountEndToEnd.py" "$kelmora" "$scratch" "$scratch/backing" \
  "$scratch/mounted" "$delay"
