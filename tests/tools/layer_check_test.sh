#!/usr/bin/env bash
# The layer check passes on the source tree and fails on an include from a lower folder
# into a higher one, naming the file and line.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/tools/layers/check_layers.py"
layers=$(sed -n 's/^set(CORVANE_LAYERS \(.*\))$/\1/p' "$root/src/CMakeLists.txt")
[ -n "$layers" ] || { echo "no layer list in src/CMakeLists.txt"; exit 1; }
# shellcheck disable=SC2086
python3 "$check" "$root/src" $layers

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/base" "$tmp/engine"
printf '#include "base/a.h"\n' > "$tmp/engine/e.cpp"
printf '#pragma once\n' > "$tmp/base/a.h"
python3 "$check" "$tmp" base engine
printf '#pragma once\n#include "engine/e.h"\n' > "$tmp/base/a.h"
if python3 "$check" "$tmp" base engine 2> "$tmp/out"; then
    echo "an upward include passed the check"; exit 1
fi
grep -q 'base/a.h:2: base/ includes engine/, a layer above it' "$tmp/out" || { cat "$tmp/out"; exit 1; }
mkdir -p "$tmp/stray"
printf '#pragma once\n' > "$tmp/base/a.h"
if python3 "$check" "$tmp" base engine 2>/dev/null; then
    echo "a folder outside the layer list passed the check"; exit 1
fi
echo "layer check: ok"
