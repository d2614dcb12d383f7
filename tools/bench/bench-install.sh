#!/bin/sh
# Measures the installation run on a padded sample medium against a baseline build of the
# installer, an NSIS peer installer doing the same file work, and a plain copy of the same trees.
#   tools/bench/bench-install.sh [SIZE_MIB]        (default 512)
# A benchmark, not a test: it prints figures and fails only when an installer cannot be driven.
#
# Uses the test flavour's build (BUILD_DIR overrides it; it must hold Install.exe, guidriver.exe,
# FTDIDriverInstall.exe, timeexec.exe and wine-run). The medium is generated fresh for every
# invocation. Sides, all timed in one Wine prefix of the script's own on the same medium:
#   run   this build's Install.exe, driven through the wizard with the default folder, the first
#         recorder type and the driver step switched off, timed from the click of "Начать
#         установку" to the final question "Установка завершена. Выйти из программы установки?"
#         (the driver's marks, GetTickCount64; the driver looks for the question every 50 ms);
#   base  the same with the Install.exe named by BENCH_BASELINE (for example one built from an
#         older commit in a worktree of its own; see docs/benchmarks.md), put on the medium in
#         place of this build's for its turns; left out when BENCH_BASELINE is empty;
#   peer  tools/bench/peer/peer.nsi built with makensis -DFROM_MEDIUM (Debian package nsis) onto the
#         medium and run silently (/S /D=C:\Holter), timed by tools/bench/timeexec from its start to its
#         end inside the running Wine session; left out when makensis is missing or BENCH_PEER=0;
#   cp    `cp -r` of the trees the run copies (DTAfb Firebird UDF backup Updater fonts) into the
#         same prefix's drive C:, timed with date(1).
# For the installers the peak resident set (VmHWM) of the installer's process is noted too: the
# largest value read from /proc every 50 ms while it runs (the peak working set under Wine).
#
# Each repetition times every side with a warm page cache (the medium just read) and, where
# allowed, a cold one (`sync; echo 3 > /proc/sys/vm/drop_caches` right before the side; for a
# driven run, after the wizard has reached "Начать установку", before the click). Without root or
# a writable /proc/sys/vm/drop_caches the cold rows are left out and the script says so.
# Before every side the installation it left is removed (C:\Holter, the copied fonts, the desktop
# link, the copy folder), so every side does the same work. An untimed run of each installer comes
# first, so that one-time costs of a new prefix do not land in the first repetition. The order of
# the sides rotates from one repetition to the next. Every side writes into the page cache only
# (no sync in the timed part).
#
# Environment: BENCH_REPS (default 3) repetitions, the median is reported (and the ratios of the
# run to every other side pair by pair, each repetition's sides having run back to back);
# BENCH_SUMMARY a file that gets the ratios and medians as "key value" lines; BENCH_BASELINE an
# Install.exe to compare with; BENCH_PEER=0 leaves the peer out; BENCH_MODES (default "warm cold")
# which caches; BENCH_UPDATE=1 times updates: every side runs over the same complete installation
# (this build's, restored before each side) instead of into an empty folder; BENCH_KEEP=1 keeps the prefix, the medium and the driver outputs (in
# BUILD_DIR/bench); BENCH_PICTURE_CLASS (default Button) is the window class of the caption-less
# recorder pictures (the first one is clicked).
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SIZE_MIB="${1:-512}"
REPS="${BENCH_REPS:-3}"
case "$SIZE_MIB$REPS" in *[!0-9]*) echo "bench: SIZE_MIB and BENCH_REPS are whole numbers" >&2; exit 2 ;; esac
[ "$REPS" -ge 1 ] || { echo "bench: BENCH_REPS must be at least 1" >&2; exit 2; }
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="${BUILD_DIR:-$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")}"
PICTURE_CLASS="${BENCH_PICTURE_CLASS:-Button}"
BASELINE="${BENCH_BASELINE:-}"
if [ -n "$BASELINE" ]; then
    [ -f "$BASELINE" ] || { echo "bench: BENCH_BASELINE: $BASELINE is not a file" >&2; exit 2; }
    BASELINE="$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")"
fi
for f in Install.exe guidriver.exe FTDIDriverInstall.exe timeexec.exe wine-run; do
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
sh "$ROOT/tools/media/make-medium.sh" --size "$SIZE_MIB" "$MEDIUM" "$BUILD_DIR"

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
    if [ -n "${INSTALLED:-}" ]; then
        # An update: every side starts from the same complete installation (fonts, link and entry
        # stay as the installation left them).
        cp -a "$INSTALLED" "$PREFIX/drive_c/Holter"
        return
    fi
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

