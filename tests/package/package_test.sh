#!/usr/bin/env bash
# The Debian package as a player would get it: CPack builds it from this
# build folder into a scratch folder, and then its control fields (name,
# version, computed library dependencies), its file list (game, settings
# tool, every data file, menu entry, icons at every size, metainfo, man page)
# and its menu entry and metainfo (through the desktop and AppStream
# validators) are checked. Nothing is installed on this machine.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$(realpath "$1")
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$scratch/out/neroka_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$scratch/out")"

field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb cannot read the control part"
[ "$(field Package)" = neroka ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), wanted $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
# Computed from the executables' libraries, not a hand-kept list.
for lib in libc6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done
grep -q '(>= ' <<<"$depends" || fail "Depends has no versions: $depends"

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||' >"$scratch/files"
want=(usr/bin/neroka usr/bin/neroka-settings
  usr/share/applications/io.github.neroka.Neroka.desktop
  usr/share/metainfo/io.github.neroka.Neroka.metainfo.xml
  usr/share/man/man6/neroka.6)
for f in skn.png dot.png pec0.png pec1.png mt.wav eb1.wav se1.wav se2.wav opn.mp3 bgm.mp3 kiroku.nrp; do
  want+=("usr/share/neroka/mirt/$f")
done
for s in 16 24 32 48 64 128 256; do want+=("usr/share/icons/hicolor/${s}x${s}/apps/neroka.png"); done
for f in "${want[@]}"; do grep -qx "$f" "$scratch/files" || fail "the package lacks $f"; done
# Nothing of the build or the tests rides along.
if grep -Eq 'neroka_tests|neroka-sim|assetgen|sysdata|\.a$' "$scratch/files"; then
  fail "the package carries build or test files: $(grep -E 'neroka_tests|neroka-sim|assetgen|sysdata|\.a$' "$scratch/files")"
fi

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr
desktop-file-validate "$root/share/applications/io.github.neroka.Neroka.desktop" ||
  fail "desktop-file-validate"
grep -qx 'Categories=Game;ArcadeGame;' "$root/share/applications/io.github.neroka.Neroka.desktop" ||
  fail "the menu entry is not in Game;ArcadeGame;"
appstreamcli validate --no-net "$root/share/metainfo/io.github.neroka.Neroka.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q "release version=\"$version\"" "$root/share/metainfo/io.github.neroka.Neroka.metainfo.xml" ||
  fail "the metainfo names no release $version"
grep -q "neroka $version" "$root/share/man/man6/neroka.6" || fail "the man page does not name $version"
for s in 16 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/share/icons/hicolor/${s}x${s}/apps/neroka.png")
  [ "$got" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $got"
done
# The packaged game runs and knows its version.
[ "$("$root/bin/neroka" --version)" = "neroka $version" ] || fail "neroka --version: $("$root/bin/neroka" --version)"
echo "package: neroka_${version}_amd64.deb ok ($(wc -l <"$scratch/files") entries; Depends: $depends)"
