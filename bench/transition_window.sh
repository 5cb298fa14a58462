#!/usr/bin/env bash
# CPU time the engine uses in a real window (SDL2 under Xvfb) while a 1280x720 game
# cross-fades between two pages again and again (1 s fades back to back), over SECONDS
# (default 10). Prints the share of one core.
# Usage: bench/transition_window.sh BUILD_DIR [SECONDS]
set -euo pipefail
BUILD=$1
SECONDS_TO_RUN=${2:-10}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/game"
printf '[WINDOWS]\nWIDTH=1280\nHEIGHT=720\n' > "$work/game/system.ini"
# Each page: an opaque background and a half-transparent message window over it.
cat > "$work/game/main.iet" <<'SCRIPT'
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

. "$(dirname "$0")/../tests/platform/xvfb_lib.sh"
start_xvfb 150 200 1920x1080 /dev/null || exit 1
pids+=("$xvfb_pid")

"$BUILD/corvane" "$work/game" >/dev/null 2>&1 &
engine=$!
pids+=($engine)
sleep 1 # start-up is not transition time
ticks() { awk '{print $14 + $15}' "/proc/$engine/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$SECONDS_TO_RUN"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$SECONDS_TO_RUN" \
    'BEGIN { printf "repeated 1280x720 cross-fades, real window: %.2f%% of one core over %d s\n", 100 * t / hz / s, s }'
