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

if [ -z "${NEROKA_IN_XVFB:-}" ]; then
  exec env NEROKA_IN_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi

build=$(realpath "$1")
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
shots=$build/installed-shots  # kept for a person to look at
rm -rf "$shots" && mkdir -p "$shots"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export XDG_DATA_HOME=$scratch/xdg HOME=$scratch/home
mkdir -p "$HOME"

findWindow() {
  local start=$SECONDS
  while ((SECONDS - start < 300)); do
    id=$(xdotool search --classname '^neroka$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  fail "no game window within 300 s"
}
# Mean and greatest brightness (0..1000) of one region.
mean() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(1000*mean)]" info:; }
brightest() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:int(1000*maxima)]" info:; }

# ---- 1. installed, started from / ------------------------------------------
(cd / && exec "$prefix/games/neroka" >"$scratch/out.txt" 2>"$scratch/err.txt") &
game=$!
pids+=("$game")
win=$(findWindow)

# The title: the big gold title lights the top middle, the menu's three
# entries (white text) stand below it on the left of the middle, and the
# left edge stays night-black. Wait up to 300 s for it (the logo comes first).
seen="" i=0 start=$SECONDS
while ((SECONDS - start < 300)); do
  sleep 0.5
  i=$((i + 1))
  shot=$shots/installed-$i.png
  import -window "$win" "$shot" 2>/dev/null || continue
  title=$(mean "$shot" 400x128+120+40)
  menu=$(brightest "$shot" 150x100+210+195)
  edge=$(mean "$shot" 60x120+0+180)
  if ((title >= 60 && menu >= 800 && edge < 40)); then seen=$shot; break; fi
done
[ -n "$seen" ] || fail "no title: title area $title, menu area $menu, left edge $edge (see $shots)"
echo "title shown: $(basename "$seen") (title area $title, menu brightest $menu)"

ranking=$XDG_DATA_HOME/neroka/sysdata/score.hsd
start=$SECONDS; while ((SECONDS - start < 300)); do [ -f "$ranking" ] && break; sleep 0.2; done
[ -f "$ranking" ] || fail "no ranking at $ranking: $(find "$scratch" -name '*.hsd')"
[ "$(stat -c %s "$ranking")" = 724 ] || fail "the ranking is $(stat -c %s "$ranking") bytes"
[ ! -e /sysdata ] || fail "the game made /sysdata"
[ ! -e "$prefix/games/sysdata" ] || fail "the game made sysdata/ beside the executable"

xdotool windowfocus --sync "$win" key --window "$win" Escape 2>/dev/null || true
start=$SECONDS; while ((SECONDS - start < 300)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "still running 300 s after Escape"
rc=0
wait "$game" || rc=$?
[ "$rc" = 0 ] || fail "the game ended with $rc: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/err.txt" ] || fail "the game complained: $(cat "$scratch/err.txt")"
echo "installed game: title, ranking in \$XDG_DATA_HOME/neroka/sysdata, ended with 0"

# ---- 2. replays from the file manager ---------------------------------------
# Waits for a window whose name matches $1 (a message box) and answers it.
answerBox() {
  local box="" start=$SECONDS
  while ((SECONDS - start < 300)); do
    kill -0 "$game" 2>/dev/null || break
    box=$(xwininfo -root -tree | awk -v pat="$1" '$0 ~ pat { print $1; exit }')
    [ -n "$box" ] && break
    sleep 0.2
  done
  [ -n "$box" ] || fail "no message box '$1' (game still running: $(kill -0 "$game" 2>/dev/null && echo yes || echo no))"
  import -window "$box" "$shots/$2" 2>/dev/null || true
  xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
}
waitEnd() {
  local start=$SECONDS
  while ((SECONDS - start < 300)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game" 2>/dev/null && fail "$1: still running after 300 s"
  rc=0
  wait "$game" || rc=$?
}
# White (all channels bright) pixels in one region of a screenshot.
whiteIn() {
  convert "$1" -crop "$2" +repage -fx 'min(r,min(g,b)) > 0.7 ? 1 : 0' \
    -format '%[fx:int(mean*w*h+.5)]' info:
}
printf '300*R\n200*DL1\n300*U\n' >"$scratch/play.txt"
(cd "$scratch" && "$prefix/games/neroka-sim" --play play.txt --record friend.nrp --name friend >/dev/null)
(cd / && exec "$prefix/games/neroka" "$scratch/friend.nrp" >"$scratch/out.txt" 2>"$scratch/err.txt") &
game=$!
pids+=("$game")
win=$(findWindow)
# The panel's 「リプレイ」 mark and the player's name (white) show the replay plays.
marked=0 start=$SECONDS
while ((SECONDS - start < 300)) && kill -0 "$game" 2>/dev/null; do
  import -window "$win" "$scratch/shot.png" 2>/dev/null || { sleep 0.2; continue; }
  if (($(whiteIn "$scratch/shot.png" 88x18+548+400) > 20)) && (($(whiteIn "$scratch/shot.png" 88x18+548+420) > 20)); then
    marked=1
    cp "$scratch/shot.png" "$shots/replay-opened.png"
    break
  fi
  sleep 0.2
done
((marked)) || fail "neroka FILE.nrp: no replay mark in the panel (see $shots)"
xdotool windowfocus --sync "$win" key --window "$win" Escape 2>/dev/null || true
waitEnd "neroka FILE.nrp"
[ "$rc" = 0 ] || fail "neroka FILE.nrp ended with $rc: $(cat "$scratch/err.txt")"
[ ! -s "$scratch/err.txt" ] || fail "neroka FILE.nrp complained: $(cat "$scratch/err.txt")"
echo "a replay opened as neroka FILE.nrp plays"

# file | the reason standard error must give
for c in "$scratch/missing.nrp|the file cannot be read" "$scratch/play.txt|"; do
  IFS='|' read -r file why <<<"$c"
  (cd / && exec "$prefix/games/neroka" "$file" >"$scratch/out.txt" 2>"$scratch/err.txt") &
  game=$!
  pids+=("$game")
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
(cd / && exec "$lonely/neroka" >"$scratch/out.txt" 2>"$scratch/err.txt") &
game=$!
pids+=("$game")
# Its message box waits for the player: find it and close it with Return.
box=""
for _ in $(seq 300); do
  kill -0 "$game" 2>/dev/null || break
  box=$(xwininfo -root -tree | awk '/cannot start/ { print $1; exit }')
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || fail "no message box (game still running: $(kill -0 "$game" 2>/dev/null && echo yes || echo no))"
import -window "$box" "$shots/no-data-box.png" 2>/dev/null || true
xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return 2>/dev/null || true
start=$SECONDS; while ((SECONDS - start < 300)); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "still running 300 s after the message box was answered"
rc=0
wait "$game" || rc=$?
[ "$rc" = 1 ] || fail "without data the game ended with $rc, wanted 1"
err=$(cat "$scratch/err.txt")
grep -q "cannot find the game's data folder" <<<"$err" || fail "no message on standard error: $err"
for folder in "/mirt" "$lonely/mirt" "$scratch/share/neroka/mirt"; do
  grep -qF "  $folder" <<<"$err" || fail "the message does not name $folder: $err"
done
[ ! -e "$XDG_DATA_HOME/neroka/sysdata/config.hsd" ] || fail "settings were written"
echo "no data: exit 1, message names the folders searched"
