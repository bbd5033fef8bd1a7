#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 30), starting from the seed files in
# tests/fuzz/corpus/<target>/ (which also hold every input that ever broke
# something). Fails on the first crash or sanitizer report; the input that did
# it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
# One target per tests/fuzz/fuzz_*.cpp, as tests/fuzz/CMakeLists.txt builds them.
TARGETS=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=${source##*/}
  TARGETS+=("${name%.cpp}")
done

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNEROKA_FUZZ=ON -DNEROKA_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target fuzz_targets

mkdir -p "$BUILD_DIR/artifacts"
status=0
for target in "${TARGETS[@]}"; do
  seeds=tests/fuzz/corpus/${target#fuzz_}
  work=$BUILD_DIR/corpus/${target#fuzz_}  # grows between runs; the seeds stay as committed
  mkdir -p "$work"
  log=$BUILD_DIR/$target.log
  # The decoders must stay within their size limits: a tight memory cap
  # turns any decode bomb that gets past them into a failure.
  case $target in
    fuzz_png | fuzz_wav) rss=512 ;;
    *) rss=2048 ;;
  esac
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 \
      -rss_limit_mb="$rss" -print_final_stats=1 -artifact_prefix="$BUILD_DIR/artifacts/$target-" \
      "$work" "$seeds" >"$log" 2>&1; then
    echo "$target: FAILED (see $log)"
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" | head -20 || true
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-?} executions in ${SECONDS_EACH}s, no crash, no sanitizer report"
done
exit $status
