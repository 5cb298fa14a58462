#!/usr/bin/env bash
# The solid-glyph font of this game: T at 16 pixels, ASCII letters 8 wide.
set -euo pipefail
cd "$(dirname "$0")"
make=../../../../tools/fonts/make_rft.py
python3 "$make" T_16.rft --magic rft1 --size 16 --codes 33-126
