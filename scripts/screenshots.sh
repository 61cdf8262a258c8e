#!/usr/bin/env bash
# Takes a screenshot of the main window's pages and of the states a user meets during and
# after a run (the close question during a copy, the undo's progress, the status after
# Escape, the report of a remembered run's conflicts, the box on a projects file changed
# by another window, the window after a second start), into screenshots/ (not kept in
# git). Runs on an X server with a window manager of its own
# (tests/support/under_window_manager.sh), which places the window and its boxes.
# Needs: xvfb openbox xdotool x11-utils imagemagick (scripts/deps.sh installs all but
# imagemagick); a plain build in $BUILD (default build). Installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BQ_SHOTS_ON_DESKTOP:-}" ]; then
  BQ_SHOTS_ON_DESKTOP=1 exec sh tests/support/under_window_manager.sh bash "$0" "$@"
fi
BUILD=${BUILD:-build}
OUT=screenshots
mkdir -p "$OUT"
WORK=$(mktemp -d)
APP=""
trap '[ -n "$APP" ] && kill $APP 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
DATA=$WORK/data
mkdir -p "$DATA" "$WORK/config/Tarnhollow" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export HOME=$WORK XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/share
export XDG_RUNTIME_DIR=$WORK/runtime BRAMBLEQUIST_HOME=$DATA BRAMBLEQUIST_THREADS=1
# The window at a known place; remembered runs and the trash on, as a user set them.
cat >"$WORK/config/Tarnhollow/Bramblequist.conf" <<'EOF'
[General]
WindowX=60
WindowY=60
Minimize%20when%20working%20unattended=0
Full%20synchronise%20remembers%20the%20last%20run=1
Keep%20replaced%20and%20deleted%20files%20in%20the%20trash=1
EOF

# Pairs: one whose remembered run meets a conflict, 20,000 files copied by the tool for
# the undo, and 60,000 files whose copy lasts long enough to be stopped or closed (large
# files go from the page cache too fast).
pair() { mkdir -p "$WORK/$1/source" "$WORK/$1/destination"; }
pair conflict
pair many
pair big
echo one >"$WORK/conflict/source/changed.txt"
echo kept >"$WORK/conflict/source/same.txt"
(cd "$WORK/many/source" && seq -f 'file%05g.txt' 20000 | xargs touch)
(cd "$WORK/big/source" && seq -f 'file%05g.txt' 60000 | xargs touch)
COPY=$BUILD/src/tools/bramblequist-copy
"$COPY" --log-dir "$DATA" --method full --remember-last-run "$WORK/conflict/source" \
  "$WORK/conflict/destination" >/dev/null
echo "changed here" >"$WORK/conflict/source/changed.txt"
echo "changed there" >"$WORK/conflict/destination/changed.txt"
touch -d '+1 minute' "$WORK/conflict/destination/changed.txt"
echo new >"$WORK/conflict/source/new.txt"   # something to copy, so that Finish is enabled
"$COPY" --log-dir "$DATA" "$WORK/many/source" "$WORK/many/destination" >/dev/null
line() { printf '%s\r\n' "$@"; }
{
  line "[Total Entries - 3.0 Beta 2]" 5
  line Conflict 1 "$WORK/conflict/source <=> $WORK/conflict/destination" "*.*" ""
  line Big 1 "$WORK/big/source <=> $WORK/big/destination" "*.*" ""
  line Spare 0
} >"$DATA/projects.txt"

