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
# The server writes its display number once it accepts clients.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
while [ ! -s "$work/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
display=":$(cat "$work/display")"
# openbox runs its start-up command once it manages the screen.
DISPLAY=$display openbox --sm-disable --startup "touch $work/wm-ready" >"$work/wm.log" 2>&1 &
wm=$!
while [ ! -e "$work/wm-ready" ]; do
  kill -0 "$wm" 2>/dev/null || { cat "$work/wm.log" >&2; exit 1; }
  sleep 0.05
done
rc=0
env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@" || rc=$?
exit "$rc"