# The installers' peak resident set: the largest VmHWM (kB) of any process of that name, read
# every 50 ms into $WORK/peak-$1 until $WORK/peak-$1.stop appears. $1: the process name.
watch_peak() {
    peak=0
    rm -f "$WORK/peak-$1.stop"
    while [ ! -f "$WORK/peak-$1.stop" ]; do
        for pid in $(pgrep -x "$1" 2>/dev/null); do
            kb="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null)"
            [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak="$kb"
        done
        echo "$peak" >"$WORK/peak-$1"
        sleep 0.05
    done
}
start_peak() { watch_peak "$1" & PEAK_PID=$!; }
stop_peak() { # name; prints the peak in MiB
    touch "$WORK/peak-$1.stop"
    wait "$PEAK_PID" 2>/dev/null || true
    awk -v kb="$(cat "$WORK/peak-$1")" 'BEGIN { printf "%.1f", kb / 1024 }'
}

# Puts an installer on the medium as D:\Install.exe (the run takes its files from its own folder).
use_installer() {
    cmp -s "$1" "$MEDIUM/Install.exe" || { chmod u+w "$MEDIUM/Install.exe"; cp "$1" "$MEDIUM/Install.exe"; }
}

# Prints "MS PEAK_MIB" of one installation run. $1: warm or cold; $2: a name for the outputs;
# $3: the Install.exe to run.
time_run() {
    reset_state
    use_installer "$3"
    [ "$1" = warm ] && warm_medium
    drive "$WIZARD" "$WORK/driver-$2-wizard.txt"
    [ "$1" = cold ] && drop_caches
    start_peak Install.exe
    drive "$TIMED" "$WORK/driver-$2-run.txt"
    WINEPREFIX="$PREFIX" wineserver -w
    peak="$(stop_peak Install.exe)"
    start_ms="$(sed -n 's/^mark run-start \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    end_ms="$(sed -n 's/^mark run-end \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    echo "$((end_ms - start_ms)) $peak"
}

# Prints "MS PEAK_MIB" of one run of the peer installer. $1: warm or cold; $2: a name for the outputs.
time_peer() {
    reset_state
    [ "$1" = warm ] && warm_medium
    [ "$1" = cold ] && drop_caches
    start_peak peer-copy.exe
    "$RUN" "$BUILD_DIR/timeexec.exe" 'D:\peer-copy.exe' /S '/D=C:\Holter' >"$WORK/driver-$2-peer.txt" 2>&1 || true
    WINEPREFIX="$PREFIX" wineserver -w
    peak="$(stop_peak peer-copy.exe)"
    ms="$(sed -n 's/^timeexec: \([0-9]*\) ms exit 0.*/\1/p' "$WORK/driver-$2-peer.txt" | tr -d '\r')"
    if [ -z "$ms" ] || [ ! -f "$PREFIX/drive_c/Holter/DTAfb/Q12.FDB" ]; then
        cat "$WORK/driver-$2-peer.txt" >&2
        echo "bench: the peer installer failed; see $WORK/driver-$2-peer.txt" >&2
        exit 1
    fi
    echo "$ms $peak"
}

# Prints "MS -" of cp -r of the trees into the same drive. $1: warm or cold.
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
    echo "$ms -"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print (m == int(m)) ? m : sprintf("%.1f", m) }'; }

SIDES="run"
CURRENT="$BUILD_DIR/Install.exe"
cp "$CURRENT" "$WORK/current-Install.exe"
CURRENT="$WORK/current-Install.exe"
[ -n "$BASELINE" ] && SIDES="$SIDES base"
if [ "${BENCH_PEER:-1}" = 1 ]; then
    if command -v makensis >/dev/null 2>&1; then
        echo "bench: building the peer installer (tools/bench/peer/peer.nsi, copying from the medium)"
        makensis -V2 -INPUTCHARSET UTF8 -DMEDIUM="$MEDIUM" -DOUT="$MEDIUM/peer-copy.exe" -DFROM_MEDIUM \
            "$ROOT/tools/bench/peer/peer.nsi" >"$WORK/makensis.txt" 2>&1 || { cat "$WORK/makensis.txt" >&2; exit 1; }
        SIDES="$SIDES peer"
    else
        echo "bench: makensis is missing (Debian package nsis); the peer installer is left out"
    fi
fi
SIDES="$SIDES cp"

# One side, one mode: prints "MS PEAK".
time_side() { # side mode name
    case "$1" in
        run) time_run "$2" "$3" "$CURRENT" ;;
        base) time_run "$2" "$3" "$BASELINE" ;;
        peer) time_peer "$2" "$3" ;;
        cp) time_cp "$2" ;;
    esac
}

echo "bench: untimed first runs"
for side in $SIDES; do
    [ "$side" = cp ] || time_side "$side" warm "warmup-$side" >/dev/null
done
INSTALLED=""
if [ "${BENCH_UPDATE:-0}" = 1 ]; then
    # Every side then runs over the installation this build's run leaves (an update of the same
    # release: every file of the medium replaced), which is restored before each side.
    time_side run warm warmup-installed >/dev/null
    rm -rf "$WORK/installed"
    cp -a "$PREFIX/drive_c/Holter" "$WORK/installed"
    INSTALLED="$WORK/installed"
    echo "bench: every side updates a complete installation (BENCH_UPDATE=1)"
fi

MODES=""
for mode in ${BENCH_MODES:-warm cold}; do
    case "$mode" in
        warm) MODES="$MODES warm" ;;
        cold) [ "$CAN_DROP" = 1 ] && MODES="$MODES cold" ;;
        *) echo "bench: BENCH_MODES takes warm and cold" >&2; exit 2 ;;
    esac
