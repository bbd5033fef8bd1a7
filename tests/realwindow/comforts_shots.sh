#!/usr/bin/env bash
# The player's comforts in a real window: the title's second key line (pause,
# halo, mute, the language key), the mute mark on M, the title in English
# after L, the ranking with its night backdrop, gold frame and key line in
# both languages, and the pause screen's resume hint. (The result under the
# time-up banner is checked draw call by draw call in tests/unit: on screen
# it sits where the spirit and its sparkles stand.) Each screenshot is kept in realwindow-shots/ for a person
# to look at; each is checked for what it must show where it must show it.
#
# Nothing waits a fixed time: every step polls the screen with a bound.
#
# usage: comforts_shots.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
if [ -z "${NEROKA_IN_XVFB:-}" ]; then
  exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi
build=$(cd "$1" && pwd)
shots=$build/realwindow-shots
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
waitFor() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    ((SECONDS - start < limit)) || fail "$what: not within $limit s"
    alive || fail "the game ended while waiting for $what"
    sleep 0.2
  done
}
alive() { kill -0 "$pid" 2>/dev/null; }
shot() { import -window root "$run/$1.png"; }
keep() { cp "$run/$1.png" "$shots/comforts-$1.png"; }
# Mean of a rectangle (0 ... 1) after an optional threshold.
mean() { convert "$run/$1.png" -crop "$2" +repage ${3:-} -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Pixels of a rectangle near a colour (hex, by 15% fuzz).
near() {
  convert "$run/$1.png" -crop "$2" +repage -fuzz 15% -fill white -opaque "$3" \
    -fill black +opaque white -format '%[fx:int(mean*w*h+.5)]' info:
}
press() {  # KEY CHECK...: holds KEY until CHECK, again if the press came early
  local key=$1 start=$SECONDS
  shift
  while :; do
    "$@" && return
    alive || fail "the game ended while pressing $key"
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
    ((SECONDS - start < bound)) || fail "$key: nothing came of it within $bound s"
    sleep 0.2
  done
}

# The screens, each from a fresh screenshot.
titleMenu() {
  shot "$1"
  above "$(mean "$1" 400x128+100+50)" 0.02 && above "$(mean "$1" 160x100+200+195)" 0.01
}
# The second key line under the title's footer, in pale gold.
titleKeys() { titleMenu "$1" && (($(near "$1" 600x20+20+456 '#e8c872') > 40)); }
# The crossed speaker in the top right corner, warm white.
muteMark() { shot "$1" && (($(near "$1" 30x24+608+6 '#fff6e0') > 25)); }
noMuteMark() { shot "$1" && (($(near "$1" 30x24+608+6 '#fff6e0') < 5)); }
# The English menu: START / RANKING / QUIT drawn as text, narrower than the
# Japanese pictures (nothing lit past the words' end).
englishTitle() {
  titleMenu "$1" && ! above "$(mean "$1" 100x95+330+200 '-threshold 60%')" 0.002
}
japaneseTitle() { titleMenu "$1" && above "$(mean "$1" 100x95+300+200 '-threshold 60%')" 0.002; }
notTitleMenu() { shot "$1" && ! above "$(mean "$1" 400x128+100+50)" 0.02; }
playing() { shot "$1" && above "$(mean "$1" 112x32+510+245)" 0.05; }
# Paused: the HUD's captions darkened under the cover, the resume hint
# in warm white under 「きゅうけい」.
paused() {
  shot "$1" && ! above "$(mean "$1" 112x32+510+245)" 0.05 &&
    (($(near "$1" 160x20+240+226 '#fff6e0') > 20))
}
# The result: the place in warm white under the score, and still: the same
# in a second screenshot a moment later (a sparkle or a bullet passing
# through moves on; the banner above it grows but stays clear of it).
placeShown() { (($(near "$1" 200x22+220+324 '#fff6e0') > 15)); }
result() {
  shot "$1" && placeShown "$1" || return 1
  sleep 1
  shot "$1-again" && placeShown "$1-again" || return 1
  convert "$run/$1.png" -crop 200x22+220+324 +repage "$run/a.png"
  convert "$run/$1-again.png" -crop 200x22+220+324 +repage "$run/b.png"
  [ "$(compare -metric AE "$run/a.png" "$run/b.png" null: 2>&1)" = 0 ]
}
# The menu's cursor beside its second entry.
onRankingEntry() { shot "$1" && above "$(mean "$1" 60x30+150+236)" 0.03; }
# The ranking: the night backdrop (indigo, not black), the key line at the
# foot and the gold frame's left rule.
ranking() {
  shot "$1" && (($(near "$1" 40x40+10+10 '#0b0f2a') > 1000)) &&
    (($(near "$1" 600x20+20+450 '#fff6e0') > 40)) && (($(near "$1" 6x300+123+40 '#b8944a') > 150))
}

start() {
  "$build/neroka" >"$run/log" 2>&1 &
  pid=$!
  wid=$(timeout "$bound" xdotool search --sync --class neroka | head -1) || true
  [ -n "$wid" ] || fail "no window within $bound s"
}
gone() { ! alive; }
quit() {
  press Escape gone
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || { cat "$run/log"; fail "exit status $status"; }
}

start
waitFor "$bound" "the title with its second key line" titleKeys title
keep title
press m muteMark muted
keep muted
press m noMuteMark unmuted
press l englishTitle title-en
keep title-en
press z notTitleMenu leaving
waitFor "$bound" "the play" playing play
press v paused pause
keep pause
press v playing play2
quit
grep -q '^language=en$' sysdata/options.txt || fail "the language was not kept in options.txt"
grep -q '^window=' sysdata/options.txt || fail "the window's place was not kept in options.txt"

# Started again: in English, as left; the ranking in English.
start
waitFor "$bound" "the title in English again" englishTitle title-en-again
press Down onRankingEntry cursor-en
press z ranking ranking-en
keep ranking-en
quit
echo "comforts shown in a real window: $(ls "$shots"/comforts-*.png | wc -l) screenshots kept"
