#!/usr/bin/env bash
# Every installed program's man page against the program itself: each
# option its --help lists is in the page, and --version names the project's
# version, so the two cannot drift apart.
# Usage: man_pages_test.sh BUILD_DIR VERSION
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"

build=$(realpath "$1")
version=$2
scratch_dir
export HOME=$scratch XDG_DATA_HOME=$scratch/share XDG_CONFIG_HOME=$scratch/config

# program | its man page (configured by CMake into BUILD_DIR/dist)
pages=("neroka|neroka.6" "neroka-settings|neroka-settings.6" "neroka-sim|neroka-sim.6")
[ -x "$build/neroka-board" ] && pages+=("neroka-board|neroka-board.8")
checked=0
for p in "${pages[@]}"; do
  IFS='|' read -r program page <<<"$p"
  exe=$build/$program
  src=$build/dist/$page
  [ -f "$src" ] || fail "no $src"
  out=$(cd "$scratch" && "$exe" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version: '$out', wanted '$program $version'"
  help=$(cd "$scratch" && "$exe" --help) || fail "$program --help failed"
  # The page's text with roff's escaped hyphens as plain ones.
  text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$src")
  options=$(grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' <<<"$help" | sort -u)
  [ -n "$options" ] || fail "$program --help lists no option"
  for option in $options; do
    grep -qE -- "(^|[^a-z0-9-])${option}([^a-z0-9-]|\$)" <<<"$text" ||
      fail "$page lacks $option, which $program --help lists"
    checked=$((checked + 1))
  done
  grep -qF "neroka $version" "$src" || fail "$page does not name version $version"
done
echo "man pages: $checked options of ${#pages[@]} programs, each in its page"
