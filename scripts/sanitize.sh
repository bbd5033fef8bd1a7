#!/usr/bin/env bash
# Builds the game, its headless tests and the reliability tests with
# AddressSanitizer, LeakSanitizer and UBSan into build-asan/ and runs them
# (the SDL and real-window tests stay out: see tests/CMakeLists.txt). Any
# sanitizer report fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
NORMAL_DIR=${BUILD_DIR:-build}
[[ $NORMAL_DIR == /* ]] || NORMAL_DIR=$ROOT/$NORMAL_DIR
NORMAL_SIM=$NORMAL_DIR/neroka-sim
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEROKA_SANITIZE=ON -DNEROKA_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
cd "$BUILD_DIR"
ctest --output-on-failure -j"${JOBS:-$(nproc)}"
# The two builds re-run each other's replays: a sanitizer build must never
# play differently from the normal one.
if [ -x "$NORMAL_SIM" ]; then
  "$ROOT/tests/tools/cross_build_replays.sh" "$NORMAL_SIM" ./neroka-sim
else
  echo "no normal build at $NORMAL_SIM: replays not cross-verified"
fi
