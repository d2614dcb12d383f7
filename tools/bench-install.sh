#!/bin/sh
# Measures the installation run on a padded sample medium against a plain copy of the same trees.
#   tools/bench-install.sh [SIZE_MIB]        (default 512)
# A benchmark, not a test: it prints figures and fails only when the installer cannot be driven.
#
# Uses the test flavour's build (BUILD_DIR overrides it; it must hold Install.exe, guidriver.exe,
# FTDIDriverInstall.exe and wine-run). The medium is generated fresh for every invocation.
# In one Wine prefix of its own it drives the installer through the wizard with the default folder,
# the first recorder type and the driver step switched off, and times the run from the click of
# "Начать установку" to the final question "Установка завершена. Выйти из программы установки?"
# (the driver's marks, GetTickCount64; the driver looks for the question every 50 ms). The other
# side is `cp -r` of the trees the run copies (DTAfb Firebird UDF backup Updater fonts) into the
# same prefix's drive C:, timed with date(1). Both sides write into the page cache (no sync).
#
# Each repetition times both sides twice:
#   warm  the medium was just read, so it is in the page cache;
#   cold  `sync; echo 3 > /proc/sys/vm/drop_caches` right before the side is timed (for the run:
#         after the wizard has reached "Начать установку", before the click). Needs root and a
#         writable /proc/sys/vm/drop_caches; without them the cold rows are left out and the
#         script says so.
# Before every side the installation it left is removed (C:\Holter, the copied fonts, the desktop
# link, the copy folder), so every repetition does the same work. An untimed run comes first, so
# that one-time costs of a new prefix do not land in the first repetition. The order of the two
# sides alternates between repetitions.
#
# Environment: BENCH_REPS (default 3) repetitions, the median is reported; BENCH_KEEP=1 keeps the
# prefix, the medium and the driver outputs (in BUILD_DIR/bench); BENCH_PICTURE_CLASS (default
# Button) is the window class of the caption-less recorder pictures (the first one is clicked).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SIZE_MIB="${1:-512}"
REPS="${BENCH_REPS:-3}"
case "$SIZE_MIB$REPS" in *[!0-9]*) echo "bench: SIZE_MIB and BENCH_REPS are whole numbers" >&2; exit 2 ;; esac
[ "$REPS" -ge 1 ] || { echo "bench: BENCH_REPS must be at least 1" >&2; exit 2; }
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
COPY="$PREFIX/drive_c/bench-copy"
TREES="DTAfb Firebird UDF backup Updater fonts"
FONTS="ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF"
mkdir -p "$WORK"
cleanup() {
    WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 30 wineserver -w 2>/dev/null || true
    # The padded medium and its copies take several times SIZE_MIB; BENCH_KEEP=1 keeps them.
    if [ "${BENCH_KEEP:-0}" != "1" ]; then
        chmod -R u+w "$MEDIUM" 2>/dev/null || true
        rm -rf "$PREFIX" "$MEDIUM" "$WORK"/driver-*.txt
    fi
}
trap cleanup EXIT

echo "bench: making a fresh $SIZE_MIB MiB medium"
sh "$ROOT/tools/make-medium.sh" --size "$SIZE_MIB" "$MEDIUM" "$BUILD_DIR"

# A fresh prefix, so the run installs into an empty C:\Holter and the copy goes to an empty folder.
WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
rm -rf "$PREFIX"
sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD_DIR/wine-run" >"$RUN"
chmod +x "$RUN"
echo "bench: preparing the Wine prefix"
"$RUN" cmd /c exit 0 >/dev/null 2>&1 || true
# Large system fonts, so that the run ends with its final question rather than the display-scale page.
"$RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
WINEPREFIX="$PREFIX" wineserver -w
ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"

CAN_DROP=0
if [ -w /proc/sys/vm/drop_caches ] && sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches' 2>/dev/null; then
    CAN_DROP=1
else
    echo "bench: cannot drop the page cache (needs root and a writable /proc/sys/vm/drop_caches);" \
         "only warm-cache figures are measured"
fi
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
# Reads the medium, so that a warm side finds it in the page cache.
warm_medium() { find "$MEDIUM" -type f -exec cat {} + >/dev/null; }

# Removes what a run or a copy left, so that the next one does the same work again.
reset_state() {
    rm -rf "$PREFIX/drive_c/Holter" "$COPY"
    for f in $FONTS; do rm -f "$PREFIX/drive_c/windows/Fonts/$f"; done
    find "$PREFIX/drive_c/users" -path '*/Desktop/*.lnk' -delete 2>/dev/null || true
}

