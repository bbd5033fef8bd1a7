#!/usr/bin/env bash
# Installs the Debian packages the game, its content tools and its tests need,
# only those missing. Runs apt-get through sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ccache
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libpng-dev zlib1g-dev libfontconfig-dev libfreetype-dev
  libmp3lame-dev libmpg123-dev
  fonts-ipafont-mincho
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick openbox
  libcurl4-openssl-dev libsodium-dev libmicrohttpd-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpqxx-dev postgresql chromium
  libicu-dev ca-certificates openssl nginx-light
  dpkg-dev debhelper fakeroot desktop-file-utils appstream lintian systemd
  shared-mime-info libxml2-utils libglib2.0-bin man-db
)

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
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