# Waits, by looking, for a visible window whose name matches; prints its id.
await() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1; }
# Waits until no visible window's name matches.
await_gone() {
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "a window named $1 stayed" >&2
  return 1
}
# Gives a window the focus; xdotool's own wait for it has no end of its own.
activate() { timeout 60 xdotool windowactivate --sync "$1"; }
BOX='^Bramblequist$'
"$BUILD/src/app/bramblequist" &
APP=$!
WIN=$(await '^Bramblequist 3\.0 Pro')
eval "$(xwininfo -id "$WIN" | awk '/Absolute upper-left X/{print "CX=" $4} /Absolute upper-left Y/{print "CY=" $4}')"
# Controls are placed in client coordinates; a page's origin is at (8,30) in the client.
click() { xdotool mousemove $((CX + $1)) $((CY + $2)) click "${3:-1}"; }
# The tabs' middles: Projects, Choose directories, Files layout, Options.
page() {
  local tabs=(39 137 244 321)
  click "${tabs[$1]}" 16
}
# The window with room around it for a box that opens over it.
shot() {
  sleep 0.3
  import -window root -crop 720x540+$((CX - 60))+$((CY - 70)) "$OUT/$1.png"
}
# The first line of the Files layout page's status area, as pixels.
status_line() { import -window root -crop 200x14+$((CX + 374))+$((CY + 55)) rgb:- | md5sum; }
# Waits until that line changed from `$1`: "Files are being copied..." once the copy runs.
await_copy() {
  for _ in $(seq 600); do
    [ "$(status_line)" != "$1" ] && return 0
    sleep 0.05
  done
  echo "the copy did not begin" >&2
  return 1
}
row() { click 60 $((45 + 18 * $1)); }

shot page0-projects
page 1; shot page1-directories
page 2; shot page2-files-layout
page 3; shot page3-options

# The undo of the tool's 20,000 files: its progress, with the buttons disabled.
click 357 343                       # Undo last run...
await "$BOX" >/dev/null; shot undo-question
xdotool key shift+Tab space         # OK (Cancel is the default)
await_gone "$BOX"
shot undo-progress
xdotool key Escape
await "$BOX" >/dev/null; shot undo-report
xdotool key Return; await_gone "$BOX"

# A remembered full synchronise that meets a conflict and copies one file: its report.
page 0; row 0; click 295 322        # Status <=>
sleep 1; click 462 381              # Finish
# The report is the status area's; one small file is copied at once.
sleep 1; shot report-conflicts

# A copy of large files stopped with Escape: the status area after it.
page 0; row 1; click 103 308        # Status ->
sleep 1; before=$(status_line); click 462 381   # Finish
await_copy "$before"
xdotool key Escape
await "$BOX" >/dev/null; shot aborted-box   # Operation aborted, over the status area
xdotool key Return; await_gone "$BOX"
shot aborted-status

# Closing during a copy asks; No (the default) lets it go on, and Escape ends it.
page 0; row 1; click 103 308        # Status ->
sleep 1; before=$(status_line); click 462 381   # Finish
await_copy "$before"
# Pressed as on a keyboard, which openbox takes: xdotool's --window would send events of
# its own making, after which the question took no keys.
activate "$WIN"; xdotool key alt+F4
QUESTION=$(await "$BOX"); shot close-question
activate "$QUESTION"; xdotool key Return   # No, the default
await_gone "$BOX"
activate "$WIN"; xdotool key Escape
await "$BOX" >/dev/null              # Operation aborted
xdotool key Return; await_gone "$BOX"

# Another window saved projects.txt meanwhile: deleting a project here says so.
printf '%s\r\n' Other 0 >>"$DATA/projects.txt"
sed -i "2s/.*/6\r/" "$DATA/projects.txt"
page 0; row 2; click 60 $((45 + 36)) 3
xdotool key Down Down Down Down Return  # Delete item
await "$BOX" >/dev/null; shot projects-changed
xdotool key Return; await_gone "$BOX"
shot projects-after-change

# A second start while the window is iconified: it hands over and ends, and the window
# is shown again.
xdotool windowminimize "$WIN"
await_gone '^Bramblequist 3\.0 Pro'
"$BUILD/src/app/bramblequist"
await '^Bramblequist 3\.0 Pro' >/dev/null
shot second-start-raised

echo "screenshots in $OUT/"
