#!/usr/bin/env bash
# The search for the best play, as rows for ./bench.sh (name|figure|unit|goal|
# ratio|met 1/0): neroka-sim --play's frames a second beside the search's
# frames searched a second per core in the same run, the bound, the shipped
# record, the best score found in 60 s (and in 600 s with SOLVE_LONG=1) on
# SOLVE_THREADS threads (2 unless set) and its gap to the bound. Run from the
# build folder.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=${SOLVE_THREADS:-2}

# Baseline: one whole play of neroka-sim --play, frames a second (median of 5).
printf '3600*R\n1000*L1\n' >"$work/play.txt"
frames=$(./neroka-sim --play "$work/play.txt" | sed -n 's/.*"frames":\([0-9]*\).*/\1/p')
t=()
for _ in 1 2 3 4 5; do
  a=$(date +%s%N); ./neroka-sim --play "$work/play.txt" >/dev/null; b=$(date +%s%N)
  t+=($(((b - a) / 1000)))
done
us=$(printf '%s\n' "${t[@]}" | sort -n | sed -n 3p)
playfps=$(awk -v f="$frames" -v us="$us" 'BEGIN { printf "%.0f", f / (us / 1e6) }')
echo "9 baseline: neroka-sim --play, frames/s|$playfps|fr/s|(baseline)|1.00|1"

bound=$(./neroka-solve --bound | sed -n 's/.*"bound":\([0-9]*\).*/\1/p')
echo "9 bound: no play scores more|$bound|pts|<= 725|$(awk -v b="$bound" 'BEGIN { printf "%.2f", b / 725 }')|$([ "$bound" -le 725 ] && echo 1 || echo 0)"
record=$(./neroka-sim --verify mirt/kiroku.nrp | sed -n 's/.*"verdict":"ok","score":\([0-9]*\).*/\1/p')
echo "9 the shipped record (verified)|${record:-n/a}|pts|>= 700|$(awk -v a="${record:-0}" 'BEGIN { printf "%.2f", a / 700 }')|$([ "${record:-0}" -ge 700 ] && echo 1 || echo 0)"

# solve SECONDS: the JSON summary of a search of that budget on every core.
solve() { ./neroka-solve --seconds "$1" --threads "$threads" --out "$work/best.nrp" 2>/dev/null; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" <<<"$2"; }
s60=$(solve 60)
score=$(field score "$s60"); searched=$(field framesSearched "$s60"); secs=$(field seconds "$s60")
used=$(field threads "$s60")  # the threads that did the work
percore=$(awk -v n="$searched" -v s="$secs" -v t="$used" 'BEGIN { printf "%.0f", n / s / t }')
echo "9 search: frames searched/s per core|$percore|fr/s|(vs baseline)|$(awk -v a="$percore" -v b="$playfps" 'BEGIN { printf "%.2f", a / b }')|1"
verdict=$(./neroka-sim --verify "$work/best.nrp" | sed -n 's/.*"score":\([0-9]*\).*/\1/p')
echo "9 best play found in 60 s, $threads threads (verified $verdict)|$score|pts|(bound $bound)|$(awk -v a="$score" -v b="$bound" 'BEGIN { printf "%.2f", a / b }')|$([ "$verdict" = "$score" ] && echo 1 || echo 0)"
echo "9 gap to the bound after 60 s|$((bound - score))|pts|-|-|1"
if [ "${SOLVE_LONG:-0}" = 1 ]; then
  s600=$(solve 600)
  score=$(field score "$s600")
  verdict=$(./neroka-sim --verify "$work/best.nrp" | sed -n 's/.*"score":\([0-9]*\).*/\1/p')
  echo "9 best play found in 600 s, $threads threads (verified $verdict)|$score|pts|>= 690|$(awk -v a="$score" 'BEGIN { printf "%.2f", a / 690 }')|$([ "$verdict" = "$score" ] && [ "$score" -ge 690 ] && echo 1 || echo 0)"
  echo "9 gap to the bound after 600 s|$((bound - score))|pts|-|-|1"
fi
