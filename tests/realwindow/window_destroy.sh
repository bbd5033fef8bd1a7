#!/usr/bin/env bash
# The game's window destroyed from outside (as a crashed window manager or
# `xdotool windowclose` does): every try must end the game by itself with
# status 0 or 1, never a crash, however far start-up or the title has got.
#
# usage: window_destroy.sh NEROKA [TRIES]   (starts its own Xvfb via xvfb-run)
set -euo pipefail

if [ -z "${NEROKA_IN_XVFB:-}" ]; then
  exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

neroka=$(realpath "$1")
tries=${2:-20}
run=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$run"' EXIT
ln -s "$(dirname "$neroka")/mirt" "$run/mirt"
cd "$run"
export SDL_AUDIODRIVER=dummy

fail() { echo "FAIL: $*" >&2; exit 1; }

earlyEnds=0
try=0
while ((try < tries)); do
  try=$((try + 1))
  "$neroka" >"$run/log" 2>&1 &
  pid=$!
  # Generous bounds: they only run out when the game is broken, never
  # because the machine is busy.
  win=""
  start=$SECONDS
  while ((SECONDS - start < 300)); do
    win=$(xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null && { sleep 0.1; continue; }
    # Ended before its window could be found: a crash fails; a clean end
    # (seen once on a loaded machine, cause not known) is shown and the try
    # made again, at most three times in a run.
    rc=0
    wait "$pid" || rc=$?
    pid=""
    cat "$run/log" >&2
    ((rc == 0 || rc == 1)) || fail "try $try: exit status $rc before its window appeared"
    earlyEnds=$((earlyEnds + 1))
    ((earlyEnds <= 3)) || fail "try $try: the game ended before its window appeared, $earlyEnds times"
    echo "try $try: the game ended with $rc before its window appeared; trying again" >&2
    break
  done
  if [ -z "$pid" ]; then
    try=$((try - 1))
    continue
  fi
  [ -n "$win" ] || fail "try $try: no window within 300 s"
  # Spread the moment over start-up, the logo and the title's sounds: the
  # crash this guards against came from the audio thread, at any moment.
  sleep "0.$((try * 7 % 10))$((try % 10))"
  xdotool windowclose "$win" 2>/dev/null || true
  ended=0
  start=$SECONDS
  while ((SECONDS - start < 300)); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  ((ended)) || fail "try $try: still running 300 s after its window was destroyed"
  rc=0
  wait "$pid" || rc=$?
  pid=""
  ((rc == 0 || rc == 1)) || { cat "$run/log" >&2; fail "try $try: exit status $rc"; }
done
echo "window destroyed $tries times: the game ended with 0 or 1 every time"
