#!/usr/bin/env bash
# A screen reader's view of the built program: in a D-Bus session of its own, with the
# accessibility bus and the program on Xvfb, the text, the caret after a load, after Ctrl+Home and
# Ctrl+End, and the text after an append are read through AT-SPI as Orca reads them. Exits 77
# (skipped) with a line saying why when the bus, the display or pyatspi cannot be had.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

skip() { echo "SKIP: $*"; exit 77; }
# Debian's pyatspi lives in the system's Python, whatever python3 comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || true)"
[ -n "$python" ] || skip "python3 is not installed"
for tool in dbus-run-session Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
"$python" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed (scripts/setup installs it)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed (scripts/setup installs it)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/kelmora"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -O "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
fi

export KELMORA_E2E_WORK="$work" KELMORA_E2E_PYTHON="$python"
exec dbus-run-session -- bash -c '
  set -euo pipefail
  work="$KELMORA_E2E_WORK"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "SKIP: Xvfb did not start: $(tail -1 "$work/xvfb.log")"; exit 77; }
  export DISPLAY=":$(cat "$work/display")"
  # A window manager gives the window the focus, so the keys reach the text.
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & fi
  # The accessibility bus is started on demand; without it there is nothing to read.
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    kill "$xvfb"
    echo "SKIP: the accessibility bus (org.a11y.Bus) cannot start in this D-Bus session"
    exit 77
  fi
  status=0
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$KELMORA_E2E_PYTHON" "'"$here"'/read_view.py" "$work/kelmora" "$work/watched.log" || status=$?
  kill "$xvfb" 2>/dev/null || true
  exit "$status"
'
