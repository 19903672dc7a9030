#!/usr/bin/env bash
# The built program, started on a file and ended by SIGTERM or SIGINT, saves its settings as a
# closed window does. Run from a copy in a temporary folder, so the settings land beside it.
set -euo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/kelmora"
printf 'watched\n' >"$work/watched.log"
export QT_QPA_PLATFORM=offscreen

for signal in TERM INT; do
  rm -f "$work/kelmora.ini"
  # A signal that arrives before the program has set up its handler ends it unsaved; give it
  # longer each time rather than guess how long start-up takes on a busy machine.
  for wait in 1 3 9 27; do
    "$work/kelmora" "$work/watched.log" &
    pid=$!
    sleep "$wait"
    kill -"$signal" "$pid"
    wait "$pid" || true
    [ -f "$work/kelmora.ini" ] && break
  done
  grep -q "History00=\"$work/watched.log\"" "$work/kelmora.ini" || { echo "SIG$signal: settings not saved"; exit 1; }
  echo "SIG$signal: settings saved"
done

# --version and --help answer without any display.
QT_QPA_PLATFORM=none "$work/kelmora" --version | grep -q "1.5.0.0"
QT_QPA_PLATFORM=none "$work/kelmora" --help | grep -q -- "--version"
echo "command line answered"