done
nsides=$(echo $SIDES | wc -w)
rep=1
while [ "$rep" -le "$REPS" ]; do
    for mode in $MODES; do
        # The order of the sides rotates by one place each repetition.
        order="$(echo $SIDES | tr ' ' '\n' | awk -v k=$(( (rep - 1) % nsides )) -v n="$nsides" '{ s[NR - 1] = $0 } END { for (i = 0; i < n; i++) print s[(i + k) % n] }')"
        line="bench: repetition $rep, $mode cache:"
        for side in $order; do
            set -- $(time_side "$side" "$mode" "$mode-$rep-$side")
            eval "T_${side}_$mode=\"\${T_${side}_$mode:-} $1\"; M_${side}_$mode=\"\${M_${side}_$mode:-} $2\""
            line="$line $side $1 ms"
        done
        echo "$line"
    done
    rep=$((rep + 1))
done
reset_state
use_installer "$BUILD_DIR/Install.exe"

# The log of the last timed run of this build, to show that the run was complete.
last="$(ls -t "$WORK"/driver-*-run-run.txt 2>/dev/null | head -n 1)"
[ -n "$last" ] && sed -n '/^list "ListBox"/,/^> answer/p' "$last" | sed '$d'

name_of() {
    case "$1" in
        run) echo "installation run" ;;
        base) echo "baseline run" ;;
        peer) echo "NSIS peer" ;;
        cp) echo "cp -r" ;;
    esac
}
echo
echo "bench: medium $(du -sh "$MEDIUM" | cut -f1) ($SIZE_MIB MiB asked), $REPS repetition(s), times in ms, peak resident set in MiB"
[ -n "$BASELINE" ] && echo "bench: baseline $BASELINE"
printf '%-6s %-18s %s %8s %10s\n' cache side "$(rep=1; while [ $rep -le "$REPS" ]; do printf '%8s' "#$rep"; rep=$((rep + 1)); done)" median "peak MiB"
for mode in $MODES; do
    for side in $SIDES; do
        eval "times=\$T_${side}_$mode; peaks=\$M_${side}_$mode"
        # shellcheck disable=SC2086
        med="$(median $times)"
        pk="-"
        [ "$side" = cp ] || pk="$(median $peaks)"
        printf '%-6s %-18s %s %8s %10s\n' "$mode" "$(name_of "$side")" "$(printf '%8s' $times)" "$med" "$pk"
        eval "MED_${side}_$mode=$med"
    done
done
# The ratios of the medians, and pair by pair: each repetition's run against the other side's
# time in the same repetition (the sides of one repetition ran back to back), with the median,
# lowest and highest of those ratios. BENCH_SUMMARY names a file that gets them as "key value".
SUMMARY_FILE="${BENCH_SUMMARY:-}"
[ -z "$SUMMARY_FILE" ] || : >"$SUMMARY_FILE"
summary() { [ -z "$SUMMARY_FILE" ] || echo "$1 $2" >>"$SUMMARY_FILE"; }
# Prints "MEDIAN MIN MAX" of the ratios a/b of two lists of the same length.
pair_ratios() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, x, " "); split(b, y, " ")
        for (i = 1; i <= n; i++) r[i] = x[i] / y[i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
        m = (n % 2) ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
        printf "%.3f %.3f %.3f\n", m, r[1], r[n] }'
}
compare() { # mode side goal-text key
    eval "a=\$T_run_$1; b=\$T_$2_$1; ma=\$MED_run_$1; mb=\$MED_$2_$1"
    set -- "$1" "$2" "$3" "$4" $(pair_ratios "$a" "$b")
    ratio="$(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.3f", a / b }')"
    echo "bench: $1 cache: run / $(name_of "$2") = $ratio (medians); pair by pair median $5 (lowest $6, highest $7)${3:+ ($3)}"
    summary "$1_$4_medians" "$ratio"
    summary "$1_$4_pairs" "$5"
}
for mode in $MODES; do
    compare "$mode" cp "goal at most 2.5" run_cp
    [ -z "$BASELINE" ] || compare "$mode" base "goal at most 1.00" run_base
    case " $SIDES " in *" peer "*) compare "$mode" peer "goal at most 0.70" run_peer ;; esac
    for side in $SIDES; do
        eval "summary ${mode}_${side}_median \$MED_${side}_$mode"
        [ "$side" = cp ] || eval "summary ${mode}_${side}_peak_mib \$(median \$M_${side}_$mode)"
    done
done
eval "peaks=\$M_run_$(echo $MODES | cut -d' ' -f1)"
# shellcheck disable=SC2086
echo "bench: the run's peak resident set, highest of every repetition: $(printf '%s\n' $peaks | sort -n | tail -n 1) MiB (goal at most 48)"
summary run_peak_mib_highest "$(printf '%s\n' $peaks | sort -n | tail -n 1)"
[ "$CAN_DROP" = 1 ] || echo "bench: cold cache not measured: the page cache could not be dropped"
