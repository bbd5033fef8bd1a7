#!/usr/bin/env bash
# Installs the Debian packages of the sets named (only those missing), through
# sudo when not root:
#   game       what building and running the game alone needs (./play.sh):
#              the compiler, CMake, SDL2, libpng, fontconfig and FreeType for
#              the data, LAME and mpg123, the Mincho font, and the headers of
#              libcurl, libsodium and the JSON reader the game links
#   all        the game, its content tools, its tests, benchmarks, packages
#              and the board server (./test.sh; `default` is the same set,
#              and no argument means it)
#   portable   the toolchains and runners of scripts/portable-check.sh: 32-bit
#              x86, arm64 with qemu, emscripten with Node, mingw-w64 with Wine
# usage: scripts/install-deps.sh [game|all|default] [portable]
set -euo pipefail

GAME=(
  build-essential cmake pkg-config ccache
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libpng-dev zlib1g-dev libfontconfig-dev libfreetype-dev
  libmp3lame-dev libmpg123-dev
  fonts-ipafont-mincho
  libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev
)

ALL=(
  "${GAME[@]}" git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick openbox libxtst-dev libxext-dev
  libmicrohttpd-dev libcpp-httplib-dev libsqlite3-dev libpqxx-dev postgresql chromium
  libsystemd-dev prometheus
  emscripten python3-fonttools python3-brotli chromium-driver python3-selenium
  libicu-dev ca-certificates openssl nginx-light
  dpkg-dev debhelper fakeroot desktop-file-utils appstream lintian systemd
  shared-mime-info libxml2-utils libglib2.0-bin man-db
)

PORTABLE=(
  cmake ccache
  g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user-static
  emscripten nodejs node-acorn
  g++-mingw-w64-x86-64 wine wine64
)

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(all)
PACKAGES=()
for set in "${sets[@]}"; do
  case $set in
    game) PACKAGES+=("${GAME[@]}") ;;
    all | default) PACKAGES+=("${ALL[@]}") ;;
    portable) PACKAGES+=("${PORTABLE[@]}") ;;
    *)
      echo "install-deps.sh: unknown set '$set' (game, all, portable)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
# A freshly booted machine is often still updating itself: wait for the
# package lock (up to ten minutes, saying so) rather than failing at once.
LOCK_WAIT=(-o DPkg::Lock::Timeout=600)
if command -v fuser >/dev/null 2>&1 && fuser /var/lib/dpkg/lock-frontend >/dev/null 2>&1; then
  echo "Waiting for another package manager to finish (at most 10 minutes)..."
fi
$SUDO apt-get "${LOCK_WAIT[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${LOCK_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
