#!/bin/sh
# Builds the installer and starts it from a freshly made sample medium under Wine.
#   tools/start.sh
# With a display ($DISPLAY set) the installer runs as usual until its window is closed. Without
# one, it runs inside Wine's virtual desktop on a virtual X display: the script waits for the main
# window, saves a screenshot to build/screenshot-start.png, prints its path and ends the program.
# BUILD_ROOT and JOBS are passed on to tools/build.sh; SKIP_BUILD=1 uses the build as it is.
set -eu
ROOT="${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
export BUILD_ROOT

[ "${SKIP_BUILD:-0}" = "1" ] || "$ROOT/tools/build.sh"
BUILD_DIR="$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")"
MEDIUM="$BUILD_ROOT/medium"
sh "$ROOT/tools/media/make-medium.sh" "$MEDIUM" "$BUILD_DIR"

# A prefix of its own, so that ending the program ends nothing of the tests' prefix.
PREFIX="$BUILD_DIR/start-prefix"
RUN="$BUILD_DIR/start-prefix.run"
sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD_DIR/wine-run" >"$RUN"
chmod +x "$RUN"
if [ ! -f "$PREFIX/.ready" ]; then
    echo "start: preparing the Wine prefix (first time only)"
    "$RUN" cmd /c exit 0 >/dev/null 2>&1 || true
fi
# Every program of this prefix, the installer and the driver alike, runs in Wine's virtual desktop
# "shot" (as `explorer /desktop=shot,1280x800` would give): only there do the window frames show,
# and the driver finds windows of its own desktop only.
if [ -z "${DISPLAY:-}" ] && ! grep -q '^"Desktop"="shot"' "$PREFIX/user.reg" 2>/dev/null; then
    "$RUN" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shot /f >/dev/null 2>&1
    "$RUN" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shot /d 1280x800 /f >/dev/null 2>&1
    WINEPREFIX="$PREFIX" wineserver -w
fi
ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"

if [ -n "${DISPLAY:-}" ]; then
    echo "start: running D:\\Install.exe from $MEDIUM"
    exec "$RUN" 'D:\Install.exe'
fi

SHOT="$BUILD_ROOT/screenshot-start.png"
SCRIPT="$BUILD_DIR/start-driver.txt"
cat >"$SCRIPT" <<'DRIVER'
wait-window "Установка комплекса" 120000
sleep 2000
DRIVER
CLOSE="$BUILD_DIR/start-close.txt"
cat >"$CLOSE" <<'DRIVER'
wait-window "Установка комплекса" 10000
close
wait-exit 20000
DRIVER
winpath() { echo "Z:$1" | sed 's|/|\\|g'; }

export RUN PREFIX SHOT SCRIPT CLOSE BUILD_DIR
SCRIPT_WIN="$(winpath "$SCRIPT")"
CLOSE_WIN="$(winpath "$CLOSE")"
export SCRIPT_WIN CLOSE_WIN
rm -f "$SHOT"
status=0
# shellcheck disable=SC2016 # the inner shell expands the exported variables
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    "$RUN" "D:\\Install.exe" >/dev/null 2>&1 &
    ok=0
    if timeout 180 "$RUN" "$BUILD_DIR/guidriver.exe" "$SCRIPT_WIN"; then
        import -window root "$SHOT" && ok=1
        timeout 60 "$RUN" "$BUILD_DIR/guidriver.exe" "$CLOSE_WIN" || true
    fi
    WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 30 wineserver -w 2>/dev/null || true
    [ "$ok" = 1 ]
' || status=$?
if [ "$status" -ne 0 ] || [ ! -f "$SHOT" ]; then
    echo "start: the installer's window did not come up" >&2
    exit 1
fi
echo "$SHOT"
