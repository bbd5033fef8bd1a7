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
# usage: autopause.sh BUILD_DIR     (run under xvfb-run)
set -euo pipefail
build=$(cd "$1" && pwd)
run=$(mktemp -d)
pid=""
held=""
cleanup() {
  [ -n "$held" ] && { xdotool keyup "$held" 2>/dev/null || true; }
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; }
  rm -rf "$run"
}
trap cleanup EXIT
ln -s "$build/mirt" "$run/mirt"
cd "$run"
# The game's own folder is this one; nothing reaches the player's files.
export HOME=$run/home XDG_DATA_HOME=$run/home/.local/share XDG_CONFIG_HOME=$run/home/.config
mkdir -p "$HOME"
export SDL_AUDIODRIVER=dummy

fail() {
  echo "FAIL: $*"
  exit 1
}

# Upper bound of each wait: only a broken game reaches it (a machine loaded
# seven times over its cores took over 120 s to open a window).
bound=300

# waitFor SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails
# naming WHAT if it has not within SECONDS.
waitFor() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    sleep 0.2
  done
}

shot() { import -window root "$run/$1.png"; }
# Mean of a screen rectangle (0 ... 1) after an optional threshold.
mean() { convert "$run/$1.png" -crop "$2" +repage ${3:-} -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
alive() { kill -0 "$pid" 2>/dev/null; }

# What the screen shows, from one fresh screenshot named $1.
# The title: its picture at the top, the menu below, no play frame at the left.
titleMenu() {
  shot "$1"
  above "$(mean "$1" 400x128+100+50)" 0.02 && above "$(mean "$1" 160x100+200+195)" 0.01 &&
    ! above "$(mean "$1" 90x300+5+100)" 0.01
}
notTitleMenu() { ! titleMenu "$1"; }
# The play: HUD captions, a field holding bright shards of light, the player
# waiting at its start, and the frame around the field.
playing() {
  shot "$1"
  above "$(mean "$1" 112x32+510+245)" 0.05 && above "$(mean "$1" 112x32+510+304)" 0.05 &&
    above "$(mean "$1" 356x316+141+81 '-threshold 70%')" 0.0005 &&
    above "$(mean "$1" 40x40+300+300)" 0.05 && above "$(mean "$1" 130x400+5+40)" 0.02
}
seconds() { convert "$run/$1.png" -crop 40x32+576+331 +repage -format '%#' info:; }
secondsChanged() { playing play_b && [ "$(seconds play_b)" != "$secs_a" ]; }
# The ranking file, by inode and time: a save renames a new file into place.
fileId() { stat -c '%i %y' sysdata/score.hsd 2>/dev/null || echo none; }
rankingSaved() { [ "$(fileId)" != "$before" ]; }

# pressUntil SECONDS WHAT KEY CHECK...: holds KEY until CHECK succeeds. The
# game reads keys once a frame and acts on a press as it begins, so a press
# that came too early for the screen is let go and made again.
pressUntil() {
  local limit=$1 what=$2 key=$3
  shift 3
  local start=$SECONDS
  while :; do
    "$@" && return
    alive || fail "the game ended while waiting for $what"
    xdotool windowfocus --sync "$wid" keydown --window "$wid" "$key"
    held=$key
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      if "$@"; then
        xdotool keyup --window "$wid" "$key" 2>/dev/null || true  # the window may be gone
        held=""
        return
      fi
      sleep 0.2
    done
    xdotool keyup --window "$wid" "$key" 2>/dev/null || true
    held=""
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    sleep 0.2
  done
}

"$build/neroka" &
pid=$!
wid=$(timeout "$bound" xdotool search --sync --class neroka | head -1) || true
[ -n "$wid" ] || fail "no window within $bound s"
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')

# The pause cover: "きゅうけい" in white over the darkened field (the field's
# mean is about 0.09 in a play and 0.018 under the cover).
pausedShown() {
  shot "$1"
  above "$(mean "$1" 90x24+275+196 '-threshold 80%')" 0.005 &&
    ! above "$(mean "$1" 356x316+141+81)" 0.05
}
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
running() { playing "$1" && ! pausedShown "$1_p"; }
# The seconds differ from $mark (taken while paused).
movedFromMark() { playing move_b && [ "$(seconds move_b)" != "$mark" ]; }

waitFor "$bound" "the title menu" titleMenu title
waitFor "$bound" "the ranking file made at start-up" test -f sysdata/score.hsd
before=$(fileId)
pressUntil "$bound" "the title to start a play" z notTitleMenu leaving
waitFor "$bound" "the play on screen" playing play_a
secs_a=$(seconds play_a)
waitFor "$bound" "the seconds counting down" secondsChanged

# Away 1: the focus goes to the root window.
xdotool windowfocus --sync "$root"
waitFor "$bound" "the pause after the focus was lost" pausedShown away_1
waitFor "$bound" "the seconds standing still while unfocused" standsStill
xdotool windowfocus --sync "$wid"
standsStill || fail "the play went on when the focus came back"
mark=$(seconds still_5)
pressUntil "$bound" "the pause key to resume the play" v running resumed_1
waitFor "$bound" "the seconds counting down again" movedFromMark

# Away 2: the window hidden (unmapped), then shown again.
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
waitFor "$bound" "the pause after the window was hidden" pausedShown away_2
standsStill || fail "the play went on after the window was hidden"
pressUntil "$bound" "the pause key to resume the play" v running resumed_2

# The play ends, is saved, and its replay verifies with its recorded score.
waitFor $((3 * bound)) "the ranking saved at the end of the play" rankingSaved
waitFor "$bound" "the title back after the play" titleMenu title_again
gone() { ! alive; }
pressUntil "$bound" "the game to end on Escape" Escape gone
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
verdict=$("$build/neroka-sim" --verify sysdata/replays/last.nrp) || fail "replay: $verdict"
echo "$verdict" | grep -q '"verdict":"ok"' || fail "replay verdict: $verdict"
score=$(echo "$verdict" | sed 's/.*"score":\(-\?[0-9]*\).*/\1/')
recorded=$(echo "$verdict" | sed 's/.*"recordedScore":\(-\?[0-9]*\).*/\1/')
[ "$score" = "$recorded" ] || fail "re-run score $score, recorded $recorded"
echo "autopause: paused on focus loss and on hiding; replay ok, score $score"
