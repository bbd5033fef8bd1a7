#!/usr/bin/env bash
# Replays, as rows for ./bench.sh (name|figure|unit|goal|ratio|met 1/0): the
# size of each scripted play's replay, and `neroka-sim --verify` of a whole
# play, process included, as times real time beside `neroka-sim --play` of
# the same script. Run from the build folder; medians of 7 runs (min beside).
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Scripted plays: sitting still; every direction at both speeds with pauses;
# a restless one that changes its input every few frames.
printf '3600*\n' >"$work/still.txt"
printf '200*R\n100*RD1\n50*P\n30*\n50*P\n120*D\n90*L1\n60*LU\n200*U2\n1*P\n1*\n1*P\n300*RU1\n400*DL\n500*R\n300*1L\n' \
  >"$work/directions.txt"
for i in $(seq 1 450); do
  printf '%d*%s\n' $((3 + i % 11)) "$(echo U UR R RD D DL L LU 1U 2R 1D 2L | cut -d' ' -f$((1 + i % 12)))"
done >"$work/restless.txt"

# median_min_ms CMD...: the command run 7 times; "median min" in ms.
median_min_ms() {
  local t=()
  for _ in 1 2 3 4 5 6 7; do
    local a b
    a=$(date +%s%N)
    "$@" >/dev/null 2>&1
    b=$(date +%s%N)
    t+=($(((b - a) / 1000)))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f %.2f", v[4] / 1000, v[1] / 1000 }'
}

for s in still directions restless; do
  rm -rf "$work/sys"
  ./neroka-sim --play "$work/$s.txt" --record "$work/$s.nrp" --sysdata "$work/sys" >/dev/null
  bytes=$(stat -c %s "$work/$s.nrp")
  frames=$(./neroka-sim --verify "$work/$s.nrp" | sed -n 's/.*"frames": *\([0-9]*\).*/\1/p')
  echo "8 replay size, $s play ($frames frames)|$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1024 }')|KiB|<= 8|$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 8192 }')|$([ "$bytes" -le 8192 ] && echo 1 || echo 0)"
done

# Speed: the longest of them, the directions play.
frames=$(./neroka-sim --verify "$work/directions.nrp" | sed -n 's/.*"frames": *\([0-9]*\).*/\1/p')
read -r pmed pmin < <(median_min_ms ./neroka-sim --play "$work/directions.txt")
read -r vmed vmin < <(median_min_ms ./neroka-sim --verify "$work/directions.nrp")
x() { awk -v f="$frames" -v ms="$1" 'BEGIN { printf "%.0f", f / 60 / (ms / 1000) }'; }
echo "8 baseline: neroka-sim --play, same play|$(x "$pmed") ($pmed ms)|x|(baseline)|1.00|1"
speed=$(x "$vmed")
echo "8 neroka-sim --verify, $frames frames, x real|$speed ($vmed ms)|x|>= 1000|$(awk -v s="$speed" 'BEGIN { printf "%.2f", s / 1000 }')|$([ "$speed" -ge 1000 ] && echo 1 || echo 0)"
