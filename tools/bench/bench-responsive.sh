#!/bin/sh
# Measures how long the installer's window stands still during the installation run.
#   tools/bench/bench-responsive.sh [SIZE_MIB]        (default 512)
# A benchmark, not a test: it prints figures and fails only when the installer cannot be driven.
#
# Uses the test flavour's build (BUILD_DIR overrides it; it must hold Install.exe, guidriver.exe,
# respprobe.exe, FTDIDriverInstall.exe and wine-run). In one Wine prefix of its own (large system
# fonts, so that the run ends with its final question) it drives the installer through the wizard
# with the default folder, the first recorder type and the driver step switched off, clicks
# "Начать установку" and waits for the final question "Установка завершена. Выйти из программы
# установки?", as tools/bench/bench-install.sh does. Beside the run, tools/bench/respprobe sends the main
# window WM_NULL every 50 ms and measures how long each call takes to return, noting the last line
# of the progress log at the time: the probe counts its samples from the moment the run writes
# its first log line (just after the click) and stops at the final question.
#
# Two media, each a fresh sample medium padded with tools/media/make-medium.sh --size:
#   warm  the medium folder itself as drive D:, read just before (in the page cache);
#   cd    the same medium read through tools/media/fusemedium.py at a CD's speed (BENCH_RATE bytes/s,
#         default 7000000: a 48x drive reads about 7.37 MB/s), with the page cache dropped
#         (`sync; echo 3 > /proc/sys/vm/drop_caches`) after the wizard has reached its options
#         page and before the click, where that is allowed. The FUSE medium keeps no page cache
#         from one opening of a file to the next, so its files are read at that speed in any case.
# Per medium it prints, for every repetition and as medians: the run's time (click to final
# question, the driver's marks), the probe's number of samples, its longest wait and the log line it
# fell in, and the 99th percentile of the waits. The probe's reports and every sample stay in
# BUILD_DIR/bench-responsive/probe-<medium>-<n>.txt and .tsv.
#
# Environment:
#   BENCH_MEDIA     which media, default "warm cd"
#   BENCH_REPS      repetitions on the warm medium (default 3)
#   BENCH_CD_REPS   repetitions on the CD-speed medium (default 1; 512 MiB take about 75 s a run)
#   BENCH_CD_MIB    size of the CD-speed medium in MiB (default SIZE_MIB; another size gets a
#                   medium of its own)
#   BENCH_RATE      the CD-speed medium's rate in bytes/s (default 7000000)
#   BENCH_READAHEAD the CD-speed drive's read-ahead buffer in bytes (default 2097152, a CD drive's
#                   2 MiB; 0: none, every gap between two reads is lost device time)
#   BENCH_CD_READ=0 leaves out the reference read: after the CD-speed runs the script prints the
#                   medium's limit (the bytes the run reads at BENCH_RATE) and times `cat` of the
#                   same files through a fresh CD-speed mount, what the medium delivers at best
#   BENCH_DRIVER=1  the driver step switched on (its question answered "Yes"; the stand-in driver
#                   installer runs)
#   BENCH_INTERVAL  the probe's sample interval in ms (default 50)
#   BENCH_BASELINE  an Install.exe to compare with (for example one built from an older commit in a
#                   worktree of its own): put on the medium in place of this build's for its turns,
#                   the two alternating on every medium (the order rotating from one repetition to
#                   the next), with the ratio of their run times as medians and pair by pair
#   BENCH_SUMMARY   a file that gets the figures as "key value" lines (tools/bench/bench-goals.sh reads it)
#   BENCH_KEEP=1    keeps the prefix, the media and the driver outputs
#   BENCH_PICTURE_CLASS  window class of the caption-less recorder pictures (default Button)
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SIZE_MIB="${1:-512}"
REPS="${BENCH_REPS:-3}"
CD_REPS="${BENCH_CD_REPS:-1}"
CD_MIB="${BENCH_CD_MIB:-$SIZE_MIB}"
RATE="${BENCH_RATE:-7000000}"
READAHEAD="${BENCH_READAHEAD:-2097152}"
MEDIA="${BENCH_MEDIA:-warm cd}"
DRIVER="${BENCH_DRIVER:-0}"
INTERVAL="${BENCH_INTERVAL:-50}"
case "$SIZE_MIB$REPS$CD_REPS$CD_MIB$RATE$READAHEAD$INTERVAL" in
    *[!0-9]*) echo "bench: SIZE_MIB, BENCH_REPS, BENCH_CD_REPS, BENCH_CD_MIB, BENCH_RATE and BENCH_INTERVAL are whole numbers" >&2; exit 2 ;;
