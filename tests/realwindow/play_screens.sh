# shellcheck shell=bash
# What the real game's screen shows, read from screenshots: sourced by the
# real-window tests that drive a play (after tests/support/testlib.sh). Each
# check takes one fresh screenshot named $1.

# The title: its picture at the top, the menu below, no play frame at the left.
titleMenu() {
  shot "$1"
  above "$(mean "$1" 400x128+100+50)" 0.02 && above "$(mean "$1" 160x100+200+195)" 0.01 &&
    ! above "$(mean "$1" 90x300+5+100)" 0.01
}
notTitleMenu() { ! titleMenu "$1"; }
# The play: HUD captions, a field holding bright shards of light, the player
# waiting at its start, and the frame around the field.
playing() {
  shot "$1"
  above "$(mean "$1" 112x32+510+245)" 0.05 && above "$(mean "$1" 112x32+510+304)" 0.05 &&
    above "$(mean "$1" 356x316+141+81 '-threshold 70%')" 0.0005 &&
    above "$(mean "$1" 40x40+300+300)" 0.05 && above "$(mean "$1" 130x400+5+40)" 0.02
}
# The pause cover: white text at the field's middle (the pause menu's first
# entry, or "きゅうけい" over a held replay) and the field darkened above and
# below the menu's panel (about 0.1 in a play, 0.012 under the cover; the
# panel itself is left out, its text is bright).
pausedShown() {
  shot "$1"
  above "$(mean "$1" 90x24+275+196 '-threshold 80%')" 0.005 &&
    ! above "$(mean "$1" 356x58+141+82)" 0.05 && ! above "$(mean "$1" 356x50+141+348)" 0.05
}
# The play going on: on screen and not under the pause cover.
running() { playing "$1" && ! pausedShown "$1_p"; }
# The panel's seconds, as a signature of their pixels (of a shot taken already).
seconds() { convert "$run/$1.png" -crop 40x32+576+331 +repage -format '%#' info:; }
secondsChanged() { playing play_b && [ "$(seconds play_b)" != "$secs_a" ]; }
# The ranking file, by inode and time: a save renames a new file into place.
fileId() { stat -c '%i %y' sysdata/score.hsd 2>/dev/null || echo none; }
rankingSaved() { [ "$(fileId)" != "$before" ]; }

# startPlay BUILD_DIR: starts the game ($pid, watched), waits for its window
# ($wid) and its title, and starts a play from the title's first entry, the
# ranking file's identity kept in $before and the play's seconds in $secs_a
# once they count down.
startPlay() {
  # The player has a name of their own: no name prompt holds the play's end
  # (the prompt has a test of its own, player_screens.sh).
  mkdir -p sysdata
  grep -qs '^name=' sysdata/options.txt || printf 'name=tester\n' >>sysdata/options.txt
  "$1/neroka" >"$run/log" 2>&1 &
  pid=$!
  started "$pid"
  watch_pid=$pid
  fail_log=$run/log
  find_window "the game's window" --class neroka
  wait_for "the title menu" titleMenu title
  wait_for "the ranking file made at start-up" test -f sysdata/score.hsd
  before=$(fileId)
  press_until "the title to start a play" z notTitleMenu leaving
  wait_for "the play on screen (captions, shards, player, frame)" playing play_a
  secs_a=$(seconds play_a)
  wait_for "the seconds counting down" secondsChanged
}

# endPlay: waits for the play to end and be saved and the title to come
# back, then ends the game with Escape (it lets its closing moment run).
endPlay() {
  wait_for -t $((3 * bound)) "the ranking saved at the end of the play" rankingSaved
  wait_for "the title back after the play" titleMenu title_again
  watch_pid=""
  quit_with "$pid" Escape
}
