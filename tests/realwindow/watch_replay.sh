#!/usr/bin/env bash
# A replay watched in a real window (`neroka --replay FILE`): the panel beside
# the field shows 「リプレイ」 and the player's name while it plays, and the
# game quits by itself when the replay ends.
#
# usage: watch_replay.sh NEROKA NEROKA_SIM   (starts its own Xvfb via xvfb-run)
set -euo pipefail

if [ -z "${NEROKA_IN_XVFB:-}" ]; then
  exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

neroka=$(realpath "$1")
sim=$(realpath "$2")
shots=$PWD/realwindow-shots  # kept for a person to look at
mkdir -p "$shots"
run=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$run"' EXIT
ln -s "$(dirname "$neroka")/mirt" "$run/mirt"
export HOME=$run/home XDG_DATA_HOME=$run/home/.local/share SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"
cd "$run"

fail() { echo "FAIL: $*" >&2; exit 1; }

printf '300*R\n200*DL1\n300*U\n' >play.txt
"$sim" --play play.txt --record play.nrp --name tester >/dev/null

# White (all channels bright) pixels in the panel's rows where the mark and
# the name are written; the panel is dark lacquer and gold there otherwise.
whiteIn() {
  convert "$1" -crop "$2" +repage -fx 'min(r,min(g,b)) > 0.7 ? 1 : 0' \
    -format '%[fx:int(mean*w*h+.5)]' info:
}

"$neroka" --replay play.nrp >"$run/log" 2>&1 &
pid=$!
win=""
start=$SECONDS
while ((SECONDS - start < 300)) && [ -z "$win" ]; do
  win=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
  kill -0 "$pid" 2>/dev/null || { cat "$run/log" >&2; fail "the game ended before its window appeared"; }
  sleep 0.1
done
[ -n "$win" ] || fail "no window within 300 s"

# Poll until the mark is on screen (the replay starts with the play's fade-in).
marked=0
start=$SECONDS
while ((SECONDS - start < 300)) && kill -0 "$pid" 2>/dev/null; do
  import -window "$win" "$run/shot.png" 2>/dev/null || { sleep 0.2; continue; }
  if (($(whiteIn "$run/shot.png" 88x18+548+400) > 20)) && (($(whiteIn "$run/shot.png" 88x18+548+420) > 20)); then
    marked=1
    cp "$run/shot.png" "$shots/replay.png"
    break
  fi
  sleep 0.2
done
((marked)) || fail "no 「リプレイ」 mark and name in the panel while the replay played"
# Control: the row above the mark, where fast-forward would be written, is
# empty at normal speed: the check reads text, not the panel.
(($(whiteIn "$shots/replay.png" 88x18+548+380) < 5)) || fail "white in the fast-forward row at normal speed"

start=$SECONDS
while kill -0 "$pid" 2>/dev/null && ((SECONDS - start < 600)); do sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running 600 s after the replay began"
rc=0
wait "$pid" || rc=$?
pid=""
((rc == 0)) || { cat "$run/log" >&2; fail "exit status $rc after the replay"; }
echo "replay watched in a real window: mark and name shown, game ended with 0"
