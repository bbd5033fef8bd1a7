#!/usr/bin/env bash
# The ghost of the player's best in a real window: a best play kept with the
# ranking (its spirit stops left of where a spirit starts and stays there),
# then a play without a key, once with ghost=on and once without. The ghost
# stands still where the kept play left its spirit while the shards and the
# strips move past, so the middle of five screenshots keeps it and loses
# them: there it must stand out from the night, less than the live spirit
# does (it is faint), and without the ghost nothing must. One screenshot of
# each play and the middles are kept in realwindow-shots/ for a person to
# look at.
#
# usage: ghost_shots.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../support/testlib.sh"
. "$here/play_screens.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
shots=$PWD/realwindow-shots
mkdir -p "$shots"
game_folder "$build"
cd "$run"

# The best play: still through the fade-in, a little left and up, then still.
printf '700*\n30*L\n25*U\n3800*\n' >best.txt
"$build/neroka-sim" --play best.txt --sysdata sysdata >/dev/null
test -f sysdata/replays/index.txt || fail "the best play was not kept"

# Where the kept spirit stands after its moves, and where a spirit with no
# key stands, on screen (the playfield starts at 140, 40).
placeAt() {
  "$build/neroka-sim" --play "$1" --trace "$run/trace.csv" >/dev/null
  awk -F, 'NR == 1001 { printf "%d %d\n", $6 + 140.5, $7 + 40.5 }' "$run/trace.csv"
}
read -r gx gy < <(placeAt best.txt)
: >still.txt
read -r lx ly < <(placeAt still.txt)
[ -n "${gy:-}" ] && [ -n "${ly:-}" ] || fail "no place for the spirits"
ghostBox="24x30+$((gx - 12))+$((gy - 15))"
liveBox="24x30+$((lx - 12))+$((ly - 15))"
echo "the kept spirit at $gx,$gy; the live one at $lx,$ly"

# Contrast (the brightness's standard deviation) in a box of a picture FILE.
contrast() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
secondsOtherThan() { playing "$1" && [ "$(seconds "$1")" != "$2" ]; }

# One play with no key: twenty seconds of it counted by the panel (the kept
# play's moves are over by then), then five screenshots a second apart and
# their middle, pixel by pixel; then Escape.
playOnce() {
  local name=$1 last i
  startPlay "$build"
  last=$secs_a
  for i in $(seq 1 20); do
    wait_for "second $i of the play" secondsOtherThan tick "$last"
    last=$(seconds tick)
  done
  for i in 1 2 3 4 5; do
    wait_for "screenshot $i" secondsOtherThan "m$i" "$last"
    last=$(seconds "m$i")
  done
  convert "$run"/m[1-5].png -evaluate-sequence median "$run/$name-middle.png"
  cp "$run/m3.png" "$shots/$name.png"
  cp "$run/$name-middle.png" "$shots/$name-middle.png"
  watch_pid=""
  quit_with "$pid" Escape  # Escape ends the game, mid-play too
}

printf 'ghost=on\n' >sysdata/options.txt
playOnce ghost
rm sysdata/options.txt
playOnce noghost

on=$(contrast "$run/ghost-middle.png" "$ghostBox")
off=$(contrast "$run/noghost-middle.png" "$ghostBox")
live=$(contrast "$run/ghost-middle.png" "$liveBox")
echo "contrast where the ghost stands: with it $on, without $off; the live spirit $live"
above "$on" "$(awk -v o="$off" 'BEGIN { print o * 1.5 + 0.01 }')" || fail "no ghost where the kept play stands"
above "$live" "$on" || fail "the ghost stands out as much as the live spirit: not faint"
echo "ghost shown in a real window: $shots/ghost.png"
