#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in a build folder of their own, fills
# their corpora from the project's fixtures, and runs every target for SECONDS seconds
# (default 60) on its corpus. A target that finds a crash, a leak, a broken invariant, a
# run longer than 10 s or more memory than the limits stops with its input saved under
# <build>/fuzz/findings/, and this script fails.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (FUZZ_BUILD_DIR, default build-fuzz)
# FUZZ_TIMEOUT (seconds, default 10) is wall time: raise it on a busy machine, where a
# fuzzer at low priority can wait longer than that for the processor.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER=${1:-60}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
  -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C "$BUILD" -j "${FUZZ_JOBS:-2}" fuzz_all
fuzz/make_corpus.sh "$BUILD"
BUILD=$(cd "$BUILD" && pwd)  # absolute: a target may change its current directory

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for t in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$t" .cpp)"); done
fi
FINDINGS=$BUILD/fuzz/findings
mkdir -p "$FINDINGS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# FUZZ_RUNS makes a run repeatable: that many inputs from a fixed seed instead of a time.
if [ -n "${FUZZ_RUNS:-}" ]; then RUN_LIMIT=(-runs="$FUZZ_RUNS" -seed=1); else RUN_LIMIT=(-max_total_time="$SECONDS_PER"); fi
failed=()
for t in "${TARGETS[@]}"; do
  echo "fuzz: $t (${RUN_LIMIT[*]})"
  # Limits: a small input may take neither seconds nor gigabytes.
  if ! "$BUILD/fuzz/$t" "${RUN_LIMIT[@]}" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_len=8192 -print_final_stats=1 -artifact_prefix="$FINDINGS/$t-" "$BUILD/fuzz/corpus/$t" \
      > "$BUILD/fuzz/$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$BUILD/fuzz/$t.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$BUILD/fuzz/$t.log" | tr '\n' ' ' || true
  echo
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $FINDINGS)"
  exit 1
fi
echo "fuzz: no findings"
