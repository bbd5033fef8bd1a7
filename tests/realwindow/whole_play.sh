#!/usr/bin/env bash
# A whole play in a real window: the real game under Xvfb, driven by keys
# from the logo through the title's start entry to the end of the play. Checks
# screenshots taken during the play and the ranking written at its end, which
# must match the headless runner's play of the same (empty) input.
#
# usage: whole_play.sh BUILD_DIR     (run under xvfb-run)
set -euo pipefail
build=$(cd "$1" && pwd)
run=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$run"' EXIT
ln -s "$build/mirt" "$run/mirt"
cd "$run"

export SDL_AUDIODRIVER=dummy
"$build/neroka" &
pid=$!
wid=$(timeout 20 xdotool search --sync --class neroka | head -1)
[ -n "$wid" ] || { echo "no window"; exit 1; }

# The game reads key states once a frame: hold each key for several frames.
press() {
  xdotool windowfocus --sync "$wid" keydown --window "$wid" "$1"
  sleep 0.15
  xdotool keyup --window "$wid" "$1"
}
shot() { import -window root "$run/$1.png"; }
# Mean of a screen rectangle (0 ... 1) after an optional threshold.
mean() { convert "$run/$1.png" -crop "$2" +repage ${3:-} -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
fail() { echo "FAIL: $*"; exit 1; }

sleep 1
press z            # skip the logo
sleep 2.5          # the title loads and shows its menu
press z            # start a play
sleep 22           # set-up (8 s) and about 14 s of play
shot play_a
sleep 5
shot play_b

# During the play: the HUD captions are there, the seconds count down, the
# field holds bright shards of light, and the player waits at its start.
above "$(mean play_a 112x32+510+245)" 0.05 || fail "score caption missing"
above "$(mean play_a 112x32+510+304)" 0.05 || fail "time caption missing"
secs_a=$(convert "$run/play_a.png" -crop 40x32+576+331 +repage -format '%#' info:)
secs_b=$(convert "$run/play_b.png" -crop 40x32+576+331 +repage -format '%#' info:)
[ "$secs_a" != "$secs_b" ] || fail "the seconds did not change"
above "$(mean play_a 356x316+141+81 '-threshold 70%')" 0.0005 || fail "no bullets in the field"
above "$(mean play_a 40x40+300+300)" 0.05 || fail "no player at its start"
# The frame around the field is drawn and the side panel is not blank.
above "$(mean play_a 130x400+5+40)" 0.02 || fail "frame picture missing"

# The play ends about 67 s after it began; wait for the ranking to be written.
for _ in $(seq 1 150); do
  [ -f sysdata/score.hsd ] && [ sysdata/score.hsd -nt "$run/play_b.png" ] && break
  sleep 1
done
[ sysdata/score.hsd -nt "$run/play_b.png" ] || fail "the ranking was not written"
sleep 2
shot title_again

press Escape
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

# The ranking on disk: the headless runner's play with no input gives the
# same scores, since a play follows only from its input.
expected=$("$build/neroka-sim" --play /dev/null | sed 's/.*"ranking":\[\([^]]*\)\].*/\1/')
actual=$(od -An -v -t d4 -j 0 -N 724 sysdata/score.hsd | tr -s ' \n' ' ' |
  awk '{ printf "%s", ($1 == 10610200) ? "" : "badmagic"; for (i = 0; i < 10; i++) printf "%s%s", (i ? "," : ""), $(2 + 18 * i) }')
[ "$actual" = "$expected" ] || fail "ranking on disk [$actual], expected [$expected]"
above "$(mean title_again 400x128+100+50)" 0.02 || fail "the title did not return"
echo "whole play: ranking [$actual]"
