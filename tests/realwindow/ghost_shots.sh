#!/usr/bin/env bash
# The ghost of the player's best in a real window: a best play kept with the
# ranking (its spirit stops left of where a spirit starts and stays there),
# then a play without a key, once with ghost=on and once without. The ghost
# stands still where the kept play left its spirit while the shards and the
# strips move past, so the middle of several screenshots keeps it and loses
# them: there it must stand out from the night (faint, so less than the live
# spirit does), and without the ghost it must not. The middles and one
# screenshot of each play are kept in realwindow-shots/ for a person to look at.
#
# Nothing waits a fixed time: every step polls the screen with a bound.
#
# usage: ghost_shots.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
if [ -z "${NEROKA_IN_XVFB:-}" ]; then
  exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
shots=$PWD/realwindow-shots
mkdir -p "$shots"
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
export HOME=$run/home XDG_DATA_HOME=$run/home/.local/share XDG_CONFIG_HOME=$run/home/.config
mkdir -p "$HOME"
export SDL_AUDIODRIVER=dummy

fail() {
  echo "FAIL: $*"
  exit 1
}
bound=300
alive() { kill -0 "$pid" 2>/dev/null; }
shot() { import -window root "$run/$1.png"; }
mean() { convert "$run/$1.png" -crop "$2" +repage ${3:-} -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
waitFor() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    sleep 0.2
  done
}
titleMenu() {
  shot "$1"
  above "$(mean "$1" 400x128+100+50)" 0.02 && above "$(mean "$1" 160x100+200+195)" 0.01 &&
    ! above "$(mean "$1" 90x300+5+100)" 0.01
}
notTitleMenu() { ! titleMenu "$1"; }
# The seconds left in the panel, as a picture's signature: it changes once a second.
seconds() { convert "$run/$1.png" -crop 40x32+576+331 +repage -format '%#' info:; }
playing() {
  shot "$1"
  above "$(mean "$1" 112x32+510+245)" 0.05 && above "$(mean "$1" 356x316+141+81 '-threshold 70%')" 0.0005
}
secondsOtherThan() { playing "$1" && [ "$(seconds "$1")" != "$2" ]; }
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
        xdotool keyup --window "$wid" "$key" 2>/dev/null || true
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

# Contrast (standard deviation of the brightness) inside a box of a picture.
contrast() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }

# One play with no key, the middle of five screenshots a second apart.
playOnce() {
  local name=$1
  "$build/neroka" &
  pid=$!
  wid=$(timeout "$bound" xdotool search --sync --class neroka | head -1) || true
  [ -n "$wid" ] || fail "no window within $bound s"
  waitFor "$bound" "the title menu" titleMenu title
  pressUntil "$bound" "the title to start a play" z notTitleMenu leaving
  waitFor "$bound" "the play on screen" playing start
  # Past the kept play's moves: twenty seconds of play counted by the panel.
  local last
  last=$(seconds start)
  for i in $(seq 1 20); do
    waitFor "$bound" "second $i of the play" secondsOtherThan "tick" "$last"
    last=$(seconds tick)
  done
  for i in 1 2 3 4 5; do
    waitFor "$bound" "screenshot $i" secondsOtherThan "m$i" "$last"
    last=$(seconds "m$i")
  done
  convert "$run"/m[1-5].png -evaluate-sequence median "$run/$name-middle.png"
  cp "$run/m3.png" "$shots/$name.png"
  cp "$run/$name-middle.png" "$shots/$name-middle.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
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
above "$live" "$on" || fail "the ghost stands out more than the live spirit: not faint"
echo "ghost shown in a real window: $shots/ghost.png"
