#!/usr/bin/env bash
# The real game where it cannot show a window: with no display at all, or a
# video driver that does not exist, it must end by itself with status 1 and
# say why on standard error, instead of running unseen (SDL's offscreen
# fallback) or ending without a word.
#
# usage: start_failures.sh NEROKA
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
neroka=$(realpath "$1")
game_folder "$(dirname "$neroka")"
cd "$run"

# Ended; where a display is reachable after all, the message box a player
# who started the game from the desktop would see is answered meanwhile.
endedAnswering() {
  gone "$pid" && return
  if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
    box=$(xdotool search --name "cannot start" 2>/dev/null | head -1 || true)
    [ -z "$box" ] || xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  fi
  return 1
}

# name | environment changes | what standard error must contain
cases=(
  "no display|-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER|no display"
  "unknown video driver|-u WAYLAND_DISPLAY SDL_VIDEODRIVER=bogus|bogus"
  "offscreen not named|-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11,wayland|cannot"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name changes expected <<<"$c"
  # shellcheck disable=SC2086
  env $changes SDL_AUDIODRIVER=dummy "$neroka" >"$run/out" 2>"$run/err" &
  pid=$!
  started "$pid"
  wait_for "$name: the game to end by itself" endedAnswering
  wait_exit "$name: the game to end" "$pid"
  ((rc == 1)) || fail "$name: exit status $rc, wanted 1"
  grep -qi -- "$expected" "$run/err" || fail "$name: standard error does not say '$expected': $(cat "$run/err")"
  grep -q "^neroka: " "$run/err" || fail "$name: no message on standard error"
  echo "$name: status 1, $(head -1 "$run/err")"
done
