#!/usr/bin/env bash
# The ghost of the player's best in a real window, compared frame with frame.
# A best play is kept with the ranking (its spirit stops left of where a
# spirit starts and stays there); then a play with ghost=on and no key is
# paused, once the kept play's moves are over, and its still frame is
# screenshotted. That play's own replay, cut at the pause and held there, is
# then watched (`neroka --replay` draws no ghost): the same frame of the same
# play, chosen by its number in the replay, not by when a screenshot landed.
# The two pictures agree everywhere in the field but where the kept spirit
# stands; there the ghost stands out from the night, less than the live
# spirit does (it is faint). Both pictures and their difference are kept in
# realwindow-shots/ for a person to look at.
#
# usage: ghost_shots.sh BUILD_DIR PAUSED_REPLAY   (starts its own Xvfb via xvfb-run)
#   PAUSED_REPLAY: tests/realwindow/paused_replay.cpp, built
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../support/testlib.sh"
. "$here/play_screens.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
cutter=$(realpath "$2")
shots=$PWD/realwindow-shots
mkdir -p "$shots"
game_folder "$build"
cd "$run"

# The best play: still through the fade-in, left and up into the field's
# top left corner (clear of the pause menu's panel), then still.
printf '700*\n35*L\n50*U\n3800*\n' >best.txt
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

# The field of a picture FILE into OUT, with the square the kept spirit's
# picture can reach and the pause menu's panel (shown to the player; a
# watcher sees "きゅうけい" there) blacked out.
fieldApart() {
  convert "$1" -fill black -draw "rectangle $((gx - 32)),$((gy - 32)) $((gx + 32)),$((gy + 32))" \
    -draw "rectangle 170,136 470,352" -crop 356x316+141+81 +repage "$2"
}

# Contrast (the brightness's standard deviation) in a box of a picture FILE.
contrast() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
# Pixels of a box (the whole picture when none) that differ between two pictures.
differing() {
  convert \( "$1" -crop "${3:-100%}" +repage \) \( "$2" -crop "${3:-100%}" +repage \) \
    -compose difference -composite -colorspace Gray -threshold 0 -format '%[fx:int(mean*w*h+.5)]' info:
}
secondsOtherThan() { playing "$1" && [ "$(seconds "$1")" != "$2" ]; }

# holdVUntil WHAT CHECK...: one press of V, held until CHECK passes (the
# pause toggles on a press alone, so holding it long changes nothing).
holdVUntil() {
  local what=$1
  shift
  xdotool windowfocus --sync "$wid" keydown --window "$wid" v
  held=v
  wait_for "$what" "$@"
  let_go v
}

# The play with the ghost: twenty seconds of it counted by the panel (the
# kept play's moves are over by then), then one pause, its frame kept; then
# on to its end, so its replay is kept.
printf 'ghost=on\n' >sysdata/options.txt
startPlay "$build"
last=$secs_a
for i in $(seq 1 20); do
  wait_for "second $i of the play" secondsOtherThan tick "$last"
  last=$(seconds tick)
done
holdVUntil "the play paused" pausedShown paused
cp "$run/paused.png" "$shots/ghost.png"
holdVUntil "the play going on again" running resumed
endPlay

# The same play watched, paused on the same frame for as long as it takes.
frame=$("$cutter" sysdata/replays/last.nrp "$run/paused.nrp") || fail "no pause in the play's replay"
echo "the play was paused on its frame $frame"
"$build/neroka" --replay "$run/paused.nrp" >"$run/watch.log" 2>&1 &
pid=$!
started "$pid"
watch_pid=$pid
fail_log=$run/watch.log
find_window "the watching window" --pid "$pid"
wait_for -t $((3 * bound)) "the watched play paused on frame $frame" pausedShown watched
cp "$run/watched.png" "$shots/ghost-watched.png"
watch_pid=""
quit_with "$pid" Escape
# The difference, brightened: the ghost alone (the cover dims everything;
# the pause menu differs from the watcher's cover and is left out).
convert "$shots/ghost.png" "$shots/ghost-watched.png" -compose difference -composite \
  -fill black -draw "rectangle 170,136 470,352" -crop 356x316+141+81 +repage -auto-level \
  "$shots/ghost-difference.png"

# One frame in both: the field agrees everywhere away from the kept spirit.
fieldApart "$shots/ghost.png" "$run/field-live.png"
fieldApart "$shots/ghost-watched.png" "$run/field-watched.png"
n=$(differing "$run/field-live.png" "$run/field-watched.png")
((n == 0)) || fail "$n pixels of the field differ away from the kept spirit: not one frame"
n=$(differing "$shots/ghost.png" "$shots/ghost-watched.png" "$ghostBox")
on=$(contrast "$shots/ghost.png" "$ghostBox")
off=$(contrast "$shots/ghost-watched.png" "$ghostBox")
live=$(contrast "$shots/ghost.png" "$liveBox")
echo "where the kept spirit stands: $n pixels differ; contrast with the ghost $on, without $off; the live spirit $live"
((n >= 24 * 30 / 4)) || fail "no ghost where the kept play stands: $n pixels differ"
above "$on" "$(awk -v o="$off" 'BEGIN { print o * 1.5 }')" || fail "the ghost does not stand out from the night"
above "$live" "$on" || fail "the ghost stands out as much as the live spirit: not faint"
echo "ghost shown in a real window: $shots/ghost.png"
