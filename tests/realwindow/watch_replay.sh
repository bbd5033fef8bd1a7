#!/usr/bin/env bash
# A replay watched in a real window (`neroka --replay FILE`): the panel beside
# the field shows 「リプレイ」 and the player's name while it plays, and the
# game quits by itself when the replay ends.
#
# usage: watch_replay.sh NEROKA NEROKA_SIM   (starts its own Xvfb via xvfb-run)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 1024x768x24 "$0" "$@"

neroka=$(realpath "$1")
sim=$(realpath "$2")
shots=$PWD/realwindow-shots  # kept for a person to look at
mkdir -p "$shots"
game_folder "$(dirname "$neroka")"
cd "$run"

printf '300*R\n200*DL1\n300*U\n' >play.txt
"$sim" --play play.txt --record play.nrp --name tester >/dev/null

"$neroka" --replay play.nrp >"$run/log" 2>&1 &
pid=$!
started "$pid"
watch_pid=$pid
fail_log=$run/log
find_window "the game's window" --pid "$pid"

# Poll until the mark is on screen (the replay starts with the play's fade-in):
# the mark in gold and the name in white in the panel's calm space; the
# panel is dark lacquer and gold there otherwise.
marked() {
  timeout -k 5 60 import -window "$wid" "$run/shot.png" 2>/dev/null || return 1
  (($(gold_in "$run/shot.png" 70x18+535+379) > 20)) && (($(white_in "$run/shot.png" 70x16+535+414) > 20))
}
wait_for "the 「リプレイ」 mark and name in the panel while the replay played" marked
cp "$run/shot.png" "$shots/replay.png"
# Control: the row above the mark, where fast-forward would be written, is
# empty at normal speed: the check reads text, not the panel.
(($(white_in "$shots/replay.png" 20x12+603+383) < 5)) || fail "white where the fast-forward mark goes, at normal speed"

watch_pid=""
wait_exit -t 600 "the game to end by itself after the replay" "$pid"
((rc == 0)) || fail "exit status $rc after the replay"
echo "replay watched in a real window: mark and name shown, game ended with 0"
