#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): every target, or only
# those named in $TARGETS. Extra arguments go to cmake.
# The project's own builds treat warnings as errors (a packager's need not).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DNEROKA_WERROR=ON "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" "${targets[@]}"
