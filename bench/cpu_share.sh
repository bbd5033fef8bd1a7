#!/usr/bin/env bash
# The game's share of a core, as rows for ./bench.sh
# (name|figure|unit|goal|ratio|met 1/0): on the title and in the densest
# stretch of a play (its last wave), beside a plain SDL loop at 60 frames a
# second (neroka_plain_loop), each in a real (virtual) X window with SDL's
# software renderer, measured by the process's own CPU time over a stretch of
# wall time. Once on a quiet machine and once with every core busy: the
# bench starts one spinning process per core, each ended by `timeout` after
# at most LOAD_SECONDS (default 150), and stops them when done.
# QUIET_ONLY=1 leaves the busy pass out. EXPLAINED_PCT (from ./bench.sh): the share the densest frame's own work
# explains, for the densest stretch's goal. Run from the build folder.
set -uo pipefail
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || {
  echo "7 CPU share (needs xvfb-run and xdotool)|n/a|%|-|-|0"
  exit 0
}
LOAD_SECONDS=${LOAD_SECONDS:-150}
cores=$(nproc)
build=$PWD

# One Xvfb for one pass; prints "plain title_median title_max dense".
pass() {
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    build=$1
    ticks() { awk "{ print \$14 + \$15 }" "/proc/$1/stat"; }
    now() { date +%s.%N; }
    # share PID SECONDS: the percent of one core PID uses over the next SECONDS.
    share() {
      local t0 s0 t1 s1
      t0=$(ticks "$1"); s0=$(now); sleep "$2"; t1=$(ticks "$1"); s1=$(now)
      awk -v t="$((t1 - t0))" -v a="$s0" -v b="$s1" -v hz="$(getconf CLK_TCK)" \
        "BEGIN { printf \"%.2f\", 100 * t / hz / (b - a) }"
    }
    median() { printf "%s\n" "$@" | sort -n | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
    biggest() { printf "%s\n" "$@" | sort -n | tail -1; }
    press() {
      xdotool windowfocus --sync "$1" keydown --window "$1" z
      sleep 0.15
      xdotool keyup --window "$1" z
    }

    "$build/neroka_plain_loop" >/dev/null 2>&1 & plain=$!
    timeout 20 xdotool search --sync --name "plain 60 fps loop" >/dev/null
    sleep 1
    p=(); for _ in 1 2 3; do p+=("$(share "$plain" 5)"); done
    kill "$plain"; wait "$plain" 2>/dev/null

    run=$(mktemp -d); ln -s "$build/mirt" "$run/mirt"; mkdir "$run/sysdata"
    printf "attract=off\n" >"$run/sysdata/options.txt"  # no demo while the title is measured
    (cd "$run" && exec "$build/neroka") >/dev/null 2>&1 & game=$!
    wid=$(timeout 20 xdotool search --sync --class neroka | head -1)
    sleep 1; press "$wid"; sleep 5  # past the logo, the title up
    t=(); for _ in 1 2 3; do t+=("$(share "$game" 5)"); done
    press "$wid"; sleep 48  # a play, to its last wave
    dense=$(share "$game" 11)
    kill "$game"; wait "$game" 2>/dev/null; rm -rf "$run"
    echo "$(median "${p[@]}") $(median "${t[@]}") $(biggest "${t[@]}") $dense"
  ' pass "$build" 2>/dev/null
}

# Every core busy: one spinning process per core, each bounded by timeout.
load=()
start_load() {
  for _ in $(seq "$cores"); do
    timeout "$LOAD_SECONDS" sh -c 'while :; do :; done' &
    load+=($!)
  done
}
stop_load() {
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${load[@]}"; do wait "$pid" 2>/dev/null; done
  load=()
}
trap stop_load EXIT

le() { awk -v a="$1" -v b="$2" 'BEGIN { n = "^-?[0-9]+[.]?[0-9]*$"; exit !(a ~ n && b ~ n && a + 0 <= b + 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

rows() {
  local what=$1 plain=$2 title=$3 titlemax=$4 dense=$5
  echo "7 baseline: plain SDL loop at 60 fps, $what|$plain|%|(baseline)|1.00|1"
  echo "7 CPU share on the title, $what|$title ($titlemax max)|%|<= 10|$(ratio "$title" 10)|$(le "$title" 10 && le "$titlemax" 10 && echo 1 || echo 0)"
  if [ -n "${EXPLAINED_PCT:-}" ]; then
    echo "7 CPU share, densest stretch, $what|$dense|%|<= 2 x $EXPLAINED_PCT|$(ratio "$dense" "$EXPLAINED_PCT")|$(le "$(ratio "$dense" "$EXPLAINED_PCT")" 2 && echo 1 || echo 0)"
  else
    echo "7 CPU share, densest stretch, $what|$dense|%|-|$(ratio "$dense" "$plain") x plain|1"
  fi
}

read -r plain title titlemax dense <<<"$(pass)"
rows "quiet" "${plain:-n/a}" "${title:-n/a}" "${titlemax:-n/a}" "${dense:-n/a}"
[ "${QUIET_ONLY:-0}" = 1 ] && exit 0
start_load
read -r plain title titlemax dense <<<"$(pass)"
stop_load
rows "every core busy ($cores spinners)" "${plain:-n/a}" "${title:-n/a}" "${titlemax:-n/a}" "${dense:-n/a}"
