#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test;
# then the same game code and its headless and reliability tests under
# AddressSanitizer, LeakSanitizer and UBSan; then each fuzz target for
# FUZZ_SECONDS (default 30). Stops at the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "==== $name"
  "$@" 2>&1 | tee -a "$log"
  echo "==== $name: passed in $((SECONDS - start)) s"
}

scripts/install-deps.sh
stage "build and tests" bash -c 'scripts/build.sh && cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j2'
stage "sanitizer build and tests" scripts/sanitize.sh
stage "fuzzing" scripts/fuzz.sh

# One closing line for all stages: CTest's counts, and each fuzz target as one test.
ctests=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
fuzzed=$(grep -c 'no crash, no sanitizer report' "$log" || true)
echo "tests: $((ctests + fuzzed)) passed, 0 failed"
