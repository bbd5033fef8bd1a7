#!/usr/bin/env bash
# The installed game, as a player starts it from the desktop menu: installed
# into a scratch prefix with cmake --install and started from /, it shows its
# title (checked on a screenshot), writes its ranking into the player's data
# folder (a scratch XDG_DATA_HOME) and nothing into the working folder, and
# ends on Escape. A replay opened from the file manager (`neroka FILE.nrp`)
# plays; one that cannot be watched is named in a message box (standard
# error is no terminal here, as when started from the desktop) and the game
# exits with 2. Then, with no data folder anywhere, it says so on standard
# error and in a message box, naming the folders it searched, and exits with 1.
# Usage: installed_game_test.sh BUILD_DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
in_xvfb 800x600x24 "$0" "$@"

build=$(realpath "$1")
scratch_dir
export SDL_AUDIODRIVER=dummy
shots=$build/installed-shots  # kept for a person to look at
rm -rf "$shots" && mkdir -p "$shots"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export XDG_DATA_HOME=$scratch/xdg HOME=$scratch/home
mkdir -p "$HOME"

# start DIR PROGRAM ARGS...: starts the game from DIR, watched ($game), and
# standard output and error in out.txt and err.txt.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@" >"$scratch/out.txt" 2>"$scratch/err.txt") &
  game=$!
  started "$game"
  watch_pid=$game
  fail_log=$scratch/err.txt
}
findWindow() {
  find_window "the game's window" --classname '^neroka$'
  win=$wid
}
# Mean and greatest brightness (0..1000) of one region of a picture.
greyMean() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(1000*mean)]" info:; }
greyMax() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(1000*maxima)]" info:; }
# answerBox PATTERN SHOT: waits for a message box whose name matches
# PATTERN, keeps its picture and answers it.
boxShown() { box=$(xwininfo -root -tree | awk -v pat="$1" '$0 ~ pat { print $1; exit }'); [ -n "$box" ]; }
answerBox() {
  wait_for "a message box '$1'" boxShown "$1"
  timeout -k 5 60 import -window "$box" "$shots/$2" 2>/dev/null || true
  xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
}
# Escape held until the game has gone (a press as short as one event can
# fall between two frames on a loaded machine).
pressEscape() {
  watch_pid=""
  press_until "the game to end on Escape" Escape gone "$game"
}
# waitEnd WHAT: waits for the game to end; its status in $rc.
waitEnd() {
  watch_pid=""
  wait_exit "$1: the game to end" "$game"
}

# ---- 1. installed, started from / ------------------------------------------
start / "$prefix/games/neroka"
findWindow

# The title: the big gold title lights the top middle, the menu's three
# entries (white text) stand below it on the left of the middle, and the
# left edge stays night-black. Wait for it (the logo comes first).
i=0
titleShown() {
  i=$((i + 1))
  seen=$shots/installed-$i.png
  timeout -k 5 60 import -window "$win" "$seen" 2>/dev/null || return 1
  title=$(greyMean "$seen" 400x128+120+40)
  menu=$(greyMax "$seen" 150x100+210+195)
  edge=$(greyMean "$seen" 60x120+0+180)
  echo "no title: title area $title, menu area $menu, left edge $edge (see $shots)" >"$scratch/title.txt"
  ((title >= 60 && menu >= 800 && edge < 40))
}
fail_log=$scratch/title.txt
wait_for "the title" titleShown
fail_log=$scratch/err.txt
echo "title shown: $(basename "$seen") (title area $title, menu brightest $menu)"

ranking=$XDG_DATA_HOME/neroka/sysdata/score.hsd
wait_for "the ranking at $ranking" test -f "$ranking"
[ "$(stat -c %s "$ranking")" = 724 ] || fail "the ranking is $(stat -c %s "$ranking") bytes"
[ ! -e /sysdata ] || fail "the game made /sysdata"
[ ! -e "$prefix/games/sysdata" ] || fail "the game made sysdata/ beside the executable"

pressEscape
waitEnd "Escape"
[ "$rc" = 0 ] || fail "the game ended with $rc: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/err.txt" ] || fail "the game complained: $(cat "$scratch/err.txt")"
echo "installed game: title, ranking in \$XDG_DATA_HOME/neroka/sysdata, ended with 0"

# ---- 2. replays from the file manager ---------------------------------------
printf '300*R\n200*DL1\n300*U\n' >"$scratch/play.txt"
(cd "$scratch" && "$prefix/games/neroka-sim" --play play.txt --record friend.nrp --name friend >/dev/null)
start / "$prefix/games/neroka" "$scratch/friend.nrp"
findWindow
# The panel's 「リプレイ」 mark and the player's name (white) show the replay plays.
marked() {
  timeout -k 5 60 import -window "$win" "$scratch/shot.png" 2>/dev/null || return 1
  (($(gold_in "$scratch/shot.png" 70x18+535+379) > 20)) && (($(white_in "$scratch/shot.png" 70x16+535+414) > 20))
}
wait_for "neroka FILE.nrp: the replay mark in the panel (see $shots)" marked
cp "$scratch/shot.png" "$shots/replay-opened.png"
pressEscape
waitEnd "neroka FILE.nrp"
[ "$rc" = 0 ] || fail "neroka FILE.nrp ended with $rc: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/err.txt" ] || fail "neroka FILE.nrp complained: $(cat "$scratch/err.txt")"
echo "a replay opened as neroka FILE.nrp plays"

# file | the reason standard error must give
for c in "$scratch/missing.nrp|the file cannot be read" "$scratch/play.txt|"; do
  IFS='|' read -r file why <<<"$c"
  start / "$prefix/games/neroka" "$file"
  answerBox "cannot watch" "refused-$(basename "$file").png"
  waitEnd "a refused replay"
  [ "$rc" = 2 ] || fail "$file: exit status $rc, wanted 2"
  grep -qF "cannot watch $file: $why" "$scratch/err.txt" || fail "$file: standard error: $(cat "$scratch/err.txt")"
done
echo "a replay that cannot be watched: message box, the reason on standard error, exit 2"

# ---- 3. no data anywhere ---------------------------------------------------
rm -rf "$prefix/share/neroka"
lonely=$scratch/lonely
mkdir -p "$lonely"
cp "$prefix/games/neroka" "$lonely/neroka"
start / "$lonely/neroka"
# Its message box waits for the player: find it and close it with Return.
answerBox "cannot start" no-data-box.png
waitEnd "without data, the message box answered"
[ "$rc" = 1 ] || fail "without data the game ended with $rc, wanted 1"
err=$(cat "$scratch/err.txt")
grep -q "cannot find the game's data folder" <<<"$err" || fail "no message on standard error: $err"
for folder in "/mirt" "$lonely/mirt" "$scratch/share/neroka/mirt"; do
  grep -qF "  $folder" <<<"$err" || fail "the message does not name $folder: $err"
done
[ ! -e "$XDG_DATA_HOME/neroka/sysdata/config.hsd" ] || fail "settings were written"
echo "no data: exit 1, message names the folders searched"
