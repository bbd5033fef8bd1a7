#!/usr/bin/env bash
# The screens a player reaches in a real window, in both languages, by real
# key presses (XTEST): the settings screen from the title's O (a key set,
# the name typed, the language switched), the pause menu (restart begins a
# new play at once; back to the title; resume), and the name prompt at the
# end of the first ranked play (the name typed goes into options.txt and the
# ranking). Each screenshot is kept in realwindow-shots/player-*.png for a
# person to look at; each is checked for what it must show where.
#
# Nothing waits a fixed time: every step polls the screen or a file with a
# bound.
#
# usage: player_screens.sh BUILD_DIR     (starts its own Xvfb via xvfb-run)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 640x480x24 "$0" "$@"
build=$(cd "$1" && pwd)
. "$(dirname "${BASH_SOURCE[0]}")/play_screens.sh"
shots=$build/realwindow-shots
mkdir -p "$shots"
game_folder "$build"
cd "$run"

keep() { cp "$run/$1.png" "$shots/player-$1.png"; }
# tap KEY: one press and release through XTEST, to the focused window.
tap() { xdotool windowfocus --sync "$wid" key "$1"; }
# tap_until WHAT KEY CHECK...: taps KEY until CHECK holds (a tap the game
# took before the screen could show it is taken again only if it did not).
tap_until() {
  local what=$1 key=$2 start=$SECONDS
  shift 2
  until "$@"; do
    ((SECONDS - start < bound)) || fail "$what: not within $bound s"
    alive || fail "the program ended while waiting for $what"
    tap "$key"
    for _ in 1 2 3 4 5; do "$@" && return; sleep 0.2; done
  done
}

# The settings screen: the night sky at the corner, the gold frame's left
# rule, gold values in their column.
settings() {
  shot "$1" && (($(near "$1" 40x40+4+4 '#0b0f2a') > 1000)) &&
    (($(near "$1" 3x300+55+60 '#b8944a') > 200)) && (($(near "$1" 200x330+352+70 '#e8c872') > 60))
}
# The settings line N (0 ...) chosen: its violet band.
onLine() { settings "$1" && (($(near "$1" 400x12+120+$((74 + 19 * $2)) '#2a2155') > 1500)); }
# A line waiting for its key: the rose prompt in the value column.
asking() { shot "$1" && (($(near "$1" 220x14+352+$((72 + 19 * $2)) '#ff7fb0') > 20)); }
# The pause menu: its panel's gold rule at the left and the title's glowing
# cursor beside entry N (0 ... 2), brighter there than beside the others.
pauseMenu() {
  shot "$1" && (($(near "$1" 3x190+175+146 '#b8944a') > 120)) || return 1
  local here other n
  here=$(mean "$1" 56x28+198+$((194 + 35 * $2)))
  for n in 0 1 2; do
    [ "$n" = "$2" ] && continue
    other=$(mean "$1" 56x28+198+$((194 + 35 * n)))
    above "$here" "$(awk -v o="$other" 'BEGIN { print o + 0.03 }')" || return 1
  done
}
# The name prompt: the panel under the result, its gold rule's top, and the
# field's own rule inside it.
prompt() {
  shot "$1" && (($(near "$1" 240x1+200+376 '#b8944a') > 150)) &&
    (($(near "$1" 200x1+210+402 '#b8944a') > 120))
}
# A play just begun: the screen dark before its fade-in (a paused play's
# dimmed field and menu are brighter than this).
darkStart() { shot "$1" && ! above "$(mean "$1" 640x420+0+0)" 0.01; }
# Gold text in the prompt's field.
typedInField() { prompt "$1" && (($(near "$1" 120x16+212+405 '#e8c872') > 30)); }
nameKept() { grep -qx "name=$1" sysdata/options.txt 2>/dev/null; }
rankedAs() { grep -q "$1" sysdata/score.hsd 2>/dev/null; }
rankingSaved() { [ "$(fileId)" != "$before" ]; }

