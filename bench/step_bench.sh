#!/usr/bin/env bash
# The frame's step, as rows for ./bench.sh (name|figure|unit|goal|ratio|met
# 1/0), set beside another build of the game measured in the same run
# (BASE_BUILD: its build folder, e.g. from bench/base_build.sh cc7950a DIR):
#   - neroka-sim --verify tests/golden/long.nrp, its CPU time (user + system,
#     process included), median of 15 runs;
#   - a whole play in process (BM_WholePlay: the frame loop, no pacing);
#   - the board's verifies a second per core: a verify worker
#     (neroka-board --verify-worker) fed 200 whole plays on its pipe, by its
#     own CPU time, and the load test's figure beside it;
#   - updatePools and one frame's step at full load beside the least work
#     the same objects need (this build only).
# Run from the build folder.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
base=${BASE_BUILD:-}
long="$here/../tests/golden/long.nrp"

# cpu_ms BUILD: the median CPU time of 15 verifies of the long play, in ms.
cpu_ms() {
  local t=() TIMEFORMAT='%3U %3S'
  for _ in $(seq 15); do
    t+=("$({ time "$1/neroka-sim" --verify "$long" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.0f", ($1 + $2) * 1000 }')")
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", v[8] }'
}
# bench_fig BUILD NAME: the median real time of one neroka_bench benchmark.
bench_fig() {
  "$1/neroka_bench" --benchmark_filter="^$2/" --benchmark_format=csv 2>/dev/null |
    awk -F, '{ name = $1; gsub(/"/, "", name) } name ~ /_median$/ { print $3; exit }'
}
per_core() {
  "$1/neroka_board_load" 2>/dev/null | awk '$1 == "verified_per_s_per_worker" { print $2 }'
}
# The worker's input: each file as its length (4 bytes, little-endian) and
# its bytes, the five whole plays of the golden set and the record, 40 times.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq 40); do
  for f in "$here"/../tests/golden/{boot,dirs,idle,turns}.nrp "$here/../data/kiroku.nrp"; do
    n=$(stat -c %s "$f")
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
    cat "$f"
  done
done >"$work/plays.bin"
# worker_rate BUILD: verifies per CPU second of one worker, median of 5.
worker_rate() {
  local t=() TIMEFORMAT='%3U %3S'
  for _ in 1 2 3 4 5; do
    t+=("$({ time "$1/neroka-board" --verify-worker <"$work/plays.bin" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.1f", 200 / ($1 + $2) }')")
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[3] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && b != "" && a + 0 <= b + 0) }'; }

mine=$(cpu_ms .)
if [ -n "$base" ]; then
  was=$(cpu_ms "$base")
  r=$(ratio "$mine" "$was")
  echo "10 verify long.nrp, CPU (base $was ms)|$mine|ms|<= 0.40 x base|$r|$(le "$r" 0.40 && echo 1 || echo 0)"
else
  echo "10 verify long.nrp, CPU (no BASE_BUILD)|$mine|ms|<= 0.40 x base|-|0"
fi

play=$(bench_fig . BM_WholePlay)
if [ -n "$base" ]; then
  wasplay=$(bench_fig "$base" BM_WholePlay)
  echo "10 whole play in process (base $wasplay ms)|$play|ms|(x base)|$(ratio "$play" "$wasplay")|1"
fi

pools=$(bench_fig . BM_UpdatePoolsFullLoad)
step=$(bench_fig . BM_StepFrameFullLoad)
least=$(bench_fig . BM_LeastWorkFullLoad)
echo "10 baseline: least work of the full load|$least|us|(baseline)|1.00|1"
echo "10 updatePools at full load (x least)|$pools|us|-|$(ratio "$pools" "$least")|1"
echo "10 a frame's step at full load (x least)|$step|us|-|$(ratio "$step" "$least")|1"
if [ -n "$base" ]; then
  waspools=$(bench_fig "$base" BM_UpdatePoolsFullLoad)
  echo "10 base's updatePools at full load (x least)|$waspools|us|-|$(ratio "$waspools" "$least")|1"
fi

rate=$(worker_rate .)
if [ -n "$base" ]; then
  wasrate=$(worker_rate "$base")
  echo "10 board worker: verifies per CPU s (base $wasrate)|$rate|/s|(x base)|$(ratio "$rate" "$wasrate")|1"
else
  echo "10 board worker: verifies per CPU s|$rate|/s|-|-|1"
fi
if [ "${BOARD_BENCH:-1}" = 1 ] && [ -n "$base" ]; then
  per=$(per_core .)
  wasper=$(per_core "$base")
  echo "10 board load test: verified/s per worker (base $wasper)|$per|/s|(x base)|$(ratio "$per" "$wasper")|1"
fi
