#!/usr/bin/env bash
# Copies the demo game to DEST (without its saves) and makes its pictures and sounds
# there, for a run that must not touch the tree.
# Usage: scripts/demo_copy.sh DEST
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
DEST=$1
cp -r "$SRC/games/demo" "$DEST"
rm -rf "$DEST/save"
python3 "$SRC/games/demo/art/make_art.py" "$DEST/image"
bash "$SRC/games/demo/art/make_sound.sh" "$DEST/sound"
