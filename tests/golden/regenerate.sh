#!/usr/bin/env bash
# Rewrites the golden plays from their scripts with the current build: every
# replay (NAME.nrp), the traces (NAME.csv) and expected.list. Run it only after
# a deliberate change to the rules: bump kRulesVersion (game/play_recorder.h)
# first, and say in the commit why the plays changed.
#
# usage: tests/golden/regenerate.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
sim=$build/neroka-sim
[ -x "$sim" ] || { echo "no $sim: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plays whose whole trace is kept as well as their replay.
traced="dirs turns"
# The boot play runs this many frames from start-up (it is back at the title
# well before).
boot_frames=6500
# ... and saves its play with this date, so that running this again writes the
# same bytes.
boot_utc=1797231212  # 2026-12-14T06:53:32Z, the date it was first saved with

cd "$here"
{
  echo "# Golden plays: replay, verdict, score, frames. Written by regenerate.sh."
  for script in *.txt; do
    name=${script%.txt}
    [ "$name" = boot ] && continue
    trace=()
    [[ " $traced " == *" $name "* ]] && trace=(--trace "$name.csv")
    "$sim" --play "$script" --record "$name.nrp" "${trace[@]}" >/dev/null
  done
  # From start-up, as a player starts a play from the title: its replay is the
  # one the game keeps beside the ranking.
  "$sim" --boot boot.txt --frames $boot_frames --sysdata "$work/sysdata" --utc "$boot_utc" \
    --trace boot.csv >/dev/null
  cp "$work/sysdata/replays/last.nrp" boot.nrp
  for replay in *.nrp; do
    out=$("$sim" --verify "$replay" || true)
    verdict=$(sed -n 's/.*"verdict":"\([a-z]*\)".*/\1/p' <<<"$out")
    score=$(sed -n 's/.*"score":\([0-9]*\).*/\1/p' <<<"$out")
    frames=$(sed -n 's/.*"frames":\([0-9]*\).*/\1/p' <<<"$out")
    echo "$replay $verdict $score $frames"
  done
} >"$work/expected.list"
mv "$work/expected.list" expected.list
cat expected.list
