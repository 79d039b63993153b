# Sourced: starts Xvfb on a free display, exports DISPLAY, and stops it (by its own pid) on exit.
corvel_start_xvfb() {
  local n=91
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1366x800x24 +extension GLX -nolisten tcp >/dev/null 2>&1 &
  CORVEL_XVFB_PID=$!
  trap 'kill "$CORVEL_XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}
