#!/usr/bin/env bash
# CPU time (user + system) of skipping through the demo headless with command skip under
# a fixed clock, from start to end, over RUNS runs (default 5): each run and the median.
# Usage: bench/skip_demo.sh BUILD_DIR [RUNS]     (use a Release build)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
RUNS=${2:-5}
SRC=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$SRC/scripts/demo_copy.sh" "$work/demo"
python3 - "$BUILD/corvane" "$work/demo" "$RUNS" <<'PY'
import resource, statistics, subprocess, sys
engine, game, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([engine, "--headless", "--fixed-clock", "16", "--frames", "3000", "--input",
                          game + "/skip_input.txt", game], capture_output=True, text=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if "Corvane: Goodbye." not in out:
        sys.exit("skip_demo: the run did not reach the end")
    times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    print("run: %.3f s CPU" % times[-1])
print("median: %.3f s CPU over %d runs" % (statistics.median(times), runs))
PY
