#!/usr/bin/env bash
# A whole play in a real window: the real game under Xvfb, driven by keys
# from the logo through the title's start entry to the end of the play. Checks
# screenshots taken during the play and the ranking written at its end, which
# must match the headless runner's play of the same (empty) input.
#
# Nothing here waits a fixed time: each step waits for what the screen, the
# ranking file or the process shows, with a generous upper bound, so a slow or
# loaded machine only makes it take longer. The play's input is empty whatever
# the timing: the only key sent during it is button 1, which changes nothing
# while the player stands still, so the comparison holds at any speed.
#
# usage: whole_play.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../support/testlib.sh"
. "$here/play_screens.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
game_folder "$build"
cd "$run"

# The logo goes by itself; then the title menu, where button 1 starts a play;
# during the play the seconds count down (and everything above stays).
startPlay "$build"
# The play ends about a minute after it began, saves the ranking and goes
# back to the title; Escape held until the game has gone.
endPlay

# The ranking on disk: the headless runner's play with no input gives the
# same scores, since a play follows only from its input.
expected=$("$build/neroka-sim" --play /dev/null | sed 's/.*"ranking":\[\([^]]*\)\].*/\1/')
actual=$(od -An -v -t d4 -j 0 -N 724 sysdata/score.hsd | tr -s ' \n' ' ' |
  awk '{ printf "%s", ($1 == 10610200) ? "" : "badmagic"; for (i = 0; i < 10; i++) printf "%s%s", (i ? "," : ""), $(2 + 18 * i) }')
[ "$actual" = "$expected" ] || fail "ranking on disk [$actual], expected [$expected]"
echo "whole play: ranking [$actual]"
