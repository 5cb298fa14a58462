#!/usr/bin/env bash
# The demo skipped through with command skip reaches its end within 600 frames; played
# without skipping, the same clicks would come long before the scenes that wait for them.
# Usage: demo_skip_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
SRC=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$SRC/scripts/demo_copy.sh" "$work/demo"
out=$("$BUILD/corvane" --headless --fixed-clock 16 --frames 600 --input "$work/demo/skip_input.txt" "$work/demo" 2>"$work/err")
cat "$work/err" >&2
fail() { echo "demo_skip_test: $*" >&2; echo "$out" >&2; exit 1; }
grep -q "Corvane: Goodbye." <<<"$out" || fail "the skipped demo did not reach its end"
grep -q "Dropped at " <<<"$out" || fail "the drag handler did not run"
if grep -v "debugprint Corvane: " <<<"$out" | grep -q .; then fail "unexpected log lines"; fi
