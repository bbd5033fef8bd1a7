#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test;
# then the same game code and its headless and reliability tests under
# AddressSanitizer, LeakSanitizer and UBSan; then each fuzz target for
# FUZZ_SECONDS (default 30). Stops at the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")"

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "==== $name"
  "$@"
  echo "==== $name: passed in $((SECONDS - start)) s"
}

scripts/install-deps.sh
stage "build and tests" bash -c 'scripts/build.sh && cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j2'
stage "sanitizer build and tests" scripts/sanitize.sh
stage "fuzzing" scripts/fuzz.sh
