#!/usr/bin/env bash
# Draws the demo game's pictures into games/demo/image unless they are already newer
# than the script that draws them.
set -euo pipefail
cd "$(dirname "$0")/.."
ART=games/demo/art/make_art.py
OUT=${1:-games/demo/image}
if [ -f "$OUT/.done" ] && [ "$OUT/.done" -nt "$ART" ]; then exit 0; fi
echo "demo: drawing the pictures into $OUT"
python3 "$ART" "$OUT"
touch "$OUT/.done"
