#!/bin/sh
# Builds everything and runs every test: native tests under the sanitizers, then the Windows
# tests and the end-to-end scenarios under Wine inside one virtual X display.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
"$ROOT/tools/build.sh"
JOBS="${JOBS:-$(nproc)}"
WIN_BUILD="$BUILD_ROOT/$("$ROOT/tools/test-flavour.sh")"
echo "== native tests"
ctest --test-dir "$BUILD_ROOT/native" --output-on-failure -j "$JOBS"
echo "== Windows tests under Wine ($WIN_BUILD)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" "$@"
