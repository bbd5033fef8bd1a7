#!/usr/bin/env bash
# The whole test suite: installs what is missing (unless NEROKA_SKIP_DEPS=1),
# checks the C/C++ sources are formatted, builds, runs every test; then the
# same game code and its headless and reliability tests under
# AddressSanitizer, LeakSanitizer and UBSan; then the rules core built for
# six kinds of machine, each replaying every golden play and the record
# exactly as here (scripts/portable-check.sh); then each fuzz target for
# FUZZ_SECONDS (default 30). JOBS (default: the number of cores) bounds the
# compile and test jobs of every stage. Stops at the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")"
export JOBS=${JOBS:-$(nproc)}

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

# Every C/C++ source the repository holds, as .clang-format says.
format_check() {
  local files
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
  else
    files=$(find . -path ./build\* -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print)
  fi
  echo "$files" | xargs clang-format --dry-run --Werror || return 1
  echo "$(echo "$files" | wc -l) files formatted"
}

[ "${NEROKA_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh all portable
stage "format" format_check
stage "build and tests" bash -c 'scripts/build.sh && cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$JOBS"'
stage "sanitizer build and tests" scripts/sanitize.sh
stage "portable check" scripts/portable-check.sh
stage "fuzzing" scripts/fuzz.sh

# One closing line for all stages: CTest's counts, each target of the
# portable check and each fuzz target as one test.
ctests=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
ported=$(grep -cE '^[a-z0-9-]+ +[0-9.-]+ +[0-9]+/[0-9]+ +[0-9]+/[0-9]+ +[0-9]+/[0-9]+ +agree ' "$log" || true)
fuzzed=$(grep -c 'no crash, no sanitizer report' "$log" || true)
echo "tests: $((ctests + ported + fuzzed)) passed, 0 failed"