esac
for m in $MEDIA; do
    case "$m" in warm | cd) ;; *) echo "bench: BENCH_MEDIA takes warm and cd" >&2; exit 2 ;; esac
done
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="${BUILD_DIR:-$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")}"
PICTURE_CLASS="${BENCH_PICTURE_CLASS:-Button}"
for f in Install.exe guidriver.exe respprobe.exe FTDIDriverInstall.exe wine-run; do
    [ -f "$BUILD_DIR/$f" ] || { echo "bench: $BUILD_DIR/$f is missing; build first (tools/build.sh)" >&2; exit 1; }
done
BASELINE="${BENCH_BASELINE:-}"
if [ -n "$BASELINE" ]; then
    [ -f "$BASELINE" ] || { echo "bench: BENCH_BASELINE: $BASELINE is not a file" >&2; exit 2; }
    BASELINE="$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")"
fi

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi

WORK="$BUILD_DIR/bench-responsive"
PREFIX="$WORK/prefix"
RUN="$WORK/wine-run"
MEDIUM="$WORK/medium"
MEDIUM_CD="$MEDIUM"
[ "$CD_MIB" = "$SIZE_MIB" ] || MEDIUM_CD="$WORK/medium-cd"
CD="$WORK/cd"
FUSE="$ROOT/tools/media/fusemedium.py"
FONTS="ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF"
FINAL="Установка завершена. Выйти из программы установки?"
mkdir -p "$WORK"
rm -f "$WORK"/probe-*

unmount_cd() { "$FUSE" --unmount "$CD" --pid-file "$WORK/cd.pid" >/dev/null || true; }
cleanup() {
    WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 30 wineserver -w 2>/dev/null || true
    unmount_cd
    if [ "${BENCH_KEEP:-0}" != "1" ]; then
        chmod -R u+w "$MEDIUM" "$MEDIUM_CD" 2>/dev/null || true
        rm -rf "$PREFIX" "$MEDIUM" "$MEDIUM_CD" "$WORK"/driver-*.txt
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

case " $MEDIA " in *" warm "*) need_warm=1 ;; *) need_warm=0 ;; esac
case " $MEDIA " in *" cd "*) need_cd=1 ;; *) need_cd=0 ;; esac
# The untimed first run uses the page-cache medium, so that one is always made.
echo "bench: making a fresh $SIZE_MIB MiB medium"
sh "$ROOT/tools/media/make-medium.sh" --size "$SIZE_MIB" "$MEDIUM" "$BUILD_DIR"
if [ "$need_cd" = 1 ] && [ "$MEDIUM_CD" != "$MEDIUM" ]; then
    echo "bench: making a fresh $CD_MIB MiB medium for the CD-speed runs"
    sh "$ROOT/tools/media/make-medium.sh" --size "$CD_MIB" "$MEDIUM_CD" "$BUILD_DIR"
fi

# A fresh prefix, so the run installs into an empty C:\Holter.
WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
rm -rf "$PREFIX"
sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD_DIR/wine-run" >"$RUN"
chmod +x "$RUN"
echo "bench: preparing the Wine prefix"
"$RUN" cmd /c exit 0 >/dev/null 2>&1 || true
# Large system fonts, so that the run ends with its final question rather than the display-scale page.
"$RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
# A program that crashes prints its backtrace and ends, rather than waiting in a crash dialog.
"$RUN" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
WINEPREFIX="$PREFIX" wineserver -w

CAN_DROP=0
if [ -w /proc/sys/vm/drop_caches ] && sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches' 2>/dev/null; then
    CAN_DROP=1
elif [ "$need_cd" = 1 ]; then
    echo "bench: cannot drop the page cache (needs root and a writable /proc/sys/vm/drop_caches);" \
         "the CD-speed medium is still read at its rate, since it keeps no cache between openings"
fi
drop_caches() { [ "$CAN_DROP" = 0 ] || { sync; echo 3 >/proc/sys/vm/drop_caches; }; }
warm_medium() { find "$MEDIUM" -type f -exec cat {} + >/dev/null; }

