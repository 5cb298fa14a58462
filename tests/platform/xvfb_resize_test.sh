#!/usr/bin/env bash
# The GPU renderer in a real window under Xvfb (Mesa's OpenGL through GLX): the window
# is resized, the logical screen is scaled into it with bands or by scale, and clicks are
# mapped back to the layer they land on. Skipped when the X server offers no OpenGL 3.3.
# Usage: xvfb_resize_test.sh BUILD_DIR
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
printf '[WINDOWS]\nWIDTH=320\nHEIGHT=240\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n' > "$work/game/system.ini"
# The layer covers 200..239 x 150..189 of the logical screen.
cat > "$work/game/main.iet" <<'SCRIPT'
[lyc id=1 width=40 height=40 color=ff0000]
[lyprop id=1 left=200 top=150]
[lyevent id=1 type=click mode=init label=clicked]
[flip]
[debugprint data=ready]
*halt
[stop]
*clicked
[debugprint data=clicked]
[exit]
SCRIPT

. "$(dirname "$0")/xvfb_lib.sh"
start_xvfb 150 199 1280x1024 "$work/xvfb.log" || exit 1

"$BUILD/corvane" --renderer gpu "$work/game" >"$work/out.txt" 2>"$work/err.txt" &
engine_pid=$!

for _ in $(seq 1 100); do grep -q ready "$work/out.txt" && break; sleep 0.1; done
grep -q ready "$work/out.txt" || { echo "the script did not start"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
if ! grep -q "renderer: gpu" "$work/err.txt"; then
    echo "skipped: no OpenGL 3.3 under Xvfb: $(cat "$work/err.txt")"
    exit 0
fi
wid=""
for _ in $(seq 1 200); do
    wid=$(xdotool search --onlyvisible --class Corvane 2>/dev/null | tail -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat "$work/err.txt"; exit 1; }

geometry() { xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
resize() {
    xdotool windowsize "$wid" "$1" "$2"
    for _ in $(seq 1 50); do [ "$(geometry)" = "$1x$2" ] && break; sleep 0.1; done
    [ "$(geometry)" = "$1x$2" ] || { echo "the window is $(geometry), not $1x$2"; exit 1; }
    # A few frames for the engine to take the new size.
    sleep 0.5
}
click() {
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
    sleep 0.3
}

# Twice as wide: scale 1 and bands of 160 pixels left and right. The layer's old place
# is now band and picture left of it: no click there.
resize 640 240
click 220 170
grep -q clicked "$work/out.txt" && { echo "a click left of the moved layer hit it"; cat "$work/out.txt"; exit 1; }
# Twice as large: scale 2, no bands; the layer covers 400..479 x 300..379.
resize 640 480
click 380 290
grep -q clicked "$work/out.txt" && { echo "a click beside the scaled layer hit it"; cat "$work/out.txt"; exit 1; }
click 470 370

for _ in $(seq 1 100); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$engine_pid" 2>/dev/null; then
    echo "the click on the scaled layer was not seen"; cat "$work/out.txt"; exit 1
fi
status=0
wait "$engine_pid" || status=$?
engine_pid=""
expected=$'main.iet(5): debugprint ready\nmain.iet(9): debugprint clicked'
[ "$(cat "$work/out.txt")" = "$expected" ] || { echo "unexpected log:"; cat "$work/out.txt"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/err.txt"; exit 1; }
echo "ok"
