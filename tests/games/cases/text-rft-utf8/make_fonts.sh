#!/usr/bin/env bash
# U at 16 pixels: an rft3 font of UTF-16 codes (CHARSET UTF-8) without U+3000, and with
# a glyph for 0x8140, which is no space in a UTF-8 game.
set -euo pipefail
cd "$(dirname "$0")"
python3 ../../../../tools/fonts/make_rft.py U_16.rft --magic rft3 --size 16 --charset UTF-8 \
  --codes 33-126,0x3042,0x3044,0x8140 --width 0x8140=4