reset_state() {
    rm -rf "$PREFIX/drive_c/Holter"
    for f in $FONTS; do rm -f "$PREFIX/drive_c/windows/Fonts/$f"; done
    find "$PREFIX/drive_c/users" -path '*/Desktop/*.lnk' -delete 2>/dev/null || true
}

# Maps drive D: to the medium of a kind: the folder itself, or the FUSE mount at CD speed.
map_medium() { # warm|cd
    if [ "$1" = cd ]; then
        "$FUSE" "$MEDIUM_CD" "$CD" --rate "$RATE" --readahead "$READAHEAD" --daemon --pid-file "$WORK/cd.pid" \
            --log "$WORK/cd.log" >/dev/null
        ln -sfn "$CD" "$PREFIX/dosdevices/d:"
    else
        ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"
    fi
}

to_dos() { printf 'Z:%s\n' "$1" | sed 's|/|\\|g'; }
WIZARD="$WORK/driver-wizard.txt"
{
    cat <<EOF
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
EOF
    if [ "$DRIVER" != 1 ]; then
        cat <<'EOF'
click "Устанавливать драйвер"
sleep 300
expect-checked "Устанавливать драйвер" 0
EOF
    else
        echo 'expect-checked "Устанавливать драйвер" 1'
    fi
} >"$WIZARD"
TIMED="$WORK/driver-run.txt"
{
    cat <<EOF
wait-window "Установка комплекса" 20000
mark run-start
click "Начать установку"
EOF
    if [ "$DRIVER" = 1 ]; then
        cat <<'EOF'
expect-box "Подключите интерфейсный блок" 1800000
answer Yes
EOF
    fi
    cat <<EOF
expect-box "$FINAL" 1800000
mark run-end
list-items
answer Yes
wait-exit 30000
EOF
} >"$TIMED"

drive() { # script output
    status=0
    timeout -k 5 1900 "$RUN" "$BUILD_DIR/guidriver.exe" "$(to_dos "$1")" >"$2" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$2" >&2
        echo "bench: the driven run failed (exit code $status); see $2" >&2
        exit 1
    fi
}

