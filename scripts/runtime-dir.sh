# Sourced by the scripts: gives Qt a runtime folder of the user's own (mode 0700) when the session
# has none (a console, a container, CI), so it neither warns at every start nor shares one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/kelmora-runtime-$(id -u)"
  if [ ! -d "$XDG_RUNTIME_DIR" ]; then
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
  elif [ ! -O "$XDG_RUNTIME_DIR" ] || [ -L "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kelmora-runtime-XXXXXX")"
  fi
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
