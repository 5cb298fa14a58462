#!/usr/bin/env bash
# The real window: the engine runs with the SDL2 backend under Xvfb, a real X key press
# (XTEST, through xdotool) ends a click wait, so does a mouse tap shorter than a frame,
# and the window has the configured client size and an empty title.
# Usage: xvfb_window_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
work=$(mktemp -d)
xvfb_pid=""
engine_pid=""
cleanup() {
    [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/game"
printf '[WINDOWS]\nWIDTH=640\nHEIGHT=360\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n' > "$work/game/system.ini"
printf '[debugprint data=waiting]\n@\n[debugprint data=pressed]\n@\n[debugprint data=tapped]\n[exit]\n' > "$work/game/main.iet"

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 90 140 1280x1024 "$work/xvfb.log" || exit 1

"$BUILD/corvane" "$work/game" >"$work/out.txt" 2>"$work/err.txt" &
engine_pid=$!

for _ in $(seq 1 50); do grep -q waiting "$work/out.txt" && break; sleep 0.1; done
grep -q waiting "$work/out.txt" || { echo "the script did not start"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
# The window is looked up once the script runs: a renderer may replace the first X
# window that SDL made.
wid=""
for _ in $(seq 1 200); do
    wid=$(xdotool search --onlyvisible --class Corvane 2>/dev/null | tail -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$work/err.txt"; exit 1; }

geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = "640x360" ] || { echo "client size is $geometry, expected 640x360"; exit 1; }
title=$(xdotool getwindowname "$wid")
[ -z "$title" ] || { echo "title is '$title', expected empty"; exit 1; }

xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 0.3
xdotool keydown Return
sleep 0.3
xdotool keyup Return
for _ in $(seq 1 50); do grep -q pressed "$work/out.txt" && break; sleep 0.1; done
# A tap: the button goes down and up between two frames, and must still count.
xdotool mousemove --window "$wid" 100 100
sleep 0.2
xdotool click 1

for _ in $(seq 1 100); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$engine_pid" 2>/dev/null; then
    echo "the engine did not go on after the key press and the tap"; cat "$work/out.txt"; exit 1
fi
status=0
wait "$engine_pid" || status=$?
engine_pid=""
expected=$'main.iet(1): debugprint waiting\nmain.iet(3): debugprint pressed\nmain.iet(5): debugprint tapped'
[ "$(cat "$work/out.txt")" = "$expected" ] || { echo "unexpected log:"; cat "$work/out.txt"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/err.txt"; exit 1; }
echo "ok"
