#!/usr/bin/env bash
# Draws the demo game's pictures into games/demo/image and makes its sounds in
# games/demo/sound, unless they are already newer than the scripts that make them.
set -euo pipefail
cd "$(dirname "$0")/.."
ART=games/demo/art/make_art.py
OUT=${1:-games/demo/image}
if ! { [ -f "$OUT/.done" ] && [ "$OUT/.done" -nt "$ART" ]; }; then
  echo "demo: drawing the pictures into $OUT"
  python3 "$ART" "$OUT"
  touch "$OUT/.done"
fi
SOUND=games/demo/art/make_sound.sh
SOUND_OUT=${2:-games/demo/sound}
if ! { [ -f "$SOUND_OUT/.done" ] && [ "$SOUND_OUT/.done" -nt "$SOUND" ]; }; then
  echo "demo: making the sounds in $SOUND_OUT"
  bash "$SOUND" "$SOUND_OUT"
  touch "$SOUND_OUT/.done"
fi
