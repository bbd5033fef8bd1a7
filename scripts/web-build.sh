#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten: the rules and the
# web platform into neroka.js and neroka.wasm (an emcmake build of the rules
# core in BUILD/wasm), then the page, the data of BUILD/mirt (made by the
# native build's assetgen) and the Mincho subset into BUILD/web, the folder
# neroka-board serves as /play/.
# usage: scripts/web-build.sh [BUILD]   (default: $BUILD_DIR or build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-${BUILD_DIR:-build}}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
[ -d "$BUILD/mirt" ] || { echo "web-build: no $BUILD/mirt: build the game first (scripts/build.sh)" >&2; exit 1; }
# Emscripten's tools run on Node; Debian keeps the modules they need here,
# where a Node from elsewhere does not look by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Emscripten locks its cache while it builds: without write access to the
# packaged one (not root), a copy of its own in the build folder, made once,
# so that a package build needs no home folder either.
if [ -z "${EM_CACHE:-}" ] && [ -d /usr/share/emscripten/cache ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=$BUILD/emscripten-cache
  [ -d "$EM_CACHE" ] || cp -a /usr/share/emscripten/cache "$EM_CACHE"
fi
# The host compiler's flags (a package build's hardening) mean nothing to
# emscripten's, which builds for another machine.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
# Run from the native build, this is a build of its own with its own jobs.
unset MAKEFLAGS MFLAGS MAKELEVEL
# Configured once; the build itself configures again when a CMakeLists.txt changes.
if [ ! -f "$BUILD/wasm/CMakeCache.txt" ]; then
  emcmake cmake -S "$ROOT" -B "$BUILD/wasm" -DNEROKA_CORE_ONLY=ON -DNEROKA_WERROR=${NEROKA_WERROR:-ON} \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD/wasm" -j"${JOBS:-$(nproc)}" --target neroka-web neroka-sim
/usr/bin/python3 "$ROOT/tools/web/make_page.py" --module "$BUILD/wasm/web-module" --mirt "$BUILD/mirt" \
  --font /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf --source "$ROOT" --out "$BUILD/web"
