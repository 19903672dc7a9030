# Sourced by the end-to-end benchmarks: a display of their own for the programs they measure.

# Starts Xvfb on the first free display from :71 (other developers share the machine), its log in
# $2/xvfb.log, and exports DISPLAY; sets xvfb_pid for the caller's cleanup. $1 names the
# benchmark in its errors. Exits when no display is free or the server does not come up.
start_display() {
  local what="$1" scratch="$2"
  display=71
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
    if [ "$display" -gt 99 ]; then
      echo "$what: no free X display between :71 and :99" >&2
      exit 1
    fi
  done
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X$display" ]; then
    echo "$what: Xvfb did not start on :$display:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
}