# One run with the probe beside it. $1: warm or cd; $2: a name for the outputs.
# Prints "RUN_MS SAMPLES LONGEST_MS P99_MS" on the first line and the longest wait's step on the second.
probe_run() {
    reset_state
    map_medium "$1"
    [ "$1" = warm ] && warm_medium
    drive "$WIZARD" "$WORK/driver-$2-wizard.txt"
    [ "$1" = cd ] && drop_caches
    ready="$WORK/probe-$2.ready"
    report="$WORK/probe-$2.txt"
    rm -f "$ready" "$report"
    "$RUN" "$BUILD_DIR/respprobe.exe" --interval "$INTERVAL" --from-log --until-box "$FINAL" \
        --ready-file "$(to_dos "$ready")" --out "$(to_dos "$report")" --samples "$(to_dos "$WORK/probe-$2.tsv")" \
        >"$WORK/probe-$2.log" 2>&1 &
    probe=$!
    waited=0
    while [ ! -f "$ready" ]; do
        if ! kill -0 "$probe" 2>/dev/null || [ "$waited" -ge 600 ]; then
            cat "$WORK/probe-$2.log" >&2
            echo "bench: the probe did not start watching the window" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    drive "$TIMED" "$WORK/driver-$2-run.txt"
    # The probe ends at the final question; one that hangs is ended after 30 s.
    waited=0
    while kill -0 "$probe" 2>/dev/null && [ "$waited" -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill "$probe" 2>/dev/null || true
    status=0
    wait "$probe" || status=$?
    WINEPREFIX="$PREFIX" wineserver -w
    [ "$1" = cd ] && unmount_cd
    if [ "$status" -ne 0 ] || [ ! -f "$report" ]; then
        cat "$WORK/probe-$2.log" >&2
        echo "bench: the probe failed (exit code $status)" >&2
        exit 1
    fi
    start_ms="$(sed -n 's/^mark run-start \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    end_ms="$(sed -n 's/^mark run-end \([0-9]*\).*/\1/p' "$WORK/driver-$2-run.txt")"
    samples="$(sed -n 's/^samples: //p' "$report")"
    longest="$(sed -n 's/^longest wait: \([0-9.]*\) ms/\1/p' "$report")"
    p99="$(sed -n 's/^99th percentile: \([0-9.]*\) ms/\1/p' "$report")"
    echo "$((end_ms - start_ms)) $samples $longest $p99"
    sed -n "s/^longest wait's step: //p" "$report"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print (m == int(m)) ? m : sprintf("%.1f", m) }'; }

echo "bench: untimed first run"
reset_state
map_medium warm
drive "$WIZARD" "$WORK/driver-warmup-wizard.txt"
drive "$TIMED" "$WORK/driver-warmup-run.txt"
WINEPREFIX="$PREFIX" wineserver -w
if [ -n "$BASELINE" ]; then
    echo "bench: untimed first run of the baseline"
    reset_state
    for m in "$MEDIUM" "$MEDIUM_CD"; do chmod u+w "$m/Install.exe"; cp "$BASELINE" "$m/Install.exe"; done
    drive "$WIZARD" "$WORK/driver-warmup-base-wizard.txt"
    drive "$TIMED" "$WORK/driver-warmup-base-run.txt"
    WINEPREFIX="$PREFIX" wineserver -w
fi

SUMMARY_FILE="${BENCH_SUMMARY:-}"
[ -z "$SUMMARY_FILE" ] || : >"$SUMMARY_FILE"
summary() { [ -z "$SUMMARY_FILE" ] || echo "$1 $2" >>"$SUMMARY_FILE"; }
# Puts an installer on the media as D:\Install.exe for its turns.
cp "$BUILD_DIR/Install.exe" "$WORK/current-Install.exe"
use_installer() {
    for m in "$MEDIUM" "$MEDIUM_CD"; do
        [ -d "$m" ] || continue
        cmp -s "$1" "$m/Install.exe" || { chmod u+w "$m/Install.exe"; cp "$1" "$m/Install.exe"; }
    done
}
installer_of() { if [ "$1" = base ]; then echo "$BASELINE"; else echo "$WORK/current-Install.exe"; fi; }
SIDES="run"
[ -z "$BASELINE" ] || SIDES="run base"
nsides=$(echo $SIDES | wc -w)
# Prints "MEDIAN MIN MAX" of the ratios a/b of two lists of the same length.
pair_ratios() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        n = split(a, x, " "); split(b, y, " ")
        for (i = 1; i <= n; i++) r[i] = x[i] / y[i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
        m = (n % 2) ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
        printf "%.3f %.3f %.3f\n", m, r[1], r[n] }'
}

SUMMARY=""
for kind in $MEDIA; do
    reps="$REPS"
    size="$SIZE_MIB"
    if [ "$kind" = cd ]; then reps="$CD_REPS"; size="$CD_MIB"; fi
    for side in $SIDES; do eval "runs_$side='' longests_$side='' p99s_$side='' lines_$side=''"; done
    rep=1
    while [ "$rep" -le "$reps" ]; do
        # The order of the sides rotates by one place each repetition.
        order="$(echo $SIDES | tr ' ' '\n' | awk -v k=$(( (rep - 1) % nsides )) -v n="$nsides" '{ s[NR - 1] = $0 } END { for (i = 0; i < n; i++) print s[(i + k) % n] }')"
        for side in $order; do
            use_installer "$(installer_of "$side")"
            out="$(probe_run "$kind" "$kind-$rep-$side")"
            set -- $(echo "$out" | head -n 1)
            step="$(echo "$out" | sed -n 2p)"
            echo "bench: $kind #$rep $side: run $1 ms, $2 samples, longest wait $3 ms in $step, p99 $4 ms"
            eval "runs_$side=\"\$runs_$side $1\" longests_$side=\"\$longests_$side $3\" p99s_$side=\"\$p99s_$side $4\""
            line="$(printf '  #%-3s %9s %8s %11s %8s  %s' "$rep" "$1" "$2" "$3" "$4" "$step")"
            eval "lines_$side=\"\$lines_$side\$line
\""
        done
        rep=$((rep + 1))
    done
    for side in $SIDES; do
        eval "runs=\$runs_$side longests=\$longests_$side p99s=\$p99s_$side lines=\$lines_$side"
        eval "RUNS_${kind}_$side=\"\$runs\""
        # shellcheck disable=SC2086
        SUMMARY="$SUMMARY
$kind medium ($size MiB$([ "$kind" = cd ] && echo ", $RATE bytes/s")), $([ "$side" = base ] && echo "baseline $BASELINE" || echo "this build")
  rep   run (ms)  samples  longest(ms)  p99(ms)  step of the longest wait
