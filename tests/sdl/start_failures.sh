#!/usr/bin/env bash
# The real game where it cannot show a window: with no display at all, or a
# video driver that does not exist, it must end by itself with status 1 and
# say why on standard error, instead of running unseen (SDL's offscreen
# fallback) or ending without a word.
#
# usage: start_failures.sh NEROKA
set -euo pipefail
neroka=$(realpath "$1")
run=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$run"' EXIT
ln -s "$(dirname "$neroka")/mirt" "$run/mirt"
cd "$run"

fail() { echo "FAIL: $*" >&2; exit 1; }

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
  ended=0
  for _ in $(seq 600); do  # however loaded the machine, start-up ends within a minute
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    # Where a display is reachable after all, the message box a player who
    # started the game from the desktop would see waits for an answer.
    if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
      box=$(xdotool search --name "cannot start" 2>/dev/null | head -1 || true)
      [ -z "$box" ] || xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    fi
    sleep 0.1
  done
  ((ended)) || fail "$name: still running after 60 s"
  rc=0
  wait "$pid" || rc=$?
  pid=""
  ((rc == 1)) || fail "$name: exit status $rc, wanted 1"
  grep -qi -- "$expected" "$run/err" || fail "$name: standard error does not say '$expected': $(cat "$run/err")"
  grep -q "^neroka: " "$run/err" || fail "$name: no message on standard error"
  echo "$name: status 1, $(head -1 "$run/err")"
done
