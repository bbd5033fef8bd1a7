#!/usr/bin/env bash
# Runs the benchmarks and prints each figure beside its goal. Run ./test.sh
# first (it installs what is needed and builds into build/); BUILD_DIR
# chooses another build folder. Figures are medians of repeated runs (min
# beside them): the machine may be busy with other work. BASE_BUILD names
# another build of the game (bench/base_build.sh REVISION DIR makes one) that
# the frame's step figures (10) are set beside, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
cmake --build "$BUILD_DIR" -j2 --target neroka neroka_bench neroka_render_bench neroka_startup_probe \
  neroka_bare_sdl_probe neroka_plain_loop neroka_bare_press_window neroka_press_latency_probe neroka_board_load neroka_board_abuse neroka-sim neroka-solve neroka-board >/dev/null
# The game in the browser, when this build makes it (NEROKA_WEB).
if cmake --build "$BUILD_DIR" --target help | grep -q '^\.\.\. web$'; then
  cmake --build "$BUILD_DIR" -j2 --target web >/dev/null
fi
cd "$BUILD_DIR"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# csv BINARY FILTER: the benchmark's CSV rows (header first).
csv() { "./$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null | sed -n '/^name,/,$p'; }
# field CSV ROW_SUFFIX COLUMN: one column of the row whose name ends in ROW_SUFFIX.
field() {
  awk -F, -v row="$2" -v col="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); idx[$i] = i } next }
    { name = $1; gsub(/"/, "", name) }
    name ~ (row "$") { print $(idx[col]); exit }' <<<"$1"
}
rows=()
# row NAME FIGURE UNIT GOAL_TEXT RATIO MET(1/0)
row() { rows+=("$(printf '%-42s %14s %-6s %-16s %8s  %s' "$1" "$2" "$3" "$4" "$5" "$([ "$6" = 1 ] && echo met || echo MISSED)")"); }
calc() { awk "BEGIN { printf \"$1\", $2 }" 2>/dev/null || echo "n/a"; }
# le A B: A <= B as numbers; a figure that is missing is never met.
le() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = "^-?[0-9]+[.]?[0-9]*$"; exit !(a ~ n && b ~ n && a + 0 <= b + 0) }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "running the benchmarks (about five minutes)..."

out=$(csv neroka_bench 'BM_UpdatePoolsFullLoad')
med=$(field "$out" _median real_time); min=$(field "$out" _min real_time); pools=$med
row "1 updatePools, 1021 bullets + 300 sparkles" "$(calc %.2f "$med") ($(calc %.2f "$min"))" us "<= 20" "$(calc %.2f "$med / 20")" "$(le "$med" 20 && echo 1 || echo 0)"

out=$(csv neroka_bench 'BM_WholePlay')
med=$(field "$out" _median real_time); min=$(field "$out" _min real_time); frames=$(field "$out" _median frames)
speed=$(calc %.0f "$frames / 60 / ($med / 1000)")
row "2 whole play, $(calc %.0f "$frames") frames, x real time" "$speed ($(calc %.1f "$med") ms)" x ">= 2000" "$(calc %.2f "$speed / 2000")" "$(le 2000 "$speed" && echo 1 || echo 0)"

# 8: what recording the replay adds to a frame, beside the frame's logic.
perframe=$(calc %.3f "$med * 1000 / $frames")
out=$(csv neroka_bench 'BM_RecordFrame')
rmed=$(field "$out" _median real_time); rmin=$(field "$out" _min real_time)
row "8 baseline: a play's logic per frame" "$perframe" us "(baseline)" "1.00" 1
row "8 recording the replay, per frame" "$(calc %.3f "$rmed / 1000") ($(calc %.3f "$rmin / 1000"))" us "<= 1" "$(calc %.3f "$rmed / 1000")" "$(le "$rmed" 1000 && echo 1 || echo 0)"
# The play as one value: its size, and one copy beside one frame's logic.
out=$(csv neroka_bench 'BM_CopyPlay')
cmed=$(field "$out" _median real_time); cmin=$(field "$out" _min real_time); bytes=$(field "$out" _median bytes)
row "9 the Play value, bytes" "$(calc %.0f "$bytes")" B "-" "-" 1
row "9 one copy of a Play (x a frame's logic)" "$(calc %.2f "$cmed") ($(calc %.2f "$cmin"))" us "-" "$(calc %.2f "$cmed / $perframe")" 1
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <("$ROOT/bench/replay_bench.sh")
# 10: the frame's step beside another build, and beside the least work.
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <("$ROOT/bench/step_bench.sh")

out=$(csv neroka_render_bench 'BM_RenderFrameDensest|BM_PlainCopy')
copy=$(field "$out" "PlainCopy/repeats:5_median" real_time)
row "3 baseline: plain 640x480 copy, same renderer" "$(calc %.2f "$copy")" ms "(baseline)" "1.00" 1
for arg in 0 450; do
  med=$(field "$out" "Densest/$arg/repeats:5_median" real_time); min=$(field "$out" "Densest/$arg/repeats:5_min" real_time)
  bullets=$(field "$out" "Densest/$arg/repeats:5_median" bullets)
  label="densest frame of a play, $(calc %.0f "$bullets") bullets"
  [ "$arg" = 0 ] || label="densest frame topped up, $(calc %.0f "$bullets") bullets"
  [ "$arg" = 0 ] && densest=$med
  row "3 renderFrame, $label" "$(calc %.2f "$med") ($(calc %.2f "$min"))" ms "<= 4.17" "$(calc %.2f "$med / 4.1667")" "$(le "$med" 4.1667 && echo 1 || echo 0)"
  row "  the same, in plain copies (x baseline)" "$(calc %.1f "$med / $copy")" x "-" "-" 1
done

out=$(csv neroka_render_bench 'BM_StartUp')
# (google-benchmark orders the parts of these names differently between versions)
med=$(field "$out" "StartUp/0/.*_median" real_time)
min=$(field "$out" "StartUp/0/.*_min" real_time)
bare=$(field "$out" "StartUp/1/.*_median" real_time)
baremin=$(field "$out" "StartUp/1/.*_min" real_time)
row "4 baseline: bare SDL, same window, 1 frame" "$(calc %.0f "$bare") ($(calc %.0f "$baremin"))" ms "(baseline)" "1.00" 1
row "4 start-up to the first presented frame" "$(calc %.0f "$med") ($(calc %.0f "$min"))" ms "<= 1.5 x bare" "$(calc %.2f "$med / $bare")" "$(le "$(calc %.4f "$med / $bare")" 1.5 && echo 1 || echo 0)"
row "4 start-up, absolute" "$(calc %.0f "$med")" ms "<= 250" "$(calc %.2f "$med / 250")" "$(le "$med" 250 && echo 1 || echo 0)"

out=$(csv neroka_render_bench 'BM_Pacing')
per60=$(field "$out" "Pacing.*_median" ms_per_60); worst=$(field "$out" "Pacing.*_median" worst_slot_ms)
worstmax=$(field "$out" "Pacing.*_max" worst_slot_ms)
spin=$(field "$out" "Pacing.*_median" spin_ms_per_slot); slept=$(field "$out" "Pacing.*_median" sleep_ms_per_slot)
dev=$(calc %.3f "($per60 > 1000 ? $per60 - 1000 : 1000 - $per60)")
row "5 pacing: 60 frames take" "$(calc %.2f "$per60")" ms "1000 +- 1" "$(calc %.2f "$dev / 1")" "$(le "$dev" 1 && echo 1 || echo 0)"
row "5 pacing: worst slot miss in 600 frames" "$(calc %.2f "$worst") ($(calc %.2f "$worstmax") max)" ms "<= 1" "$(calc %.2f "$worst / 1")" "$(le "$worst" 1 && echo 1 || echo 0)"
row "5 pacing: spun per slot (of 16.67 ms)" "$(calc %.3f "$spin")" ms "(slept $(calc %.2f "$slept"))" "$(calc %.3f "$spin / 16.667")" 1

# 7: the processor share of the real game in a real (virtual) X window with
# SDL's software renderer, on the title and in the last, densest wave of a
# play, beside a plain SDL loop at 60 fps; quiet, then with every core busy
# (bench/cpu_share.sh starts the bounded load). The densest stretch is set
# beside what the frame's own work explains: renderFrame at the densest
# frame plus the logic at full load, 60 times a second.
explained=$(calc %.2f "($densest + $pools / 1000) * 60 / 10")
row "7 baseline: share the frame's work explains" "$explained" "%" "(baseline)" "1.00" 1
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <(unset SDL_VIDEODRIVER; EXPLAINED_PCT=$explained "$ROOT/bench/cpu_share.sh")

# 11: press to first changed pixel in a real (virtual) X window, beside a
# bare SDL window (BASE_BUILD's game measured in the same run as "before").
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <(unset SDL_VIDEODRIVER; "$ROOT/bench/press_latency.sh")

# 6: peak resident memory of the real game in a real (virtual) X window,
# through the logo and the title into a play.
peak=""
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  peak=$(unset SDL_VIDEODRIVER; xvfb-run -a bash -c '
    run=$(mktemp -d); ln -s "$PWD/mirt" "$run/mirt"; cd "$run"
    "$OLDPWD/neroka" & pid=$!
    wid=$(timeout 20 xdotool search --sync --class neroka | head -1)
    press() { xdotool windowfocus --sync "$wid" keydown --window "$wid" z; sleep 0.15; xdotool keyup --window "$wid" z; }
    sleep 1; press; sleep 2.5; press; sleep 12
    kb=$(awk "/VmHWM/ { print \$2 }" /proc/$pid/status)
    kill $pid; wait $pid 2>/dev/null; rm -rf "$run"
    echo "$kb"' 2>/dev/null || true)
fi
if [ -n "$peak" ]; then
  mib=$(calc %.1f "$peak / 1024")
  row "6 peak resident memory of the game (VmHWM)" "$mib" MiB "< 64" "$(calc %.2f "$mib / 64")" "$(le "$mib" 64 && echo 1 || echo 0)"
else
  row "6 peak resident memory of the game (VmHWM)" "n/a" MiB "< 64" "-" 0
fi
echo "6 no allocation in the frame loop: a test, tests/unit/allocation_test.cpp (ctest -R Allocations)"

# 9: the search for the best play (a minute; SOLVE_LONG=1 adds the ten-minute search).
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <("$ROOT/bench/solve_bench.sh")

# 7: neroka-board under a bounded load, on SQLite and on PostgreSQL.
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <("$ROOT/bench/board_load.sh")

# 10: the game in the browser (headless Chromium) and its logic in WebAssembly.
while IFS='|' read -r name figure unit goal ratio met; do
  row "$name" "$figure" "$unit" "$goal" "$ratio" "$met"
done < <("$ROOT/bench/web_bench.sh" "$PWD" "$ROOT")

echo
printf '%-42s %14s %-6s %-16s %8s  %s\n' figure "median (min)" unit goal ratio ""
printf '%s\n' "${rows[@]}"
