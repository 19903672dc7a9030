#!/usr/bin/env bash
# The built program on a gzip log: at start it removes the unpacked texts that a killed run left
# (and keeps a running one's), it unpacks the log into a scratch file of its own, and SIGTERM or
# SIGINT removes that file as a closed window would. Run from a copy in a temporary folder, so the
# settings land beside it.
set -euo pipefail
program="$1"
work="$(mktemp -d)"
helper=""
trap '[ -n "$helper" ] && kill "$helper" 2>/dev/null; rm -rf "$work"' EXIT
cp "$program" "$work/kelmora"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
printf 'Dec 17 09:00:01 host cron: started\n' | gzip -c >"$work/syslog.2.gz"

# A process that runs throughout, and one that has ended, each with a scratch file of its name.
sleep 600 &
helper=$!
start_of() { sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f20; }
live="$XDG_RUNTIME_DIR/kelmora-unpacked.$helper.$(start_of "$helper").AAAAAA"
sh -c 'exit 0' &
ended=$!
wait "$ended"
dead="$XDG_RUNTIME_DIR/kelmora-unpacked.$ended.12345.BBBBBB"

for signal in TERM INT; do
  for attempt in 1 2 3 4; do
    touch "$live" "$dead"
    "$work/kelmora" "$work/syslog.2.gz" &
    pid=$!
    # Its own scratch file appears once the log is unpacked; wait for it, however busy the machine.
    own=""
    for _ in $(seq 1 600); do
      own="$(ls "$XDG_RUNTIME_DIR" | grep "^kelmora-unpacked\.$pid\." || true)"
      [ -n "$own" ] && grep -q "cron: started" "$XDG_RUNTIME_DIR/$own" && break
      sleep 0.1
    done
    [ -n "$own" ] || { echo "SIG$signal: no scratch file appeared"; kill "$pid"; exit 1; }
    [ ! -e "$dead" ] || { echo "SIG$signal: a dead run's scratch file was left"; kill "$pid"; exit 1; }
    [ -e "$live" ] || { echo "SIG$signal: a running process's scratch file was removed"; kill "$pid"; exit 1; }
    [ "$(stat -c %a "$XDG_RUNTIME_DIR/$own")" = "600" ] || { echo "SIG$signal: scratch file not private"; exit 1; }
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    # Ended by the signal itself: it came before the program had set its handler, as a kill
    # would; the next start sweeps the file, and the run is tried again.
    [ "$status" -ge 128 ] && continue
    [ ! -e "$XDG_RUNTIME_DIR/$own" ] || { echo "SIG$signal: scratch file left after exit"; exit 1; }
    echo "SIG$signal: leftover removed, live one kept, own scratch file removed at exit"
    continue 2
  done
  echo "SIG$signal: the program never got to handle the signal"
  exit 1
done
