#!/usr/bin/env bash
# Replays made by one build re-run to an ok verdict on another, and the same
# script gives the same bytes on both: a different build (the sanitizers
# change the code's shape) never changes a play.
#
# usage: cross_build_replays.sh SIM_A SIM_B   (two neroka-sim binaries)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
a=$(realpath "$1")
b=$(realpath "$2")
scratch_dir
cd "$scratch"

# Pauses, every direction, both speeds; and a play started from the title.
printf '200*R\n100*RD1\n1*P\n40*\n1*P\n120*D\n90*L1\n60*LU\n200*U2\n300*RU1\n400*DL\n500*R\n300*1L\n' >dirs.txt
printf '30*U\n30*R\n30*D\n30*L\n30*UR\n30*DR\n30*DL\n30*UL\n30*1U\n30*1R\n30*1D\n30*1L\n2*P\n50*\n2*P\n3000*UR2\n' >turns.txt
printf '25*\n1\n150*\n400*1\n1*P\n30*\n1*P\n2000*DR\n3000*UL1\n' >boot.txt

verify() {  # SIM FILE WHAT
  local out
  out=$("$1" --verify "$2") || fail "$3: verify exited $?: $out"
  [[ $out == '{"verdict":"ok"'* ]] || fail "$3: $out"
}

for s in dirs turns; do
  "$a" --play $s.txt --record $s.a.nrp >/dev/null
  "$b" --play $s.txt --record $s.b.nrp >/dev/null
  cmp -s $s.a.nrp $s.b.nrp || fail "$s: the two builds recorded different replays"
  verify "$b" $s.a.nrp "$s recorded by A, verified by B"
  verify "$a" $s.b.nrp "$s recorded by B, verified by A"
done
for side in a b; do
  sim=$a other=$b
  [ $side = b ] && sim=$b other=$a
  "$sim" --boot boot.txt --frames 6500 --sysdata sd.$side >/dev/null
  verify "$other" sd.$side/replays/last.nrp "a play from the title recorded by $side"
done
echo "replays cross-verified between $1 and $2"