# Two driver scripts: the first leads the wizard to "Начать установку" and leaves the installer
# running; the second attaches to it, clicks and waits for the final question. Between them the
# page cache can be dropped without a program start landing in the timed part.
to_dos() { printf 'Z:%s\n' "$1" | sed 's|/|\\|g'; }
WIZARD="$WORK/driver-wizard.txt"
cat >"$WIZARD" <<EOF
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
EOF
TIMED="$WORK/driver-run.txt"
cat >"$TIMED" <<EOF
wait-window "Установка комплекса" 20000
mark run-start
click "Начать установку"
expect-box "Установка завершена. Выйти из программы установки?" 1800000
mark run-end
list-items
answer Yes
wait-exit 30000
EOF

drive() { # script output
    status=0
    timeout -k 5 1900 "$RUN" "$BUILD_DIR/guidriver.exe" "$(to_dos "$1")" >"$2" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$2" >&2
        echo "bench: the driven run failed (exit code $status); see $2" >&2
        exit 1
    fi
}

# Prints the milliseconds of one installation run. $1: warm or cold; $2: a name for the outputs.
time_run() {
    reset_state
    [ "$1" = warm ] && warm_medium
    drive "$WIZARD" "$WORK/driver-$2-wizard.txt"
    [ "$1" = cold ] && drop_caches
    drive "$TIMED" "$WORK/driver-$2-run.txt"
    WINEPREFIX="$PREFIX" wineserver -w
    start_ms="$(sed -n 's/^mark run-start \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    end_ms="$(sed -n 's/^mark run-end \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    echo $((end_ms - start_ms))
}

# Prints the milliseconds of cp -r of the trees into the same drive. $1: warm or cold.
time_cp() {
    reset_state
    mkdir -p "$COPY"
    [ "$1" = warm ] && warm_medium
    [ "$1" = cold ] && drop_caches
    t0="$(date +%s%N)"
    for tree in $TREES; do cp -r "$MEDIUM/$tree" "$COPY/"; done
    t1="$(date +%s%N)"
    ms=$(( (t1 - t0) / 1000000 ))
    [ "$ms" -gt 0 ] || ms=1
    echo "$ms"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "bench: untimed first run"
time_run warm warmup >/dev/null

MODES=warm
[ "$CAN_DROP" = 1 ] && MODES="warm cold"
RUN_warm="" CP_warm="" RUN_cold="" CP_cold=""
rep=1
while [ "$rep" -le "$REPS" ]; do
    for mode in $MODES; do
        if [ $((rep % 2)) -eq 1 ]; then
            r="$(time_run "$mode" "$mode-$rep")"; c="$(time_cp "$mode")"
        else
            c="$(time_cp "$mode")"; r="$(time_run "$mode" "$mode-$rep")"
        fi
        echo "bench: repetition $rep, $mode cache: run $r ms, cp -r $c ms"
        eval "RUN_$mode=\"\$RUN_$mode $r\"; CP_$mode=\"\$CP_$mode $c\""
    done
    rep=$((rep + 1))
done
reset_state

# The log of the last timed run, to show that the run was complete.
last="$(ls -t "$WORK"/driver-*-run.txt | head -n 1)"
sed -n '/^list "ListBox"/,/^> answer/p' "$last" | sed '$d'

echo
echo "bench: medium $(du -sh "$MEDIUM" | cut -f1) ($SIZE_MIB MiB asked), $REPS repetition(s), times in ms"
printf '%-6s %-18s %s %8s\n' cache side "$(rep=1; while [ $rep -le "$REPS" ]; do printf '%8s' "#$rep"; rep=$((rep + 1)); done)" median
for mode in $MODES; do
    eval "runs=\$RUN_$mode; cps=\$CP_$mode"
    # shellcheck disable=SC2086
    rm_="$(median $runs)"; cm_="$(median $cps)"
    printf '%-6s %-18s %s %8s\n' "$mode" "installation run" "$(printf '%8s' $runs)" "$rm_"
    printf '%-6s %-18s %s %8s\n' "$mode" "cp -r" "$(printf '%8s' $cps)" "$cm_"
    eval "MED_RUN_$mode=$rm_; MED_CP_$mode=$cm_"
done
for mode in $MODES; do
    eval "a=\$MED_RUN_$mode; b=\$MED_CP_$mode"
    awk -v m="$mode" -v a="$a" -v b="$b" 'BEGIN { printf "bench: %s cache ratio run / cp = %.2f (target at most 1.20)\n", m, a / b }'
done
[ "$CAN_DROP" = 1 ] || echo "bench: cold cache not measured: the page cache could not be dropped"
