#!/bin/sh
# Takes a screenshot of each page of the main window and of the method dialog under a
# virtual X server, into screenshots/ (not kept in git).
# Needs: apt-get install -y xvfb xdotool imagemagick; a build in $BUILD (default build-ui).
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-ui}
OUT=screenshots
mkdir -p "$OUT"
HOME_DIR=$(mktemp -d)
SRC="$HOME_DIR/source"
DST="$HOME_DIR/destination"
mkdir -p "$SRC/docs" "$DST"
echo one > "$SRC/readme.txt"
echo two > "$SRC/docs/guide.txt"
echo old > "$DST/stale.txt"

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1024x768x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $APP 2>/dev/null && wait $APP 2>/dev/null || true; kill $XVFB 2>/dev/null || true; rm -rf "$HOME_DIR"' EXIT
sleep 1
BRAMBLEQUIST_HOME="$HOME_DIR" "$BUILD/src/app/bramblequist" &
APP=$!
WIN=""
for _ in $(seq 50); do
  WIN=$(xdotool search --name "Bramblequist 3.0 Pro" 2>/dev/null | head -1 || true)
  [ -n "$WIN" ] && break
  sleep 0.2
done
[ -n "$WIN" ] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
sleep 0.5

shot() { sleep 0.7; import -window root -crop 620x460+236+96 "$OUT/$1.png"; }
# Window geometry: client area at 246,106.
click() { xdotool mousemove $((246 + $1)) $((106 + $2)) click 1; }

shot page0-projects
click 6 4; xdotool key ctrl+Tab; shot page1-directories
xdotool key ctrl+Tab; shot page2-files-layout
xdotool key ctrl+Tab; shot page3-options

xdotool key ctrl+shift+Tab ctrl+shift+Tab
sleep 0.3
click 120 62; xdotool type --delay 5 "$SRC"     # DirPath1
click 400 62; xdotool type --delay 5 "$DST"     # DirPath2
click 542 381                                   # >> Next
sleep 1
import -window root "$OUT/method-dialog.png"
xdotool key Return 2>/dev/null || true
DIALOG=$(xdotool search --name "Select synchronize method" | head -1 || true)
if [ -n "$DIALOG" ]; then
  xdotool windowfocus "$DIALOG" 2>/dev/null || true
  # MasterNormal ("Status >>"): the third group box's button.
  eval "$(xdotool getwindowgeometry --shell "$DIALOG")"
  xdotool mousemove $((X + 8 + 12 + 44)) $((Y + 168 + 26 + 12)) click 1
fi
sleep 1
shot page2-after-run

# A second start while the window is open: it hands over and ends, and the window is
# shown again (without a window manager here, iconifying may do nothing).
xdotool windowminimize --sync "$WIN" 2>/dev/null || true
BRAMBLEQUIST_HOME="$HOME_DIR" "$BUILD/src/app/bramblequist"
sleep 1
shot second-start-raised

echo "screenshots in $OUT/"
