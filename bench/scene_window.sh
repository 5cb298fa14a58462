#!/usr/bin/env bash
# The four figures of one windowed 1280x720 scene (SDL2 under a private Xvfb): a
# background picture and a half-transparent message window with one line of text waiting
# for a click; after the click, 2-second cross-fades between two backgrounds for ever.
#
#   first screen  launch to the first presented frame (wall clock, the median of RUNS
#                 launches) and the CPU time the process spent before it
#   idle          CPU seconds per 10 s at the click wait
#   cross-fade    CPU per frame (whole process, 60 frames a second) and, from
#                 bench_transition in the same build, the compose of one cross-fade frame
#                 of the same scene against the copy floor (a plain copy of the bytes a
#                 fade frame must touch: two pages read, one frame written)
#   memory        peak resident memory (VmHWM) after the fades ran
#
# Each is printed with its target and the ratio to it. CPU figures come from
# /proc/<pid>/stat and getrusage, so other load on the machine changes them little;
# wall-clock figures are noisy on a busy machine.
# Usage: bench/scene_window.sh BUILD_DIR [SECONDS] [RUNS]     (use a Release build)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SECONDS_MEASURED=${2:-10}
RUNS=${3:-5}
SRC=$(cd "$(dirname "$0")/.." && pwd)
. "$SRC/tests/platform/xvfb_lib.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

game=$work/game
mkdir -p "$game/image" "$game/font"
python3 "$SRC/games/demo/art/make_art.py" "$work/art" >/dev/null
cp "$work/art/bg_night.png" "$work/art/bg_day.png" "$work/art/message.png" "$game/image/"
cp "$SRC/games/demo/font/VL-Gothic-Regular.ttf" "$game/font/"
printf '[WINDOWS]\nWIDTH=1280\nHEIGHT=720\n' > "$game/system.ini"
cat > "$game/main.iet" <<'SCRIPT'
[lyc id=0 file=image/bg_night.png]
[lyc id=90 file=image/message.png]
[lyprop id=90 left=40 top=514]
[fontdefault face=font/VL-Gothic-Regular.ttf size=30 left=80 top=526 width=1120 height=176]
[fontinit]
[print data="One line of text, waiting for a click."]
@
*again
[lyc id=0 file=image/bg_day.png]
[trans type=1 time=2000]
[lyc id=0 file=image/bg_night.png]
[trans type=1 time=2000]
[jump label=again]
SCRIPT

start_xvfb 150 200 1920x1080 /dev/null || exit 1
pids+=("$xvfb_pid")
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Starts the engine with the first-frame report; sets engine and report.
launch() {
    report=$work/report.$RANDOM
    start_us=$(($(date +%s%N) / 1000))
    "$BUILD/corvane" --report-first-frame "$game" </dev/null >/dev/null 2>"$report" &
    engine=$!
    pids+=("$engine")
    for _ in $(seq 1 300); do
        grep -q "first frame presented" "$report" && return 0
        sleep 0.02
    done
    echo "scene_window: no frame was presented"; cat "$report"; exit 1
}
stop_engine() {
    kill "$engine" 2>/dev/null || true
    wait "$engine" 2>/dev/null || true
}

# First screen: RUNS launches.
firsts=()
for _ in $(seq 1 "$RUNS"); do
    launch
    line=$(grep "first frame presented" "$report")
    at=$(echo "$line" | sed -E 's/.* at ([0-9]+) us, ([0-9]+) us of CPU.*/\1/')
    cpu=$(echo "$line" | sed -E 's/.* at ([0-9]+) us, ([0-9]+) us of CPU.*/\2/')
    firsts+=("$((at - start_us)) $cpu")
    stop_engine
done

# Idle, then the cross-fades, in one more run.
launch
sleep 1
before=$(cpu_ticks "$engine")
sleep "$SECONDS_MEASURED"
after=$(cpu_ticks "$engine")
idle_ticks=$((after - before))
window=$(xdotool search --classname Corvane | head -n 1)
xdotool mousemove --window "$window" 640 360 click 1
sleep 1
before=$(cpu_ticks "$engine")
sleep "$SECONDS_MEASURED"
after=$(cpu_ticks "$engine")
fade_ticks=$((after - before))
peak_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$engine/status")
stop_engine

# The compose of one frame against the copy floor, in one run of the same build.
compose=""
if [ -x "$BUILD/bench/bench_transition" ]; then
    compose=$("$BUILD/bench/bench_transition" --benchmark_filter='BM_SceneCrossFade|BM_FadeCopyFloor' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null)
fi

python3 - "$hz" "$SECONDS_MEASURED" "$idle_ticks" "$fade_ticks" "$peak_kib" "${firsts[@]}" <<PY
import json, statistics, sys
hz, seconds, idle, fade, peak = (float(v) for v in sys.argv[1:6])
firsts = [tuple(int(x) for x in a.split()) for a in sys.argv[6:]]
wall = statistics.median(f[0] for f in firsts) / 1e6
cpu = statistics.median(f[1] for f in firsts) / 1e3
idle10 = idle / hz / seconds * 10
fade_ms = fade / hz / seconds / 60 * 1000
peak_mib = peak / 1024
def row(name, value, unit, target):
    print("%-34s %9.3f %-6s target %-8g ratio %.2f" % (name, value, unit, target, value / target))
print("scene: 1280x720 window, background + half-transparent message window + one line")
row("first screen, launch to picture", wall, "s", 0.12)
row("first screen, CPU before it", cpu, "ms", 50)
row("idle at the click wait, per 10 s", idle10, "CPU-s", 0.03)
row("cross-fade, whole process/frame", fade_ms, "ms", 1.1)
print("%-34s %9.2f %%      of one core at 60 frames a second" % ("cross-fade, share of one core", fade_ms * 60 / 10))
row("peak memory", peak_mib, "MiB", 36)
text = """$compose"""
if text.strip():
    runs = {b["run_name"]: b for b in json.loads(text)["benchmarks"] if b.get("aggregate_name") == "median"}
    def cpu_ms(name):
        b = runs[name]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        return b["cpu_time"] * scale
    frame, floor = cpu_ms("BM_SceneCrossFadeFrame"), cpu_ms("BM_FadeCopyFloor")
    print("%-34s %9.3f ms     copy floor %.3f ms, ratio %.2f (target 2)" %
          ("cross-fade compose (headless)", frame, floor, frame / floor))
print("launches:", ", ".join("%.3f s / %.1f ms CPU" % (a / 1e6, c / 1e3) for a, c in firsts))
PY
