#!/usr/bin/env bash
# The game in the browser, as rows for ./bench.sh (name|figure|unit|goal|
# ratio|met 1/0): the page in headless Chromium (web_bench.py: bytes before
# the first frame, the time to it, frames a second and the worst slot's
# lateness over 10 s of a play), and a play's logic in WebAssembly beside
# native: neroka-sim --verify of two golden replays, built both ways, the
# wasm one run by Node (Chromium's own engine, V8). The difference of the two
# replays' times over the difference of their frames is a frame's logic,
# with each program's start-up cancelled out. Medians of 7 runs (min beside).
# usage: web_bench.sh BUILD SOURCE
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
golden=$source/tests/golden

/usr/bin/python3 "$source/bench/web_bench.py" "$build" "$source"

# median_min_us CMD...: the command run 7 times; "median min" in microseconds.
median_min_us() {
  local t=()
  for _ in 1 2 3 4 5 6 7; do
    local a b
    a=$(date +%s%N)
    "$@" >/dev/null 2>&1
    b=$(date +%s%N)
    t+=($(((b - a) / 1000)))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d", v[4], v[1] }'
}
frames() { awk -v f="$1" '$1 == f { print $4 }' "$golden/expected.list"; }

wasm=$build/wasm/neroka-sim.js
if [ ! -f "$wasm" ] || ! command -v node >/dev/null; then
  echo "10 web: a play's logic, wasm / native|n/a|x|-|-|0"
  exit 0
fi
long=$(frames long.nrp) idle=$(frames idle.nrp)
read -r nl nlmin <<<"$(median_min_us "$build/neroka-sim" --verify "$golden/long.nrp")"
read -r ni _ <<<"$(median_min_us "$build/neroka-sim" --verify "$golden/idle.nrp")"
read -r wl wlmin <<<"$(median_min_us node "$wasm" --verify "$golden/long.nrp")"
read -r wi _ <<<"$(median_min_us node "$wasm" --verify "$golden/idle.nrp")"
awk -v nl="$nl" -v ni="$ni" -v wl="$wl" -v wi="$wi" -v nlmin="$nlmin" -v wlmin="$wlmin" \
  -v f=$((long - idle)) -v all="$long" 'BEGIN {
  native = (nl - ni) / f; web = (wl - wi) / f
  printf "10 web: a frame of logic, native|%.2f|us|(baseline)|1.00|1\n", native
  printf "10 web: a frame of logic, wasm (Node)|%.2f|us|<= 3 x native|%.2f|%d\n", web, web / native / 3, web <= 3 * native
  printf "   a whole %d-frame play, wasm / native|%.2f (%.2f)|x|-|-|1\n", all, wl / nl, wlmin / nlmin
}'
