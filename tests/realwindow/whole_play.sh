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
# usage: whole_play.sh BUILD_DIR     (run under xvfb-run)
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

# The logo goes by itself; then the title menu, where button 1 starts a play.
waitFor "$bound" "the title menu" titleMenu title
waitFor "$bound" "the ranking file made at start-up" test -f sysdata/score.hsd
before=$(fileId)
pressUntil "$bound" "the title to start a play" z notTitleMenu leaving

# During the play: the seconds count down (and everything above stays).
waitFor "$bound" "the play on screen (captions, shards, player, frame)" playing play_a
secs_a=$(seconds play_a)
waitFor "$bound" "the seconds counting down" secondsChanged

# The play ends about a minute after it began, saves the ranking and goes
# back to the title.
waitFor $((3 * bound)) "the ranking saved at the end of the play" rankingSaved
waitFor "$bound" "the title back after the play" titleMenu title_again

# Escape held until the game has gone (it lets its closing moment run).
gone() { ! alive; }
pressUntil "$bound" "the game to end on Escape" Escape gone
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status"

# The ranking on disk: the headless runner's play with no input gives the
# same scores, since a play follows only from its input.
expected=$("$build/neroka-sim" --play /dev/null | sed 's/.*"ranking":\[\([^]]*\)\].*/\1/')
actual=$(od -An -v -t d4 -j 0 -N 724 sysdata/score.hsd | tr -s ' \n' ' ' |
  awk '{ printf "%s", ($1 == 10610200) ? "" : "badmagic"; for (i = 0; i < 10; i++) printf "%s%s", (i ? "," : ""), $(2 + 18 * i) }')
[ "$actual" = "$expected" ] || fail "ranking on disk [$actual], expected [$expected]"
echo "whole play: ranking [$actual]"
