#!/usr/bin/env bash
# The two Debian packages as a packager builds them and a player or an
# operator gets them: dpkg-buildpackage builds neroka and neroka-board from a
# copy of the source (debian/), and then their control fields, file lists,
# documentation, man pages, menu entry, MIME type, metainfo and systemd unit
# are checked, the programs are run from the unpacked packages (the
# autopkgtest's round trip among them), and lintian must find no error and
# no warning. A second build, without ccache and with the unit tests, must
# give the same bytes. Nothing is installed on this machine.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"

src=$(realpath "$1")
build=$(realpath "$2")
version=$3
# A fixed folder (not a fresh temporary one) so that ccache, which keys on
# the compile flags and so on the path in -ffile-prefix-map, serves reruns.
work=$build/package-build
rm -rf "$work"
mkdir -p "$work"
test_dirs+=("$work")
scratch_dir
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share
mkdir -p "$HOME"

# ---- build -------------------------------------------------------------------
# The source as committed plus what is new and not ignored: no build folder.
mkdir -p "$work/src"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$work/src"
else
  tar -C "$src" --exclude='./build*' -cf - . | tar -xf - -C "$work/src"
fi
# The Debian version is the project's with a Debian revision (3.0 (quilt)).
debversion=$(cd "$work/src" && dpkg-parsechangelog -S Version)
[ "${debversion%-*}" = "$version" ] && [ "${debversion##*-}" != "$debversion" ] ||
  fail "debian/changelog is at $debversion, wanted $version-N (the project at $version)"
[ "$(cat "$work/src/debian/source/format")" = "3.0 (quilt)" ] || fail "debian/source/format: $(cat "$work/src/debian/source/format")"
# build LOG OPTIONS ENV...: one package build of the copied source.
build() {
  local log=$1 options=$2
  shift 2
  if ! (cd "$work/src" && env CCACHE_DIR="$build/package-ccache" "$@" \
    DEB_BUILD_OPTIONS="$options parallel=${JOBS:-2}" dpkg-buildpackage -b --no-sign >"$log" 2>&1); then
    tail -40 "$log" >&2
    fail "dpkg-buildpackage failed ($options)"
  fi
}
build "$scratch/build.log" nocheck
# The build itself played the shipped record back (debian/rules), nocheck or not.
grep -q '^{"verdict":"ok","score":' "$scratch/build.log" ||
  fail "the package build did not play data/kiroku.nrp back to its score"
