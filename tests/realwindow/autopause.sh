#!/usr/bin/env bash
# A play left in a real window: the real game under Xvfb, its window losing
# the focus and then hidden (unmapped, as a minimised window is) in the middle
# of a play. Each time the play pauses by itself: the pause cover shows and
# the seconds on the panel stand still, also after the window comes back,
# until the pause key (V) is pressed. The replay the game wrote of the play
# then verifies, with the score it recorded.
#
# Nothing here waits a fixed time: each step waits for what the screen or
# the files show, with a generous bound. "Stands still" is checked over a
# run of screenshots, each taken after the last, however long they take.
#
# usage: autopause.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../support/testlib.sh"
. "$here/play_screens.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
game_folder "$build"
cd "$run"

root=$(xwininfo -root | awk '/Window id:/ { print $4 }')

# The seconds the same over six screenshots in a row, the cover on each.
standsStill() {
  pausedShown still_0 || return 1
  local first
  first=$(seconds still_0)
  for i in 1 2 3 4 5; do
    pausedShown "still_$i" || return 1
    [ "$(seconds "still_$i")" = "$first" ] || return 1
  done
}
# The seconds differ from $mark (taken while paused).
movedFromMark() { playing move_b && [ "$(seconds move_b)" != "$mark" ]; }

startPlay "$build"

# Away 1: the focus goes to the root window.
xdotool windowfocus --sync "$root"
wait_for "the pause after the focus was lost" pausedShown away_1
wait_for "the seconds standing still while unfocused" standsStill
xdotool windowfocus --sync "$wid"
standsStill || fail "the play went on when the focus came back"
mark=$(seconds still_5)
press_until "the pause key to resume the play" v running resumed_1
wait_for "the seconds counting down again" movedFromMark

# Away 2: the window hidden (unmapped), then shown again.
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
wait_for "the pause after the window was hidden" pausedShown away_2
standsStill || fail "the play went on after the window was hidden"
press_until "the pause key to resume the play" v running resumed_2

# The play ends, is saved, and its replay verifies with its recorded score.
endPlay
verdict=$("$build/neroka-sim" --verify sysdata/replays/last.nrp) || fail "replay: $verdict"
echo "$verdict" | grep -q '"verdict":"ok"' || fail "replay verdict: $verdict"
score=$(echo "$verdict" | sed 's/.*"score":\(-\?[0-9]*\).*/\1/')
recorded=$(echo "$verdict" | sed 's/.*"recordedScore":\(-\?[0-9]*\).*/\1/')
[ "$score" = "$recorded" ] || fail "re-run score $score, recorded $recorded"
echo "autopause: paused on focus loss and on hiding; replay ok, score $score"
