#!/usr/bin/env bash
# S at 16 pixels: solid 8-pixel letters with underline and strike-out metrics.
set -euo pipefail
cd "$(dirname "$0")"
python3 ../../../../tools/fonts/make_rft.py S_16.rft --magic rft3 --size 16 --codes 33-126 \
  --metric UNDERSCORE_POSITION=14 --metric UNDERSCORE_SIZE=2 \
  --metric STRIKEOUT_POSITION=7 --metric STRIKEOUT_SIZE=1
