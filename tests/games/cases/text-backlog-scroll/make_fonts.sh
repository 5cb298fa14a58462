#!/usr/bin/env bash
# The solid-glyph fonts of this game: T at 16 pixels (half-width letters 8 wide, full-width
# characters 16) and at 8 pixels for ruby.
set -euo pipefail
cd "$(dirname "$0")"
make=../../../../tools/fonts/make_rft.py
python3 "$make" T_16.rft --magic rft1 --size 16 --codes 33-126,0x8140-0x8150,0x8175-0x8176,0x82a0-0x82f1
python3 "$make" T_8.rft --magic rft1 --size 8 --codes 33-126 --default-width 8
