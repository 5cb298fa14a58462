#!/usr/bin/env bash
# Sets everything up, builds and plays the demo game: in a window where there is a
# display, headless otherwise (and says so).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF
cmake --build "$BUILD" --target corvane
GAME=${1:-games/demo}
if [ "$GAME" = games/demo ]; then scripts/demo_art.sh; fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD/corvane" "$GAME"
else
  echo "play: no display found, running the demo headless (scripted clicks from $GAME/input.txt)"
  input=()
  [ -f "$GAME/input.txt" ] && input=(--input "$GAME/input.txt")
  exec "$BUILD/corvane" --headless --fixed-clock 16 --frames 600 "${input[@]}" "$GAME"
fi
