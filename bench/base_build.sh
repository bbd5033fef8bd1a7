#!/usr/bin/env bash
# Builds another revision of the game beside this one, for ./bench.sh to set
# its figures against (BASE_BUILD=DIR/build-base ./bench.sh):
#   bench/base_build.sh REVISION DIR
# The revision's files are taken from git into DIR (no worktree, no checkout)
# and built into DIR/build-base with the project's own flags.
set -euo pipefail
rev=${1:?usage: bench/base_build.sh REVISION DIR}
dir=${2:?usage: bench/base_build.sh REVISION DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dir"
git -C "$root" archive "$rev" | tar -x -C "$dir"
cd "$dir"
cmake -S . -B build-base -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEROKA_WERROR=ON >/dev/null
cmake --build build-base -j"${JOBS:-4}" --target neroka-sim neroka_bench neroka_board_load neroka-board mirt
echo "$dir/build-base"
