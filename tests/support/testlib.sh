# shellcheck shell=bash
# The shell tests' one helper, sourced (never run) by every script under
# tests/:  . "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
#
# Nothing here waits a fixed time. Every wait polls for a state (a window, a
# picture, a file, a process gone) with a generous bound that only a broken
# program reaches: a machine loaded seven times over its cores once took over
# 120 s to open a window.

# The bound of every wait, in seconds, unless a wait names its own.
bound=300

# The program under test: while it is set, a wait fails as soon as that
# process has ended instead of running out its bound.
watch_pid=""
# A log to show when the test fails (the program's standard error, say).
fail_log=""

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$fail_log" ] && [ -s "$fail_log" ]; then
    echo "---- $fail_log:" >&2
    tail -40 "$fail_log" >&2
  fi
  exit 1
}

alive() { kill -0 "${1:-$watch_pid}" 2>/dev/null; }
gone() { ! alive "$@"; }

# wait_for [-t SECONDS] WHAT COMMAND...: runs COMMAND until it succeeds;
# fails naming WHAT when it has not within the bound, or as soon as the
# watched program has ended.
wait_for() {
  local limit=$bound
  if [ "$1" = -t ]; then
    limit=$2
    shift 2
  fi
  local what=$1 start=$SECONDS
  shift
  until "$@"; do
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    [ -z "$watch_pid" ] || alive || fail "the program ended while waiting for $what"
    sleep 0.2
  done
}

# wait_exit [-t SECONDS] WHAT PID: waits for PID to end and reaps it; its
# exit status is left in $rc. Fails naming WHAT if it is still running.
wait_exit() {
  local limit=$bound
  if [ "$1" = -t ]; then
    limit=$2
    shift 2
  fi
  local what=$1 p=$2 watch_pid=""
  wait_for -t "$limit" "$what" gone "$p"
  rc=0
  wait "$p" || rc=$?
  forget "$p"
}

# Processes started by a test, killed on exit unless already reaped.
test_pids=()
# started PID: kill it when the test ends.
started() { test_pids+=("$1"); }
# forget PID: reaped, never to be killed (its number may be reused).
forget() {
  local kept=() p
  for p in "${test_pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  test_pids=("${kept[@]}")
}
# Folders removed on exit.
test_dirs=()
# The key held down by press_until, let go on exit.
held=""
testlib_cleanup() {
  [ -z "$held" ] || xdotool keyup "$held" 2>/dev/null || true
  local p
  for p in "${test_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${test_dirs[@]}"; do rm -rf "$p"; done
}
trap testlib_cleanup EXIT

# scratch_dir: a fresh folder, removed on exit, in $scratch.
scratch_dir() {
  scratch=$(mktemp -d)
  test_dirs+=("$scratch")
}

# game_folder GAME_DIR: a scratch folder ($run) to run the game in, beside a
# link to GAME_DIR/mirt, with HOME and the XDG folders inside it, so that
# nothing reaches the player's own settings or ranking; sound to SDL's
# dummy driver. The caller changes into it when the game should run there.
game_folder() {
  scratch_dir
  run=$scratch
  ln -s "$1/mirt" "$run/mirt"
  export HOME=$run/home XDG_DATA_HOME=$run/home/.local/share XDG_CONFIG_HOME=$run/home/.config
  mkdir -p "$HOME"
  export SDL_AUDIODRIVER=dummy
}

# ---- X: a virtual screen, windows, keys and screenshots ----------------------

# in_xvfb WxHxDEPTH SCRIPT ARGS...: runs the calling script again inside an X
# server of its own (xvfb-run starts it and stops it at the end), unless it
# already runs in one. Call it first: in_xvfb 640x480x24 "$0" "$@"
# The server does not reset when its last client leaves: a program started
# right after another has ended would otherwise find no display.
in_xvfb() {
  if [ -z "${NEROKA_IN_XVFB:-}" ]; then
    local screen=$1
    shift
    exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 $screen -noreset" bash "$@"
  fi
}

# find_window WHAT XDOTOOL_SEARCH_ARGS...: waits for the first window the
# search finds and puts its id in $wid.
find_window() {
  local what=$1
  shift
  wid=""
  window_found() { wid=$(xdotool search "$@" 2>/dev/null | head -1 || true); [ -n "$wid" ]; }
  wait_for "$what" window_found "$@"
}

# let_go KEY: lets KEY up on window $wid and everywhere. A key pressed on a
# window that had the focus is held by the server itself; once that window
# is hidden or gone, a key-up sent to the window no longer reaches the
# server's keyboard, and the key would stay held for the next program to
# start (which then sees Escape down and quits at once). A key-up of a key
# that is up does nothing.
let_go() {
  xdotool keyup --window "$wid" "$1" 2>/dev/null || true
  xdotool keyup "$1" 2>/dev/null || true
  held=""
}

# press_until [-t SECONDS] WHAT KEY CHECK...: holds KEY on window $wid until
# CHECK succeeds. The game reads keys once a frame and acts on a press as it
# begins, so a press that came too early for the screen is let go and made
# again.
press_until() {
  local limit=$bound
  if [ "$1" = -t ]; then
    limit=$2
    shift 2
  fi
  local what=$1 key=$2 start=$SECONDS
  shift 2
  while :; do
    "$@" && return
    [ -z "$watch_pid" ] || alive || fail "the program ended while waiting for $what"
    # (Failing when the window has just gone, as the program ends.)
    timeout "$limit" xdotool windowfocus --sync "$wid" keydown --window "$wid" "$key" 2>/dev/null || true
    held=$key
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      if "$@"; then
        let_go "$key"
        return
      fi
      sleep 0.2
    done
    let_go "$key"
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    sleep 0.2
  done
}

# quit_with PID KEY: holds KEY until the program PID has ended; fails unless
# it ends with status 0.
quit_with() {
  local p=$1 key=$2
  press_until "the program to end on $key" "$key" gone "$p"
  wait_exit "the program to end on $key" "$p"
  ((rc == 0)) || fail "exit status $rc after $key"
}

# Screenshots, by name, in $run (shot NAME: the whole screen in NAME.png).
# Every screenshot is bounded: import can wait on the X server for ever when
# the window it reads goes away under it.
shot() { timeout -k 5 60 import -window root "$run/$1.png"; }
# Mean of a screen rectangle (0 ... 1) of a named shot, after an optional
# threshold: mean NAME WxH+X+Y [-threshold N%]
mean() { convert "$run/$1.png" -crop "$2" +repage ${3:-} -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Pixels of a rectangle of a named shot near a colour (hex, by 15% fuzz).
near() {
  convert "$run/$1.png" -crop "$2" +repage -fuzz 15% -fill white -opaque "$3" \
    -fill black +opaque white -format '%[fx:int(mean*w*h+.5)]' info:
}
# White (all channels bright) pixels in a rectangle of a picture FILE.
white_in() {
  convert "$1" -crop "$2" +repage -fx 'min(r,min(g,b)) > 0.7 ? 1 : 0' \
    -format '%[fx:int(mean*w*h+.5)]' info:
}
# gold_in FILE WxH+X+Y: how many pixels there are gold (the pale gold of the
# panel's texts: bright red and green, little blue).
gold_in() {
  convert "$1" -crop "$2" +repage -fx 'r > 0.55 && g > 0.45 && r - b > 0.2 ? 1 : 0' \
    -format '%[fx:int(mean*w*h+.5)]' info:
}