game=$work/neroka_${debversion}_amd64.deb
board=$work/neroka-board_${debversion}_amd64.deb
for deb in "$game" "$board"; do [ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work")"; done

# ---- control fields ------------------------------------------------------------
# package | section
for c in "$game|games" "$board|net"; do
  IFS='|' read -r deb section <<<"$c"
  name=$(basename "$deb" | cut -d_ -f1)
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = "$name" ] || fail "$name: Package: $(field Package)"
  [ "$(field Version)" = "$debversion" ] || fail "$name: Version $(field Version), wanted $debversion"
  [ "$(field Homepage)" = https://github.com/neroka/neroka ] || fail "$name: Homepage: $(field Homepage)"
  [ "$(field Architecture)" = amd64 ] || fail "$name: Architecture: $(field Architecture)"
  [ "$(field Section)" = "$section" ] || fail "$name: Section: $(field Section), wanted $section"
  maintainer=$(field Maintainer)
  grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' <<<"$maintainer" || fail "$name: Maintainer: $maintainer"
  grep -q localhost <<<"$maintainer" && fail "$name: Maintainer on localhost: $maintainer"
  # Computed from the executables' libraries, with versions, not a hand-kept list.
  grep -q 'libc6 (>= ' <<<"$(field Depends)" || fail "$name: Depends: $(field Depends)"
done
depends=$(dpkg-deb -f "$game" Depends)
for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libpng16-16 libstdc++6; do
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$lib" || fail "neroka: Depends lacks $lib: $depends"
done
# The game runs without the server's libraries, and the server without SDL.
grep -Eq 'pqxx|sqlite|httplib|microhttpd' <<<"$depends" && fail "neroka depends on the board's libraries: $depends"
grep -q sdl <<<"$(dpkg-deb -f "$board" Depends)" && fail "neroka-board depends on SDL"
grep -q fonts-ipafont-mincho <<<"$(dpkg-deb -f "$game" Recommends)" || fail "neroka does not recommend its font"

# ---- file lists ----------------------------------------------------------------
list() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||'; }
list "$game" >"$scratch/game.files"
list "$board" >"$scratch/board.files"
want=(usr/games/neroka usr/games/neroka-settings usr/games/neroka-sim
  usr/share/applications/io.github.neroka.Neroka.desktop
  usr/share/metainfo/io.github.neroka.Neroka.metainfo.xml
  usr/share/mime/packages/neroka-replay.xml
  usr/share/man/man6/neroka.6.gz usr/share/man/man6/neroka-settings.6.gz
  usr/share/man/man6/neroka-sim.6.gz
  usr/share/doc/neroka/copyright usr/share/doc/neroka/changelog.Debian.gz)
for f in skn.png dot.png pec0.png pec1.png mt.wav eb1.wav se1.wav se2.wav opn.mp3 bgm.mp3 kiroku.nrp; do
  want+=("usr/share/neroka/mirt/$f")
done
for s in 16 24 32 48 64 128 256; do
  want+=("usr/share/icons/hicolor/${s}x${s}/apps/neroka.png"
    "usr/share/icons/hicolor/${s}x${s}/mimetypes/application-x-neroka-replay.png")
done
for f in "${want[@]}"; do grep -qx "$f" "$scratch/game.files" || fail "neroka lacks $f"; done
for f in usr/sbin/neroka-board etc/neroka-board/board.conf lib/systemd/system/neroka-board.service \
  usr/share/man/man8/neroka-board.8.gz usr/share/doc/neroka-board/copyright \
  usr/share/doc/neroka-board/changelog.Debian.gz usr/share/doc/neroka-board/README.Debian \
  usr/share/doc/neroka-board/NEWS.Debian.gz usr/share/neroka-board/kiroku.nrp; do
  grep -qx "$f" "$scratch/board.files" || fail "neroka-board lacks $f"
done
# A daemon: in sbin with a page in section 8, and nothing left of the old layout.
grep -Eq '^(usr/bin/|etc/default/|usr/share/man/man1/)' "$scratch/board.files" &&
  fail "neroka-board keeps the old layout: $(grep -E '^(usr/bin/|etc/default/|usr/share/man/man1/)' "$scratch/board.files")"
# The game for the browser: the page and every file it names.
web=usr/share/neroka-board/web
for f in game.html files.json font-licence.txt; do
  grep -qx "$web/$f" "$scratch/board.files" || fail "neroka-board lacks $web/$f"
done
dpkg-deb --fsys-tarfile "$board" | tar -xOf - "./$web/files.json" >"$scratch/web-files.json"
for f in $(grep -o '"[^"]*\.[0-9a-f]\{12\}\.[a-z0-9]*"' "$scratch/web-files.json" | tr -d '"'); do
  grep -qx "$web/$f" "$scratch/board.files" || fail "neroka-board lacks $web/$f, which the page names"
done
# Each program where it belongs, and nothing of the build or the tests.
grep -q '^usr/bin/.' "$scratch/game.files" && fail "neroka puts programs in /usr/bin: $(grep '^usr/bin/.' "$scratch/game.files")"
grep -q '^usr/games/.' "$scratch/board.files" && fail "neroka-board puts programs in /usr/games"
if grep -Eq 'neroka_tests|assetgen|sysdata|\.a$|\.so$|share/man/.*\.[0-9]$' "$scratch/game.files" "$scratch/board.files"; then
  fail "build files or uncompressed man pages: $(grep -Eh 'neroka_tests|assetgen|sysdata|\.a$|\.so$|share/man/.*\.[0-9]$' "$scratch/game.files" "$scratch/board.files")"
fi
dpkg-deb --ctrl-tarfile "$board" | tar -xOf - ./conffiles >"$scratch/conffiles"
grep -qx /etc/neroka-board/board.conf "$scratch/conffiles" || fail "/etc/neroka-board/board.conf is no conffile"
script() { dpkg-deb --ctrl-tarfile "$board" | tar -xOf - "./$1"; }
script postinst | grep -q deb-systemd-helper || fail "neroka-board's postinst does not enable the service"
# The old options file goes on upgrade (kept as .dpkg-bak when changed), and
# purge removes the state folder (README.Debian says so).
script postinst | grep -q 'rm_conffile /etc/default/neroka-board' || fail "the upgrade leaves /etc/default/neroka-board"
script postrm | grep -q 'rm -rf /var/lib/private/neroka-board' || fail "purge leaves the state folder"
script postinst | grep -q 'install -m 0600 /dev/null /etc/neroka-board/db-password' ||
  fail "the install makes no password file for the unit's credential"

# ---- the unpacked packages -------------------------------------------------------
root=$scratch/root
dpkg-deb -x "$game" "$root"
dpkg-deb -x "$board" "$root"
[ "$("$root/usr/games/neroka" --version)" = "neroka $version" ] || fail "neroka --version: $("$root/usr/games/neroka" --version)"
# Installed, the game finds its data beside /usr/games and keeps the
# player's files in the player's own folder (as neroka-settings reports).
out=$(cd / && "$root/usr/games/neroka-settings")
grep -qF "The game's settings folder: $XDG_DATA_HOME/neroka/sysdata (installed" <<<"$out" ||
  fail "neroka-settings does not find the installed data: $out"
"$root/usr/sbin/neroka-board" --help | grep -q 127.0.0.1 || fail "neroka-board --help"
for p in usr/games/neroka-settings usr/games/neroka-sim usr/sbin/neroka-board; do
  [ "$("$root/$p" --version)" = "$(basename "$p") $version" ] || fail "$p --version: $("$root/$p" --version)"
done
conf=$root/etc/neroka-board/board.conf
grep -qx 'listen = 127\.0\.0\.1:8077' "$conf" || fail "the board's configuration does not keep it on 127.0.0.1"
grep -qx 'db = sqlite:/var/lib/neroka-board/board.db' "$conf" || fail "the board's configuration names another database"
grep -q 'The service.s state\|/var/lib/neroka-board/board.db' "$root/usr/share/doc/neroka-board/README.Debian" ||
  fail "README.Debian does not give the packaged paths"
grep -q 'purge' "$root/usr/share/doc/neroka-board/README.Debian" || fail "README.Debian does not say what purge removes"

for page in man6/neroka.6 man6/neroka-settings.6 man6/neroka-sim.6 man8/neroka-board.8; do
  gz=$root/usr/share/man/$page.gz
  zgrep -q "neroka $version" "$gz" || fail "$page does not name $version"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
# neroka(6) as a reader sees it: the options, replays, options.txt and the board.
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$root/usr/share/man/man6/neroka.6.gz" 2>/dev/null | col -b)
for what in --replay FILE.nrp replays/ options.txt neroka-board outbox/; do
  grep -qF -- "$what" <<<"$page" || fail "neroka(6) does not mention $what"
done

desktop=$root/usr/share/applications/io.github.neroka.Neroka.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for line in 'Exec=neroka %f' 'MimeType=application/x-neroka-replay;' 'Categories=Game;ArcadeGame;'; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks $line"
done
grep -qi shooter "$desktop" && fail "the menu entry calls it a shooter"
metainfo=$root/usr/share/metainfo/io.github.neroka.Neroka.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "release version=\"$version\"" "$metainfo" || fail "the metainfo names no release $version"
# Its release is the changelog's, to the day.
released=$(date -u -d "$(cd "$work/src" && dpkg-parsechangelog -S Date)" +%Y-%m-%d)
grep -q "release version=\"$version\" date=\"$released\"" "$metainfo" || fail "the metainfo's release date is not the changelog's ($released)"
for what in '<screenshot type="default">' '<url type="homepage">' '<developer_name>'; do
  grep -qF "$what" "$metainfo" || fail "the metainfo lacks $what"
done
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo's licence"
grep -q 'application/x-neroka-replay' "$metainfo" || fail "the metainfo does not give the replay type"
grep -q '^License: Expat' "$root/usr/share/doc/neroka/copyright" || fail "the copyright file's licence"
cmp -s "$root/usr/share/doc/neroka/copyright" "$root/usr/share/doc/neroka-board/copyright" ||
  fail "the two copyright files differ"
# The board's own copy of the record play is the one the game ships.
cmp -s "$src/data/kiroku.nrp" "$root/usr/share/neroka-board/kiroku.nrp" ||
  fail "neroka-board's record play is not the game's"

# The MIME type, as a file manager sees it: a replay recorded by the
# package's own neroka-sim is a Neroka replay by its name and, renamed, by
# its first bytes; a text file stays text.
mime=$scratch/mime-home
mkdir -p "$mime/mime/packages"
xmllint --noout "$root/usr/share/mime/packages/neroka-replay.xml" || fail "the MIME file is not well-formed"
# A replay is a recording to watch, not a program.
grep -q 'generic-icon name="video-x-generic"' "$root/usr/share/mime/packages/neroka-replay.xml" ||
  fail "the MIME type's generic icon: $(grep generic-icon "$root/usr/share/mime/packages/neroka-replay.xml")"
cp "$root/usr/share/mime/packages/neroka-replay.xml" "$mime/mime/packages/"
XDG_DATA_HOME=$mime update-mime-database "$mime/mime" || fail "update-mime-database"
printf '300*R\n200*DL1\n300*U\n' >"$scratch/play.txt"
(cd "$scratch" && "$root/usr/games/neroka-sim" --play play.txt --record "$scratch/friend.nrp" --name friend >/dev/null) ||
  fail "the packaged neroka-sim cannot record a replay"
cp "$scratch/friend.nrp" "$scratch/sent-by-a-friend"
printf 'not a replay' >"$scratch/notes.txt"
typeOf() { XDG_DATA_HOME=$mime XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
for c in "friend.nrp|application/x-neroka-replay" "sent-by-a-friend|application/x-neroka-replay" \
  "notes.txt|text/plain"; do
  IFS='|' read -r file type <<<"$c"
  [ "$(typeOf "$scratch/$file")" = "$type" ] || fail "$file is $(typeOf "$scratch/$file"), wanted $type"
done

# The service: systemd's own check of the unit, and its sandbox.
unit=$root/lib/systemd/system/neroka-board.service
for key in DynamicUser=yes StateDirectory=neroka-board ProtectSystem=strict ProtectHome=yes \
  NoNewPrivileges=yes PrivateTmp=yes SystemCallFilter=@system-service Type=notify \
  'ExecStart=/usr/sbin/neroka-board --config /etc/neroka-board/board.conf' \
  LoadCredential=db-password:/etc/neroka-board/db-password 'ExecReload=/bin/sh -c "kill -HUP $MAINPID"'; do
  grep -qx "$key" "$unit" || fail "the unit lacks $key"
done
# The unpacked root has none of systemd's own units: the machine's stand in
# (ours is not replaced). The man page is checked above.
cp -an /lib/systemd/system/. "$root/lib/systemd/system/"
mkdir -p "$root/bin"
[ -e "$root/bin/sh" ] || cp -L /bin/sh "$root/bin/sh"
systemd-analyze verify --man=no --root="$root" /lib/systemd/system/neroka-board.service >"$scratch/verify.txt" 2>&1 ||
  { cat "$scratch/verify.txt" >&2; fail "systemd-analyze verify"; }
[ ! -s "$scratch/verify.txt" ] || { cat "$scratch/verify.txt" >&2; fail "systemd-analyze verify warns"; }
# "OK" or better (below 4.0) on systemd's exposure scale.
systemd-analyze security --offline=true --root="$root" --threshold=40 neroka-board.service \
  >"$scratch/security.txt" 2>&1 || { tail -5 "$scratch/security.txt" >&2; fail "the unit's exposure is above 4.0"; }
echo "service: $(grep -o 'Overall exposure level.*' "$scratch/security.txt")"

# ---- the autopkgtest, on the unpacked packages ------------------------------------
grep -qx 'Tests: board-roundtrip' "$work/src/debian/tests/control" || fail "no autopkgtest"
# The board runs as nobody there: the unpacked tree must be reachable.
chmod 755 "$scratch"
NEROKA_ROOT=$root sh "$work/src/debian/tests/board-roundtrip" >"$scratch/autopkgtest.txt" 2>&1 ||
  { cat "$scratch/autopkgtest.txt" >&2; fail "the autopkgtest"; }
echo "autopkgtest: $(tail -1 "$scratch/autopkgtest.txt")"

# ---- lintian -------------------------------------------------------------------
if ! lintian --fail-on error,warning --no-tag-display-limit "$game" "$board" >"$scratch/lintian.txt" 2>&1; then
  cat "$scratch/lintian.txt" >&2
  fail "lintian"
fi
echo "lintian: $(grep -c . "$scratch/lintian.txt" || true) lines, no error or warning"
# What --pedantic adds, for the record (not a failure).
lintian --pedantic -I --tag-display-limit 0 "$game" "$board" 2>/dev/null | sort -u >"$scratch/pedantic.txt" || true
echo "lintian --pedantic: $(grep -c . "$scratch/pedantic.txt" || true) tags"
sed 's/^/  /' "$scratch/pedantic.txt"

# ---- the same bytes without ccache, with the unit tests ---------------------------
# The build above may have used ccache; this one compiles everything itself
# and runs the unit tests (as a package build does unless nocheck). The
# packages, debug symbols included, must not differ by a byte.
mkdir -p "$work/first"
mv "$work"/*.deb "$work/first/"
build "$scratch/build2.log" "" CCACHE_DISABLE=1
grep -q 'tests passed' "$scratch/build2.log" || { tail -20 "$scratch/build2.log" >&2; fail "the package build ran no unit test"; }
for first in "$work/first"/*; do
  second=$work/$(basename "$first")
  [ -f "$second" ] || fail "the second build made no $(basename "$first")"
  cmp -s "$first" "$second" || fail "$(basename "$first") differs between the builds with and without ccache"
done
echo "reproducible: $(ls "$work/first" | wc -l) packages the same with and without ccache; $(grep -o '[0-9]* tests passed[^,]*' "$scratch/build2.log" | tail -1) in the package build"
echo "packages: $(basename "$game") ($(stat -c %s "$game") bytes), $(basename "$board") ($(stat -c %s "$board") bytes)"
