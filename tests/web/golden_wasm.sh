#!/usr/bin/env bash
# The rules as the page runs them: neroka-sim built for WebAssembly by the
# web build (BUILD/wasm) and run by Node, Chromium's engine, re-runs every
# golden play to its verdict, score and length, and the record play to the
# score native neroka-sim finds.
# usage: golden_wasm.sh SOURCE BUILD
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
src=$1
build=$2
wasm=$build/wasm/neroka-sim.js
[ -f "$wasm" ] || fail "no $wasm (scripts/web-build.sh)"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

verify() { node "$wasm" --verify "$1" || true; }
checked=0
while read -r file verdict score frames; do
  case $file in '' | '#'*) continue ;; esac
  got=$(verify "$src/tests/golden/$file")
  want="{\"verdict\":\"$verdict\",\"score\":$score,\"recordedScore\":$score,\"frames\":$frames}"
  [ "$got" = "$want" ] || fail "$file in WebAssembly: $got, not $want"
  checked=$((checked + 1))
done <"$src/tests/golden/expected.list"
[ "$checked" -ge 5 ] || fail "only $checked golden plays listed"

native=$("$build/neroka-sim" --verify "$src/data/kiroku.nrp")
got=$(verify "$src/data/kiroku.nrp")
grep -q '"verdict":"ok"' <<<"$native" || fail "the record does not verify natively: $native"
[ "$got" = "$native" ] || fail "the record in WebAssembly: $got, natively $native"
echo "$checked golden plays and the record re-run alike in WebAssembly"
