#!/usr/bin/env bash
# The game in a real X window (Xvfb), looked at through screenshots:
#   1. neroka opens "ネロカ V1.00" at 640 x 480, shows the frame-rate label and
#      then its logo/title in the middle, letterboxes its picture when the
#      window is made wider, and ends with code 0 soon after Escape;
#   2. the window probe (same platform, a picture with marked corners) keeps
#      its picture whole and in shape when the window is resized and when
#      Alt+Enter switches full screen on and off, and when it starts in full
#      screen (under a window manager, openbox, which is what makes full
#      screen happen on X).
# Nothing waits a fixed time: every step polls for the state it needs (a
# window, its size, a picture, the process gone) with a generous bound, so a
# loaded machine only makes the test slower.
# Usage: realwindow_test.sh NEROKA PROBE   (run from the build folder)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 1024x768x24 "$0" "$@"

neroka=$(realpath "$1")
probe=$(realpath "$2")
shots=$PWD/realwindow-shots  # kept for a person to look at
rm -rf "$shots" && mkdir -p "$shots"
# The game runs in a folder of its own, beside a link to the data: its
# settings and ranking never touch the player's (nor build/sysdata).
game_folder "$(dirname "$neroka")"
# A step that fails outright (a window gone under xdotool, say) says whether
# the program it drove is still there.
trap 'if [ -n "$watch_pid" ] && gone; then fail "the program under test ended early (line $LINENO)"; fi' ERR

# findWindow CLASS: the first window of this X class, in $win.
findWindow() {
  find_window "a window of class $1" --classname "^$1\$"
  win=$wid
}

size() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "${WIDTH}x${HEIGHT}"; }

# Waits for the window to take a size.
sizeIs() { [ "$(size "$1")" = "$2" ]; }
waitForSize() { wait_for "the window at $2" sizeIs "$1" "$2"; }

# shoot WINDOW NAME: the window's picture in $shots/NAME.png, named on
# standard output; fails (and leaves no file) when it cannot be taken.
shoot() {
  rm -f "$shots/$2.png"
  timeout -k 5 60 import -window "$1" "$shots/$2.png" 2>/dev/null && echo "$shots/$2.png"
}

# "r g b" of one pixel, and the channel maxima and mean brightness of a region.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+.5)] %[fx:int(255*p{$2,$3}.g+.5)] %[fx:int(255*p{$2,$3}.b+.5)]" info:; }
regionMax() {
  convert "$1" -crop "$2" +repage \
    -format "%[fx:int(255*maxima.r+.5)] %[fx:int(255*maxima.g+.5)] %[fx:int(255*maxima.b+.5)]" info:
}
regionMean() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(1000*mean)]" info:; }

# Checks a pixel against a colour name: black, red, green, blue, yellow, field (the probe's blue).
expectColour() {
  local file=$1 x=$2 y=$3 want=$4 r g b
  read -r r g b <<<"$(pixel "$file" "$x" "$y")"
  local ok=0
  case $want in
    black) ((r < 24 && g < 24 && b < 24)) && ok=1 ;;
    red) ((r > 200 && g < 60 && b < 60)) && ok=1 ;;
    green) ((r < 60 && g > 200 && b < 60)) && ok=1 ;;
    blue) ((r < 60 && g < 60 && b > 200)) && ok=1 ;;
    yellow) ((r > 200 && g > 200 && b < 60)) && ok=1 ;;
    field) ((r < 60 && g > 30 && g < 70 && b > 100 && b < 160)) && ok=1 ;;
    bright) ((r > 120 && g > 120 && b > 120)) && ok=1 ;;
  esac
  ((ok)) || fail "$(basename "$file") at ($x,$y) is rgb($r,$g,$b), wanted $want"
}

# Alt+Enter and the like, which the programs take as key events.
pressKeys() {
  timeout "$bound" xdotool windowfocus --sync "$1" || fail "could not focus the window"
  xdotool key --window "$1" "$2"
}

# Holds Escape on window $1 until process $2 has ended (the programs read
# the key's state once a frame, so a press shorter than a frame could go
# unseen); fails unless it ends with 0.
quitWithEscape() {
  wid=$1
  watch_pid=""
  quit_with "$2" Escape
}

# expectShot WINDOW NAME CHECK ARGS...: screenshots the window until CHECK
# FILE ARGS passes on the picture; after the bound, fails with its message.
# (A window's new size comes before its new picture.) Fails at once when the
# watched program has ended.
expectShot() {
  local win=$1 name=$2 check=$3 start=$SECONDS file=""
  shift 3
  while :; do
    if file=$(shoot "$win" "$name"); then
      ("$check" "$file" "$@") 2>/dev/null && return
    fi
    if [ -n "$watch_pid" ] && gone; then
      local status=0
      wait "$watch_pid" || status=$?
      fail "the program ended (status $status) before its picture $name was right"
    fi
    ((SECONDS - start < bound)) || break
    sleep 0.2
  done
  [ -n "$file" ] || fail "no screenshot of the window for $name within $bound s"
  "$check" "$file" "$@"
}

# ---- 1. the game ----------------------------------------------------------
(cd "$run" && exec "$neroka") >"$shots/neroka.log" 2>&1 &
game=$!
started "$game"
watch_pid=$game
findWindow neroka
title=$(xprop -id "$win" _NET_WM_NAME)
[[ $title == *'"ネロカ V1.00"'* ]] || fail "window title is $title"
waitForSize "$win" 640x480

