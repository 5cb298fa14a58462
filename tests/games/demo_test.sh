#!/usr/bin/env bash
# The demo game, played headless with its scripted clicks, reaches its end: every scene
# ran, the thumbnail was saved, the game was saved and loaded from the save screen, and
# nothing was reported as an error.
# Usage: demo_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
SRC=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$SRC/scripts/demo_copy.sh" "$work/demo"
out=$("$BUILD/corvane" --headless --fixed-clock 16 --frames 3000 --input "$work/demo/input.txt" \
  --audio-out "$work/demo.wav" "$work/demo" 2>"$work/err")
echo "$out"
cat "$work/err" >&2
fail() { echo "demo_test: $*" >&2; exit 1; }
grep -q "Corvane: Goodbye." <<<"$out" || fail "the demo did not reach its end"
grep -q "Dropped at " <<<"$out" || fail "the drag handler did not run"
[ -s "$work/demo/save/thumbnail.png" ] || fail "no thumbnail was saved"
# The save screen wrote slot 1 with its thumbnail; the load screen brought it back.
grep -q "Corvane: Saved in slot 1." <<<"$out" || fail "the save screen did not save"
grep -q "Corvane: Loaded slot 1." <<<"$out" || fail "the load screen did not load"
[ -s "$work/demo/save/slot1.dat" ] && [ -s "$work/demo/save/slot1.png" ] || fail "slot 1 was not written"
# The music, the clicks and the voices were mixed: the capture is not all silence.
python3 - "$work/demo.wav" <<'PY' || fail "the captured sound is silent"
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
sys.exit(0 if sum(1 for v in samples if abs(v) > 1000) > 44100 else 1)
PY
# Only the story may be in the log: any engine report means a tag failed.
if grep -v "debugprint Corvane: " <<<"$out" | grep -q .; then fail "unexpected log lines"; fi