$lines  median $(printf '%9s %8s %11s %8s' "$(median $runs)" "" "$(median $longests)" "$(median $p99s)")
  highest longest wait: $(printf '%s\n' $longests | sort -n | tail -n 1) ms
"
        # shellcheck disable=SC2086
        summary "${kind}_${side}_run_median" "$(median $runs)"
        # shellcheck disable=SC2086
        summary "${kind}_${side}_longest_median" "$(median $longests)"
        summary "${kind}_${side}_longest_highest" "$(printf '%s\n' $longests | sort -n | tail -n 1)"
    done
    if [ -n "$BASELINE" ]; then
        eval "a=\$RUNS_${kind}_run b=\$RUNS_${kind}_base"
        # shellcheck disable=SC2086
        ratio="$(awk -v a="$(median $a)" -v b="$(median $b)" 'BEGIN { printf "%.3f", a / b }')"
        set -- $(pair_ratios "$a" "$b")
        SUMMARY="$SUMMARY  run / baseline on the $kind medium: $ratio (medians); pair by pair median $1 (lowest $2, highest $3)
"
        summary "${kind}_run_base_medians" "$ratio"
        summary "${kind}_run_base_pairs" "$1"
    fi
done
CD_RUNS="${RUNS_cd_run:-}"
reset_state
use_installer "$WORK/current-Install.exe"

last="$(ls -t "$WORK"/driver-*-run.txt | head -n 1)"
echo
echo "bench: the log of the last run:"
sed -n '/^list "ListBox"/,/^> answer/p' "$last" | sed '$d'
echo
echo "bench: the window's waits during the run (probe interval $INTERVAL ms, driver step $([ "$DRIVER" = 1 ] && echo on || echo off))"
printf '%s' "$SUMMARY"
# The CD-speed medium's own limit: the bytes of the trees the run reads, at the medium's rate; and
# what the medium delivers to a plain sequential reader: `cat` of the same files, one after the
# other, through a fresh mount with the page cache dropped (BENCH_CD_READ=0 leaves it out).
if [ "$need_cd" = 1 ]; then
    trees="DTAfb Firebird UDF fonts backup Updater"
    [ "$DRIVER" = 1 ] && trees="$trees FTDIDriverInstall"
    bytes="$(cd "$MEDIUM_CD" && find $trees -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')"
    # shellcheck disable=SC2086
    awk -v b="$bytes" -v r="$RATE" -v m="$(median $CD_RUNS)" 'BEGIN {
        limit = b * 1000 / r
        printf "bench: CD-speed medium: the run reads %d bytes; at %d bytes/s that takes %.0f ms; the run'"'"'s median %s ms is %.3f of it (goal at most 1.02)\n", b, r, limit, m, m / limit }'
    summary cd_limit_ms "$(awk -v b="$bytes" -v r="$RATE" 'BEGIN { printf "%.0f", b * 1000 / r }')"
    # shellcheck disable=SC2086
    summary cd_run_limit_ratio "$(awk -v b="$bytes" -v r="$RATE" -v m="$(median $CD_RUNS)" 'BEGIN { printf "%.3f", m / (b * 1000 / r) }')"
    if [ -n "$BASELINE" ]; then
        # shellcheck disable=SC2086
        summary cd_base_limit_ratio "$(awk -v b="$bytes" -v r="$RATE" -v m="$(median $RUNS_cd_base)" 'BEGIN { printf "%.3f", m / (b * 1000 / r) }')"
    fi
    if [ "${BENCH_CD_READ:-1}" = 1 ]; then
        map_medium cd
        drop_caches
        t0="$(date +%s%N)"
        (cd "$CD" && find $trees -type f -exec cat {} + >/dev/null)
        t1="$(date +%s%N)"
        unmount_cd
        awk -v b="$bytes" -v r="$RATE" -v m="$(median $CD_RUNS)" -v c="$(( (t1 - t0) / 1000000 ))" 'BEGIN {
            printf "bench: CD-speed medium: cat of the same files takes %d ms, %.3f of the limit; the run'"'"'s median is %.3f of that\n", c, c / (b * 1000 / r), m / c }'
        summary cd_cat_ms "$(( (t1 - t0) / 1000000 ))"
    fi
fi
[ "$CAN_DROP" = 1 ] || echo "bench: the page cache could not be dropped"
