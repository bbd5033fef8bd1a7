#!/usr/bin/env bash
# The window keeps its place across starts under a window manager (openbox):
# started three times, it is kept at the same place each time, not moved
# down by its title bar at every start; and a place kept partly off the
# screen brings the window back whole.
#
# usage: window_place.sh NEROKA       (starts its own Xvfb via xvfb-run)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 1280x800x24 "$0" "$@"
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
game_folder "$(dirname "$game")"
cd "$run"

openbox --sm-disable >"$run/openbox.log" 2>&1 &
started "$!"
wmRunning() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for "a window manager" wmRunning

# One start: the window shown, then Escape; prints the place kept.
startAndQuit() {
  "$game" >"$run/log" 2>&1 &
  pid=$!
  started "$pid"
  watch_pid=$pid
  fail_log=$run/log
  find_window "the game's window" --class neroka
  viewable() { xwininfo -id "$wid" 2>/dev/null | grep -q "IsViewable"; }
  wait_for "the window shown" viewable
  watch_pid=""
  quit_with "$pid" Escape
  sed -n 's/^window=//p' sysdata/options.txt
}

first=$(startAndQuit)
[ -n "$first" ] || fail "no window place kept in options.txt"
for n in 2 3; do
  again=$(startAndQuit)
  [ "$again" = "$first" ] || fail "start $n kept the window at $again, not $first"
done
echo "kept at $first over three starts"

# Partly off the screen's bottom right corner: back whole on the screen.
sed -i 's/^window=.*/window=1100,700,640,480/' sysdata/options.txt
IFS=, read -r x y w h <<<"$(startAndQuit)"
((x + w <= 1280 && y + h <= 800 && x >= 0 && y >= 0)) ||
  fail "a place off the screen was kept as $x,$y ${w}x$h on a 1280x800 screen"
echo "a place off the screen came back as $x,$y"
