#!/usr/bin/env bash
# One face per .rft kind, all solid glyphs at 16 pixels: R0 (rft0, no entry for the
# full-width space 0x8140), R1 (rft1, a narrow full-width space), R2 (rft2, red colour
# glyphs), R3 (rft3 with its own charset line).
set -euo pipefail
cd "$(dirname "$0")"
make=../../../../tools/fonts/make_rft.py
python3 "$make" R0_16.rft --magic rft0 --size 16 --codes 33-126,0x82a0-0x82f1
python3 "$make" R1_16.rft --magic rft1 --size 16 --codes 33-126,0x8140,0x82a0-0x82f1 --width 0x8140=4
python3 "$make" R2_16.rft --magic rft2 --size 16 --codes 33-126 --color ff0000
python3 "$make" R3_16.rft --magic rft3 --size 16 --codes 33-126,0x82a0-0x82f1 --charset SJIS
