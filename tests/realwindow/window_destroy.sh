#!/usr/bin/env bash
# The game's window destroyed from outside (as a crashed window manager or
# `xdotool windowclose` does): every try must end the game by itself with
# status 0 or 1, never a crash, however far start-up or the title has got.
#
# usage: window_destroy.sh NEROKA [TRIES]   (starts its own Xvfb via xvfb-run)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 1024x768x24 "$0" "$@"

neroka=$(realpath "$1")
tries=${2:-20}
game_folder "$(dirname "$neroka")"
cd "$run"
fail_log=$run/log

# The game's window, or nothing once the game has ended without one.
windowOrEnd() {
  win=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
  [ -n "$win" ] || gone "$pid"
}

earlyEnds=0
try=0
while ((try < tries)); do
  try=$((try + 1))
  "$neroka" >"$run/log" 2>&1 &
  pid=$!
  started "$pid"
  wait_for "try $try: a window" windowOrEnd
  if [ -z "$win" ]; then
    # Ended before its window could be found: a crash fails; a clean end
    # (seen once on a loaded machine, cause not known) is shown and the try
    # made again, at most three times in a run.
    wait_exit "try $try: the game to end" "$pid"
    cat "$run/log" >&2
    ((rc == 0 || rc == 1)) || fail "try $try: exit status $rc before its window appeared"
    earlyEnds=$((earlyEnds + 1))
    ((earlyEnds <= 3)) || fail "try $try: the game ended before its window appeared, $earlyEnds times"
    echo "try $try: the game ended with $rc before its window appeared; trying again" >&2
    try=$((try - 1))
    continue
  fi
  # Spread the moment over start-up, the logo and the title's sounds: the
  # crash this guards against came from the audio thread, at any moment.
  # (This sleep picks the moment; it waits for nothing.)
  sleep "0.$((try * 7 % 10))$((try % 10))"
  xdotool windowclose "$win" 2>/dev/null || true
  wait_exit "try $try: the game to end after its window was destroyed" "$pid"
  ((rc == 0 || rc == 1)) || fail "try $try: exit status $rc"
done
echo "window destroyed $tries times: the game ended with 0 or 1 every time"
