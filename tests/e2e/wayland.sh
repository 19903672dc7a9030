#!/usr/bin/env bash
# The built program on a native Wayland compositor (weston's headless backend, no X at all): it
# starts, shows a file (read through AT-SPI when the bus can be had), copies it to the Wayland
# clipboard (when wl-paste can read it there), and quits from its menu, saving its settings.
# Exits 77 (skipped) with a line saying why when weston or Qt's Wayland plugin is missing or
# weston cannot start.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed (scripts/setup installs it)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  skip "Qt's Wayland platform plugin is not installed (qt6-wayland; scripts/setup installs it)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
python=/usr/bin/python3
[ -x "$python" ] || skip "python3 is not installed"

work="$(mktemp -d)"
weston_pid=""
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$program" "$work/kelmora"
# A runtime folder of the test's own: the compositor's socket lives there, and no other session's.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY
socket="kelmora-test-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1024 --height=768 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || skip "weston did not start: $(tail -1 "$work/weston.log")"
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

status=0
dbus-run-session -- "$python" "$here/wayland_run.py" "$work/kelmora" "$work/watched.log" 2> >(grep -v '^dbus-daemon' >&2) ||
  status=$?
[ "$status" -eq 0 ] || { echo "weston said:"; tail -5 "$work/weston.log"; exit "$status"; }
grep -q "History00=\"$work/watched.log\"" "$work/kelmora.ini" || { echo "FAIL: settings not saved on quit"; exit 1; }
grep -q "^FormStyle=1" "$work/kelmora.ini" || { echo "FAIL: stay-on-top not kept on"; exit 1; }
echo "wayland: started, showed the file and quit, settings saved"
