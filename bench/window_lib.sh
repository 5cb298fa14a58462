# Sourced by the real-window benchmarks. window_cpu BUILD SECONDS LABEL runs a 1280x720
# game whose main.iet is read from standard input in a real window (SDL2 under Xvfb),
# leaves it a second to start, then prints the share of one core it used over SECONDS as
# "LABEL, real window: P% of one core over S s". Everything it starts goes at exit.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/platform/xvfb_lib.sh"

window_cpu() {
    local build=$1 seconds=$2 label=$3 engine hz before after
    window_work=$(mktemp -d)
    window_pids=()
    trap 'for p in "${window_pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$window_work"' EXIT

    mkdir -p "$window_work/game"
    printf '[WINDOWS]\nWIDTH=1280\nHEIGHT=720\n' > "$window_work/game/system.ini"
    cat > "$window_work/game/main.iet"

    start_xvfb 150 200 1920x1080 /dev/null || exit 1
    window_pids+=("$xvfb_pid")

    "$build/corvane" "$window_work/game" </dev/null >/dev/null 2>&1 &
    engine=$!
    window_pids+=("$engine")
    sleep 1 # start-up is not what is measured
    hz=$(getconf CLK_TCK)
    before=$(awk '{print $14 + $15}' "/proc/$engine/stat")
    sleep "$seconds"
    after=$(awk '{print $14 + $15}' "/proc/$engine/stat")
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v label="$label" \
        'BEGIN { printf "%s, real window: %.2f%% of one core over %d s\n", label, 100 * t / hz / s, s }'
}
