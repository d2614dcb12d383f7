#!/bin/sh
# Measures the installer's start-up (process start to its main window on the screen) from the
# sample medium, five times, and prints the size of the 32-bit Install.exe. Run tools/start.sh once
# first (it builds, makes the medium and the prefix).
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")"
RUN="$BUILD_DIR/start-prefix.run"
[ -x "$RUN" ] || { echo "startup-time: run tools/start.sh first" >&2; exit 1; }
SCRIPT="$BUILD_DIR/startup-time.txt"
cat >"$SCRIPT" <<'DRIVER'
start D:\Install.exe
mark started
wait-window "Установка комплекса" 60000
mark window
close
wait-exit 20000
DRIVER
export RUN BUILD_DIR SCRIPT
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    "$RUN" wineboot >/dev/null 2>&1 || true
    for i in 1 2 3 4 5; do
        "$RUN" "$BUILD_DIR/guidriver.exe" "$(echo "Z:$SCRIPT" | sed "s|/|\\\\|g")" 2>&1 |
            awk '"'"'/^mark started/ {s=$3} /^mark window/ {printf "start-up: %d ms\n", $3 - s}'"'"'
    done
'
echo "Install.exe (32-bit): $(stat -c %s "$BUILD_ROOT/win32/Install.exe") bytes"
echo "Install.exe ($(basename "$BUILD_DIR"), tested): $(stat -c %s "$BUILD_DIR/Install.exe") bytes"
