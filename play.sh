#!/usr/bin/env bash
# From a fresh clone to the running game: installs what the game alone needs
# (only what is missing), builds the game, its settings tool and its data
# into build-game/ (no tests, benchmarks or board server), and starts it
# there. Arguments go to the game (e.g. ./play.sh --fullscreen).
# ./test.sh is the developer's set-up: every tool and test, in build/.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-build-game}
scripts/install-deps.sh game
BUILD_DIR=$BUILD_DIR TARGETS="neroka neroka-settings mirt" scripts/build.sh \
  -DNEROKA_TESTS=OFF -DNEROKA_BENCH=OFF -DNEROKA_BOARD=OFF
cd "$BUILD_DIR"
exec ./neroka "$@"
