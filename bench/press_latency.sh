#!/usr/bin/env bash
# Press to first changed pixel, as rows for ./bench.sh
# (name|figure|unit|goal|ratio|met 1/0). In one Xvfb, one after another: a
# bare SDL window that draws as soon as a key comes (neroka_bare_press_window
# at-once), the same window in a 60 fps loop of the game's shape (paced), the
# game's title (its menu cursor, Down and Up) and a play, paused and resumed
# by its pause key (V) in turn, watched in the calm panel left of the field,
# which the pause cover darkens: a resume's first picture is a whole frame of
# the play, background strips and all. neroka_press_latency_probe presses by XTEST at random points of
# the frame and polls the cursor's region by XShm. BASE_BUILD names another
# build folder whose game is measured in the same run ("before").
# PRESSES (default 200) presses each. Run from the build folder.
set -uo pipefail
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && [ -x ./neroka_press_latency_probe ] || {
  echo "11 press to pixel (needs xvfb-run, xdotool and the probe)|n/a|ms|-|-|0"
  exit 0
}
PRESSES=${PRESSES:-200}
build=$PWD
base=${BASE_BUILD:-}
[ -n "$base" ] && base=$(cd "$base" && pwd)

out=$(mktemp -d)
[ -n "${KEEP_LATENCIES:-}" ] && out=$KEEP_LATENCIES && mkdir -p "$out" || trap 'rm -rf "$out"' EXIT

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  build=$1 base=$2 out=$3 presses=$4
  probe="$build/neroka_press_latency_probe"
  # measure NAME WINDOW X Y W H [KEY_A KEY_B]: the latencies, one a line, into $out/NAME.
  measure() { timeout 300 "$probe" "$2" "${7:-Down}" "${8:-Up}" "$3" "$4" "$5" "$6" "$presses" >"$out/$1"; }
  window() { timeout 20 xdotool search --sync "$@" | head -1; }
  key() { xdotool windowfocus --sync "$1" key "$2"; }

  for mode in at-once paced; do
    "$build/neroka_bare_press_window" "$mode" & bare=$!
    wid=$(window --name "bare ${mode/-/ }")
    [ -n "$wid" ] && measure "bare-$mode" "$wid" 150 195 74 110
    kill "$bare"; wait "$bare" 2>/dev/null
  done

  # game NAME BUILD: the title, then pauses and resumes of a play.
  game() {
    local run wid pid
    run=$(mktemp -d); ln -s "$2/mirt" "$run/mirt"; mkdir "$run/sysdata"
    # No demo on the title, no pause when the focus moves, no name prompt.
    printf "attract=off\nautopause=off\nname=bench\n" >"$run/sysdata/options.txt"
    (cd "$run" && SDL_AUDIODRIVER=dummy exec "$2/neroka") >/dev/null 2>&1 & pid=$!
    wid=$(window --class neroka)
    if [ -n "$wid" ]; then
      sleep 1; key "$wid" z  # past the logo
      sleep 3
      measure "$1-title" "$wid" 150 195 74 110  # ends on Up: the first entry
      key "$wid" z; sleep 6  # a play, strips and bullets on the field
      measure "$1-play" "$wid" 50 110 40 200 v v
      # The cover darkens the panel; a resume lightens it again.
      awk "\$2 == \"darker\"" "$out/$1-play" >"$out/$1-pausing"
      awk "\$2 == \"lighter\"" "$out/$1-play" >"$out/$1-resuming"
    fi
    kill "$pid"; wait "$pid" 2>/dev/null; rm -rf "$run"
  }
  [ -n "$base" ] && game before "$base"
  game game "$build"
' latency "$build" "$base" "$out" "$PRESSES" 2>/dev/null

frame=16.6667
# stats FILE: "median p90 misses count" in ms.
stats() {
  [ -s "$1" ] || { echo "n/a n/a n/a 0"; return; }
  awk '$1 == "miss" { miss++; next } { v[++n] = $1 / 1000 }
    END {
      if (n == 0) { print "n/a n/a " miss + 0 " 0"; exit }
      for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      k = int(0.9 * n + 0.5); if (k < 1) k = 1
      printf "%.2f %.2f %d %d\n", v[int((n + 1) / 2)], v[k], miss + 0, n
    }' "$1"
}
calc() { awk "BEGIN { printf \"$1\", $2 }" 2>/dev/null || echo "n/a"; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { n = "^-?[0-9]+[.]?[0-9]*$"; exit !(a ~ n && b ~ n && a + 0 <= b + 0) }'; }

read -r once once90 _ _ <<<"$(stats "$out/bare-at-once")"
read -r paced paced90 _ _ <<<"$(stats "$out/bare-paced")"
echo "11 baseline: press to pixel, bare window at once|$once ($once90 p90)|ms|(baseline)|1.00|1"
echo "11 baseline: the bare window in a 60 fps loop|$paced ($paced90 p90)|ms|(baseline)|$(calc %.2f "($paced - $once) / $frame") fr > once|1"
for who in before game; do
  [ -s "$out/$who-title" ] || continue
  for where in title resuming pausing; do
    read -r med p90 miss n <<<"$(stats "$out/$who-$where")"
    case $where in
      title) label="the game's title (cursor)" ;;
      resuming) label="a play resumed (its own frame)" ;;
      pausing) label="a play paused (cover and menu)" ;;
    esac
    [ "$who" = before ] && label="$label, before"
    # Beyond the bare window in the same loop: what the game's own drawing
    # between its sample and its present adds. Beside the window that draws at
    # once, any loop sampling once a frame waits half a frame on average more.
    beyond=$(calc %.2f "($med - $paced) / $frame")
    echo "11 press to pixel, $label|$med ($p90 p90)|ms|<= loop + 0.4 fr|$beyond fr|$(le "$beyond" 0.4 && echo 1 || echo 0)"
    echo "11   the same beyond the bare window at once|$(calc %.2f "($med - $once) / $frame")|fr|-|-|1"
    # Presses fall evenly over the frame, so half a frame on average waits for
    # the next sample; the rest is the sample to the picture on screen.
    echo "11   sample to picture on screen (median - 1/2 frame)|$(calc %.2f "$med / $frame - 0.5")|fr|-|-|1"
    [ "$miss" = 0 ] || echo "11   presses that changed nothing, $where|$miss of $((n + miss))|-|0|-|0"
  done
done
