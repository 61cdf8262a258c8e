#!/bin/sh
# Runs a test program as on a user's desktop: on an X server of its own (Xvfb, on the
# first free display) with a window manager (openbox) that places, frames and activates
# its windows. Both are started here and ended with the test, however it ends.
# Usage: under_window_manager.sh PROGRAM [ARGUMENTS...]; exits with the program's code.
set -eu
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "$wm" ] && wait "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Waits until the file $1 exists and is not empty while the process $2 runs, at most a
# minute (far beyond a loaded machine's start); else shows the log $3 and fails.
await_file() {
  tries=1200
  while [ ! -s "$1" ]; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ] || ! kill -0 "$2" 2>/dev/null; then
      echo "under_window_manager.sh: no $(basename "$1") from process $2" >&2
      cat "$3" >&2
      exit 1
    fi
    sleep 0.05
  done
}
# The server writes its display number once it accepts clients.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
await_file "$work/display" "$xvfb" "$work/xvfb.log"
display=":$(cat "$work/display")"
# openbox runs its start-up command once it manages the screen. A window mapped before
# then may never be managed, nor shown: the program starts only after it.
DISPLAY=$display openbox --sm-disable --startup "sh -c 'echo up >$work/wm-ready'" \
  >"$work/wm.log" 2>&1 &
wm=$!
await_file "$work/wm-ready" "$wm" "$work/wm.log"
rc=0
env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" || rc=$?
exit "$rc"
