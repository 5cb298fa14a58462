#!/usr/bin/env bash
# CPU time the engine uses in a real window (SDL2 under Xvfb) while a script waits at a
# click wait, over SECONDS (default 10). Prints the share of one core.
# Usage: bench/idle_window.sh BUILD_DIR [SECONDS]
set -euo pipefail
. "$(dirname "$0")/window_lib.sh"
window_cpu "$1" "${2:-10}" "idle click wait" <<'SCRIPT'
@
SCRIPT
