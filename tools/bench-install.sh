#!/bin/sh
# Measures the installation run on a padded sample medium against a plain copy of the same trees.
#   tools/bench-install.sh [SIZE_MIB]        (default 512)
# Uses the test flavour's build (BUILD_DIR overrides it; it must hold Install.exe, guidriver.exe,
# FTDIDriverInstall.exe and wine-run). In one Wine prefix of its own it drives the installer through
# the wizard with the default folder, the first recorder type and the driver step switched off,
# and times the run from the click of "Начать установку" to the final question "Установка
# завершена. Выйти из программы установки?". Then it times `cp -r` of the trees the run copies
# into the same prefix's drive C:, and prints both times and their ratio.
# The prefix and the medium are removed afterwards unless BENCH_KEEP=1.
# Picture buttons have no caption: BENCH_PICTURE_CLASS (default Button) names their window class;
# the first caption-less visible control of that class on the recorder page is clicked.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SIZE_MIB="${1:-512}"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="${BUILD_DIR:-$BUILD_ROOT/$("$ROOT/tools/test-flavour.sh")}"
PICTURE_CLASS="${BENCH_PICTURE_CLASS:-Button}"
for f in Install.exe guidriver.exe FTDIDriverInstall.exe wine-run; do
    [ -f "$BUILD_DIR/$f" ] || { echo "bench: $BUILD_DIR/$f is missing; build first (tools/build.sh)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi

WORK="$BUILD_DIR/bench"
PREFIX="$WORK/prefix"
RUN="$WORK/wine-run"
MEDIUM="$WORK/medium"
mkdir -p "$WORK"
cleanup() {
    WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 30 wineserver -w 2>/dev/null || true
    # The padded medium and its copies take several times SIZE_MIB; BENCH_KEEP=1 keeps them.
    if [ "${BENCH_KEEP:-0}" != "1" ]; then
        chmod -R u+w "$MEDIUM" 2>/dev/null || true
        rm -rf "$PREFIX" "$MEDIUM"
    fi
}
trap cleanup EXIT

echo "bench: making a $SIZE_MIB MiB medium"
sh "$ROOT/tools/make-medium.sh" --size "$SIZE_MIB" "$MEDIUM" "$BUILD_DIR"

# A fresh prefix, so the run installs into an empty C:\Holter and the copy goes to an empty folder.
rm -rf "$PREFIX"
sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD_DIR/wine-run" >"$RUN"
chmod +x "$RUN"
echo "bench: preparing the Wine prefix"
"$RUN" cmd /c exit 0 >/dev/null 2>&1 || true
# Large system fonts, so that the run ends with its final question rather than the display-scale page.
"$RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
WINEPREFIX="$PREFIX" wineserver -w
ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"

SCRIPT="$WORK/driver.txt"
cat >"$SCRIPT" <<EOF
start D:\\Install.exe
wait-window "Установка комплекса" 120000
click Далее
wait-visible Выбрать 10000
expect-text Edit 1 C:\\Holter
click Далее
wait-enabled Назад 20000
click-blank $PICTURE_CLASS 0
wait-enabled Далее 5000
click Далее
# the driver warning of the options page, in the program's timed message window
click-in * OK 20000
wait-enabled "Начать установку" 20000
click "Устанавливать драйвер"
sleep 300
expect-checked "Устанавливать драйвер" 0
mark run-start
click "Начать установку"
expect-box "Установка завершена. Выйти из программы установки?" 1800000
mark run-end
list-items
answer Yes
wait-exit 30000
EOF
OUT="$WORK/driver-out.txt"
echo "bench: driving the installer"
status=0
timeout -k 5 1900 "$RUN" "$BUILD_DIR/guidriver.exe" "Z:$(echo "$SCRIPT" | sed 's|/|\\|g')" >"$OUT" 2>&1 || status=$?
cat "$OUT"
[ "$status" -eq 0 ] || { echo "bench: the driven run failed (exit code $status)" >&2; exit 1; }
start_ms="$(sed -n 's/^mark run-start \([0-9]*\).*/\1/p' "$OUT")"
end_ms="$(sed -n 's/^mark run-end \([0-9]*\).*/\1/p' "$OUT")"
run_ms=$((end_ms - start_ms))

# The same trees with cp -r into the same drive (like the run, into the page cache: no sync).
COPY="$PREFIX/drive_c/bench-copy"
rm -rf "$COPY"
mkdir -p "$COPY"
t0="$(date +%s%N)"
for tree in DTAfb Firebird UDF FTDIDriverInstall backup Updater fonts; do
    cp -r "$MEDIUM/$tree" "$COPY/"
done
t1="$(date +%s%N)"
cp_ms=$(( (t1 - t0) / 1000000 ))
[ "$cp_ms" -gt 0 ] || cp_ms=1

echo "bench: medium $(du -sh "$MEDIUM" | cut -f1)"
echo "bench: installation run  ${run_ms} ms"
echo "bench: cp -r of the trees ${cp_ms} ms"
awk -v a="$run_ms" -v b="$cp_ms" 'BEGIN { printf "bench: ratio run / cp = %.2f\n", a / b }'
