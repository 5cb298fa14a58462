#!/usr/bin/env bash
# CPU time the engine uses in a real window (SDL2 under Xvfb) while a 1280x720 game
# cross-fades between two pages again and again (1 s fades back to back), over SECONDS
# (default 10). Prints the share of one core.
# Usage: bench/transition_window.sh BUILD_DIR [SECONDS]
set -euo pipefail
. "$(dirname "$0")/window_lib.sh"
# Each page: an opaque background and a half-transparent message window over it.
window_cpu "$1" "${2:-10}" "repeated 1280x720 cross-fades" <<'SCRIPT'
*again
[lyc id=0 width=1280 height=720 color=203050]
[lyc id=1 width=1240 height=220 color=c0101020]
[lyprop id=1 left=20 top=490]
[trans type=1 time=1000]
[lyc id=0 width=1280 height=720 color=805030]
[lyc id=1 width=1240 height=220 color=c0203010]
[lyprop id=1 left=20 top=490]
[trans type=1 time=1000]
[jump label=again]
SCRIPT
