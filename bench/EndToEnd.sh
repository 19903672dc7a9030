#!/usr/bin/env bash
# End-to-end figures of the real program: builds it in Release, starts a private X server, writes
# about 3.5 GB of logs into a scratch folder and prints first-load, reload, follow and idle figures
# beside wc -l and glogg measured in the same run (bench/EndToEnd.py does the measuring).
# Then the instant-reaction figures (bench/InstantEndToEnd.py): write to paint, a storm of writes;
# and the count of a regular expression in the find bar over 1.2 GB (bench/FindEndToEnd.py).
# Takes a few minutes. Everything it starts is ended and the scratch folder removed on exit.
# KELMORA_BENCH_12G=1 adds a 12 GB UTF-8 log (index time and peak memory beside klogg, then its
# first screen beside a 20-line file's), written in KELMORA_BENCH_12G_DIR when set (it wants 12 GB
# free there) and deleted at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KELMORA_BENCH_BUILD_DIR:-$root/build-bench}"

missing=()
for tool in Xvfb python3 wc touch; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "end-to-end benchmark: missing ${missing[*]} (scripts/setup installs them)" >&2
  exit 1
fi
glogg_path="$(command -v glogg || true)"
# GLOGG=none leaves glogg out (its loads are the slowest part of the run).
[ "${GLOGG:-}" = "none" ] && glogg_path=""
[ -n "$glogg_path" ] || [ "${GLOGG:-}" = "none" ] || echo "end-to-end benchmark: glogg missing (scripts/setup installs it); its columns stay empty" >&2
# klogg, built from its own sources (its build script is kept beside the benchmarks' machines,
# not here): KLOGG names the binary; its columns stay empty without one.
klogg_path="${KLOGG:-}"
[ -x "$klogg_path" ] || klogg_path=""
command -v xdotool >/dev/null || echo "end-to-end benchmark: xdotool missing; the idle figure runs unfocused" >&2

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMORA_BUILD_BENCH=ON -DKELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kelmora

# The files want about 3.5 GB; use /tmp unless it is short of space.
scratch_parent="${TMPDIR:-/tmp}"
free_kb=$(df -Pk "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt $((5 * 1024 * 1024)) ]; then
  scratch_parent="$root/tmp-bench"
  mkdir -p "$scratch_parent"
fi
scratch="$(mktemp -d "$scratch_parent/kelmora-e2e.XXXXXX")"

# The 12 GB log is kept past the load figures for its first-screen figure, and removed here.
huge=""
[ "${KELMORA_BENCH_12G:-}" = "1" ] && huge="${KELMORA_BENCH_12G_DIR:-$scratch/files}/kelmora-e2e-log12g-utf8.log"

xvfb_pid=""
wm_pid=""
cleanup() {
  local pid
  [ -n "$huge" ] && rm -f "$huge"
  # The helper lists what it started, in case it was itself killed before it could end them.
  if [ -f "$scratch/pids" ]; then
    while read -r pid; do kill -KILL -- "-$pid" 2>/dev/null || true; done < "$scratch/pids"
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=bench/display.sh
source "$root/bench/display.sh"
start_display "end-to-end benchmark" "$scratch"
# A window manager gives the windows focus as on a desktop; without one they get none.
if command -v openbox >/dev/null; then
  HOME="$scratch" openbox >"$scratch/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
else
  echo "end-to-end benchmark: openbox missing; running without a window manager" >&2
fi

echo "== end to end (display $DISPLAY, scratch $scratch)"
python3 "$root/bench/EndToEnd.py" --kelmora "$build/kelmora" --scratch "$scratch" \
  ${glogg_path:+--glogg "$glogg_path"} ${klogg_path:+--klogg "$klogg_path"} ${huge:+--keep-huge}

echo "== first screen (a 1.2 GB log's first paint beside a 20-line file's, caret-to-end on and off)"
python3 "$root/bench/FirstScreenEndToEnd.py" "$build/kelmora" "$scratch/first" "$scratch/files/log1200m-utf8.log"
if [ -n "$huge" ]; then
  echo "== first screen of the 12 GB log"
  python3 "$root/bench/FirstScreenEndToEnd.py" "$build/kelmora" "$scratch/first12" "$huge"
  rm -f "$huge"
fi

echo "== instant reaction (change notification, the poll set to a minute)"
python3 "$root/bench/InstantEndToEnd.py" "$build/kelmora" "$scratch/instant"

echo "== find (the count of a regular expression in the find bar)"
python3 "$root/bench/FindEndToEnd.py" "$build/kelmora" "$scratch/find" "$scratch/files/log1200m-utf8.log"

echo "== filter (the filter pane beside klogg's filtered view over 1.2 GB, then a 1 KB append to the filtered file)"
python3 "$root/bench/FilterEndToEnd.py" "$build/kelmora" "$scratch/filter" "$scratch/files/log1200m-utf8.log" \
  ${klogg_path:+--klogg "$klogg_path"}