start() {
  # A player's desktop has a UTF-8 locale: X gives typed text in it.
  LC_ALL=C.UTF-8 "$build/neroka" >"$run/log" 2>&1 &
  pid=$!
  started "$pid"
  watch_pid=$pid
  fail_log=$run/log
  find_window "the game's window" --class neroka
  wait_for "the title menu" titleMenu title
}
quit() {
  watch_pid=""
  quit_with "$pid" Escape
}
# The play from the title, to its seconds counting down.
play() {
  before=$(fileId)
  press_until "the title to start a play" z notTitleMenu leaving
  wait_for "the play on screen" playing "$1"
  secs_a=$(seconds "$1")
  wait_for "the seconds counting down" secondsChanged
}

# ---- in Japanese, with no name: settings, the pause menu, the prompt --------
start
keep title  # its key line names O for the settings
tap_until "the settings screen on O" o onLine settings-ja 0
keep settings-ja
tap z
wait_for "the speed line asking for its key" asking settings-asking 0
keep settings-asking
tap q
wait_for "the speed line on Q" grep -qx 'key_speed=Q' sysdata/options.txt
tap_until "back to the title on X" x titleMenu title-back

play play-ja
tap_until "the pause menu" v pauseMenu pause-ja 0
keep pause-ja
tap_until "the cursor on restart" Down pauseMenu pause-restart 1
tap Return
wait_for "a new play, dark before its fade-in" darkStart restarted
keep restarted
wait_for "the new play on screen" playing restarted-play
secs_a=$(seconds restarted-play)
wait_for "its seconds counting down" secondsChanged
rankingSaved && fail "the play given up by restart was entered in the ranking"
[ ! -e sysdata/replays/last.nrp ] || fail "the play given up by restart kept a replay"
# The restarted play runs to its end: it is ranked, so the game asks.
wait_for -t $((3 * bound)) "the name prompt over the result" prompt prompt-ja
keep prompt-ja
# X turns each character into a key of its own: one at a time.
xdotool windowfocus --sync "$wid" type --delay 250 "ミナ"
wait_for "the name in the field, in gold" typedInField prompt-typed
keep prompt-typed
tap Return
wait_for "the name kept in options.txt" nameKept ミナ
wait_for "the ranking saved under the name" rankedAs ミナ
wait_for "the title back after the play" titleMenu title-after
quit

# ---- in English, the name removed: the prompt skipped, settings ------------
printf 'language=en\n' >sysdata/options.txt
start
play play-en
tap_until "the pause menu" v pauseMenu pause-en 0
keep pause-en
tap_until "the cursor on restart" Down pauseMenu pause-down 1
tap_until "the cursor on the title" Down pauseMenu pause-title 2
tap Return
wait_for "the title back" titleMenu title-given-up
play play-en-2
tap_until "the pause menu" v pauseMenu pause-en-2 0
tap Return
wait_for "the play going on after resume" secondsChanged
wait_for -t $((3 * bound)) "the name prompt in English" prompt prompt-en
keep prompt-en
tap Return  # nothing typed: player1 stays
wait_for "the title back" titleMenu title-en-after
! grep -q '^name=' sysdata/options.txt || fail "a name was kept though none was typed"

tap_until "the settings screen" o onLine settings-en 0
keep settings-en
for line in $(seq 1 12); do tap_until "settings line $line" Down onLine "line$line" "$line"; done
tap Return
# The field takes a key once a frame: a frame apart, each BackSpace counts.
xdotool windowfocus --sync "$wid" key --delay 150 BackSpace BackSpace BackSpace BackSpace \
  BackSpace BackSpace BackSpace
xdotool windowfocus --sync "$wid" type --delay 100 "Nero"
tap Return
wait_for "the name from the settings screen" nameKept Nero
tap_until "the language line" Down onLine line13 13
tap Return
wait_for "Japanese kept" grep -qx 'language=ja' sysdata/options.txt
wait_for "the screen in Japanese" settings settings-ja-named
keep settings-ja-named
quit
echo "player screens shown in a real window: $(ls "$shots"/player-*.png | wc -l) screenshots kept"