# Every scene shows the grey frame-rate label bottom right; after a few
# seconds the logo or title lights up the middle.
i=0
labelAndPicture() {
  i=$((i + 1))
  seen=$(shoot "$win" "neroka-$((i % 30))")
  read -r r g b <<<"$(regionMax "$seen" 90x20+550+460)"
  local label=$((r >= 120 && r <= 200 && r - g <= 8 && g - r <= 8 && g - b <= 8 && b - g <= 8))
  middle=$(regionMean "$seen" 320x200+160+120)
  echo "last label max rgb($r,$g,$b), middle mean $middle" >"$shots/label.txt"
  ((label && middle >= 20))
}
fail_log=$shots/label.txt
wait_for "the frame-rate label and picture" labelAndPicture
fail_log=$shots/neroka.log
expectColour "$seen" 2 2 black
echo "game picture ok: $(basename "$seen")"

# Made wider, the game's picture grows 1.25 times between black bars: the
# label moves to (100 + 550 * 1.25, 460 * 1.25) and the bars stay empty.
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 600
waitForSize "$win" 1000x600
grownPicture() {
  local r g b
  read -r r g b <<<"$(regionMax "$1" 110x25+787+575)"
  ((r >= 120 && r <= 200 && r - b <= 8 && b - r <= 8)) || fail "no label in the grown picture: max rgb($r,$g,$b)"
  for bar in 98x600+0+0 98x600+902+0; do
    read -r r g b <<<"$(regionMax "$1" "$bar")"
    ((r < 24 && g < 24 && b < 24)) || fail "letterbox bar $bar not black: max rgb($r,$g,$b)"
  done
}
expectShot "$win" neroka-1000x600 grownPicture

quitWithEscape "$win" "$game"  # the game lets its closing moment run 1 s
echo "game ended with 0 after Escape"

# ---- 2. resizing and full screen ------------------------------------------
# Full screen is the window manager's job on X, so from here on one runs.
openbox --sm-disable >"$shots/openbox.log" 2>&1 &
started "$!"
wmRunning() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for "a window manager" wmRunning
# Each probe is watched: one that ends early fails the test at once with its
# log and exit status (it ends with 0 on Escape: a key left held by the
# last quit would end it as soon as it opened).
startProbe() {
  local log=$1
  shift
  "$probe" "$@" >"$shots/$log" 2>&1 &
  probePid=$!
  started "$probePid"
  watch_pid=$probePid
  fail_log=$shots/$log
}
startProbe probe.log
findWindow neroka_window_probe
waitForSize "$win" 640x480

# Probe picture: white frame, field inside, corner squares 32 x 32 red (top
# left), green (top right), blue (bottom left), yellow (bottom right).
# Checks the picture is whole and where it should be: (x, y, scale) of its
# top-left corner and its size on screen.
expectPicture() {
  local file=$1 x=$2 y=$3 w=$4 h=$5
  local in=$((w * 10 / 640))  # 10 picture pixels in from each edge
  expectColour "$file" $((x + in)) $((y + in)) red
  expectColour "$file" $((x + w - 1 - in)) $((y + in)) green
  expectColour "$file" $((x + in)) $((y + h - 1 - in)) blue
  expectColour "$file" $((x + w - 1 - in)) $((y + h - 1 - in)) yellow
  expectColour "$file" $((x + w / 2)) $((y + h / 2)) field
  expectColour "$file" $((x + w / 2)) $((y + 1)) bright  # the frame's top edge is there
  expectColour "$file" $((x + w / 2)) $((y + h - 2)) bright
  if ((x > 2)); then
    expectColour "$file" $((x - 3)) $((y + h / 2)) black
    expectColour "$file" $((x + w + 2)) $((y + h / 2)) black
  fi
  if ((y > 2)); then
    expectColour "$file" $((x + w / 2)) $((y - 3)) black
    expectColour "$file" $((x + w / 2)) $((y + h + 2)) black
  fi
}

# The filters: smooth blends red into blue at the seam, nearest does not.
firstPicture() {
  local r g b
  expectPicture "$1" 0 0 640 480
  read -r r g b <<<"$(pixel "$1" 232 208)"
  ((r > 50 && b > 50)) || fail "bilinear seam is rgb($r,$g,$b), not a blend"
  expectColour "$1" 231 238 red
  expectColour "$1" 232 238 blue
}
expectShot "$win" probe-640x480 firstPicture

# Wide: a smooth 1.25 scale, bars left and right. (Moved to the corner
# first: screenshots only hold what is on the 1024 x 768 screen.)
xdotool windowmove "$win" 0 0
xdotool windowsize "$win" 1000 600
waitForSize "$win" 1000x600
expectShot "$win" probe-1000x600 expectPicture 100 0 800 600

# Tall and a little bigger: sharp 1x, bars all round.
xdotool windowsize "$win" 660 720
waitForSize "$win" 660x720
expectShot "$win" probe-660x720 expectPicture 10 120 640 480

# Alt+Enter: desktop full screen (1024 x 768 fits the 4:3 picture exactly).
pressKeys "$win" alt+Return
waitForSize "$win" 1024x768
expectShot "$win" probe-fullscreen expectPicture 0 0 1024 768

# And back to the window as it was.
pressKeys "$win" alt+Return
waitForSize "$win" 660x720
expectShot "$win" probe-windowed-again expectPicture 10 120 640 480

quitWithEscape "$win" "$probePid"

# Started in full screen, as the game's settings can ask; Alt+Enter gives
# the 640 x 480 window.
startProbe probe-full-screen.log --full-screen
findWindow neroka_window_probe
waitForSize "$win" 1024x768
expectShot "$win" probe-started-full-screen expectPicture 0 0 1024 768
pressKeys "$win" alt+Return
waitForSize "$win" 640x480
expectShot "$win" probe-started-full-screen-windowed expectPicture 0 0 640 480
quitWithEscape "$win" "$probePid"
echo "resizing and full screen ok"
