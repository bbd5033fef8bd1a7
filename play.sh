#!/usr/bin/env bash
# From a fresh clone to the running game: installs what is missing, builds, plays.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
cd build
exec ./neroka
