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
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
shots=$build/realwindow-shots
mkdir -p "$shots"
game_folder "$build"
cd "$run"

keep() { cp "$run/$1.png" "$shots/comforts-$1.png"; }
# press KEY CHECK...: holds KEY until CHECK, again if the press came early.
press() { press_until "$1: something to come of it" "$@"; }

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
# Paused: the HUD's captions darkened under the cover, the pause menu's
# key line with the resume hint in warm white at the foot of its panel.
paused() {
  shot "$1" && ! above "$(mean "$1" 112x32+510+245)" 0.05 &&
    (($(near "$1" 280x20+180+308 '#fff6e0') > 20))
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
  started "$pid"
  watch_pid=$pid
  fail_log=$run/log
  find_window "the game's window" --class neroka
}
quit() {
  watch_pid=""
  quit_with "$pid" Escape
}

start
wait_for "the title with its second key line" titleKeys title
keep title
press m muteMark muted
keep muted
press m noMuteMark unmuted
press l englishTitle title-en
keep title-en
press z notTitleMenu leaving
wait_for "the play" playing play
press v paused pause
keep pause
press v playing play2
quit
grep -q '^language=en$' sysdata/options.txt || fail "the language was not kept in options.txt"
grep -q '^window=' sysdata/options.txt || fail "the window's place was not kept in options.txt"

# Started again: in English, as left; the ranking in English.
start
wait_for "the title in English again" englishTitle title-en-again
press Down onRankingEntry cursor-en
press z ranking ranking-en
keep ranking-en
quit
echo "comforts shown in a real window: $(ls "$shots"/comforts-*.png | wc -l) screenshots kept"
