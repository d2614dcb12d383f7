#!/bin/sh
# Where the installation run's time goes: the parts of the run timed one by one.
#   tools/bench/bench-parts.sh [SIZE_MIB]        (default 512)
# A benchmark, not a test: it prints a table and fails only when the timer cannot run.
#
# Uses the test flavour's build (BUILD_DIR overrides it; it must hold timeparts.exe,
# FTDIDriverInstall.exe, Install.exe and wine-run). Makes a fresh sample medium padded to SIZE_MIB
# (tools/media/make-medium.sh --size) and a fresh Wine prefix of its own, reads the medium (warm page
# cache) and runs tools/bench/timeparts BENCH_REPS times (default 5), each into an empty scratch folder
# on drive C:. Each invocation times, with the engine's own functions and a window like the
# progress page (bar, its text, the taskbar button, a log list, the message pump):
#   - one progress report (bar, text, pump) and the creation of the taskbar button's progress;
#   - the walk that measures what the run will copy (the database and runtime files, the backup
#     and updater trees);
#   - the database template's copy without hooks, with its chunks only counted, with a report at
#     most every 30 ms (as the run does), with a report after every chunk, through the temporary
#     name, and through it with the data flushed before the rename (the flush timed alone too);
#   - plain read/write loops at chunks of 64 KiB to 4 MiB, and one with reading and writing
#     overlapped on two threads;
#   - the backup and updater trees with the system's copy and no progress, and with progress
#     reported every 30 ms as the run does;
#   - with BENCH_RUN=1 (default) the whole run (RunInstallation, driver step off) into the scratch
#     folder, with the time of each stage.
# Prints every value and the median of each part, in ms. BENCH_KEEP=1 keeps the prefix and the
# medium (in BUILD_DIR/bench-parts).
# BENCH_AB=N (default 0: none) then times copies against each other in one more invocation,
# alternating in N rounds (timeparts "ab"): the database template by a plain read/write loop and
# with reading and writing overlapped on two threads, the backup and updater trees one file after
# the other by the system's copy and on the workers (1 reader and 1 writer, 2 and 2, 2 and 1); it prints
# the medians and the ratios pair by pair (each round's copies ran back to back).
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SIZE_MIB="${1:-512}"
REPS="${BENCH_REPS:-5}"
case "$SIZE_MIB$REPS" in *[!0-9]*) echo "bench: SIZE_MIB and BENCH_REPS are whole numbers" >&2; exit 2 ;; esac
[ "$REPS" -ge 1 ] || { echo "bench: BENCH_REPS must be at least 1" >&2; exit 2; }
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="${BUILD_DIR:-$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")}"
for f in timeparts.exe Install.exe FTDIDriverInstall.exe wine-run; do
    [ -f "$BUILD_DIR/$f" ] || { echo "bench: $BUILD_DIR/$f is missing; build first (tools/build.sh)" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi

WORK="$BUILD_DIR/bench-parts"
PREFIX="$WORK/prefix"
RUN="$WORK/wine-run"
MEDIUM="$WORK/medium"
FONTS="ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF"
mkdir -p "$WORK"
cleanup() {
    WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 30 wineserver -w 2>/dev/null || true
    if [ "${BENCH_KEEP:-0}" != "1" ]; then
        chmod -R u+w "$MEDIUM" 2>/dev/null || true
        rm -rf "$PREFIX" "$MEDIUM"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

echo "bench: making a fresh $SIZE_MIB MiB medium"
sh "$ROOT/tools/media/make-medium.sh" --size "$SIZE_MIB" "$MEDIUM" "$BUILD_DIR"
WINEPREFIX="$PREFIX" timeout 30 wineserver -k 2>/dev/null || true
rm -rf "$PREFIX"
sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD_DIR/wine-run" >"$RUN"
chmod +x "$RUN"
echo "bench: preparing the Wine prefix"
"$RUN" cmd /c exit 0 >/dev/null 2>&1 || true
WINEPREFIX="$PREFIX" wineserver -w
ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"

WHOLE=""
[ "${BENCH_RUN:-1}" = 1 ] && WHOLE=run
OUT="$WORK/parts.tsv"
: >"$OUT"
# An untimed invocation first: one-time costs of a new prefix stay out of the figures.
rep=0
while [ "$rep" -le "$REPS" ]; do
    for f in $FONTS; do rm -f "$PREFIX/drive_c/windows/Fonts/$f"; done
    rm -rf "$PREFIX/drive_c/parts"
    find "$MEDIUM" -type f -exec cat {} + >/dev/null
    "$RUN" "$BUILD_DIR/timeparts.exe" 'D:\' 'C:\parts\' $WHOLE >"$WORK/parts-$rep.txt" 2>"$WORK/parts-$rep.err" || {
        cat "$WORK/parts-$rep.err" >&2
        echo "bench: timeparts failed" >&2
        exit 1
    }
    WINEPREFIX="$PREFIX" wineserver -w
    [ "$rep" -gt 0 ] && sed "s/^/$rep\t/" "$WORK/parts-$rep.txt" | tr -d '\r' >>"$OUT"
    echo "bench: invocation $rep of $REPS done"
    rep=$((rep + 1))
done

echo
echo "bench: medium $(du -sh "$MEDIUM" | cut -f1) ($SIZE_MIB MiB asked), warm page cache, $REPS invocation(s), ms (counts where named)"
awk -F '\t' -v reps="$REPS" '
    { if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } v[$2, $1] = $3 }
    END {
        printf "| part |"; for (r = 1; r <= reps; r++) printf " #%d |", r; print " median |"
        printf "|---|"; for (r = 1; r <= reps; r++) printf "---|"; print "---|"
        for (i = 1; i <= n; i++) {
            p = order[i]; m = 0
            for (r = 1; r <= reps; r++) a[r] = v[p, r] + 0
            for (x = 1; x <= reps; x++) for (y = x + 1; y <= reps; y++) if (a[y] < a[x]) { t = a[x]; a[x] = a[y]; a[y] = t }
            med = (reps % 2) ? a[(reps + 1) / 2] : (a[reps / 2] + a[reps / 2 + 1]) / 2
            printf "| %s |", p; for (r = 1; r <= reps; r++) printf " %s |", v[p, r]; printf " %.1f |\n", med
        }
    }' "$OUT"

AB="${BENCH_AB:-0}"
case "$AB" in *[!0-9]*) echo "bench: BENCH_AB is a whole number" >&2; exit 2 ;; esac
if [ "$AB" -gt 0 ]; then
    rm -rf "$PREFIX/drive_c/parts"
    find "$MEDIUM" -type f -exec cat {} + >/dev/null
    "$RUN" "$BUILD_DIR/timeparts.exe" 'D:\' 'C:\parts\' ab "$AB" >"$WORK/ab.txt" 2>"$WORK/ab.err" || {
        cat "$WORK/ab.err" >&2
        echo "bench: timeparts ab failed" >&2
        exit 1
    }
    WINEPREFIX="$PREFIX" wineserver -w
    echo
    echo "bench: the copies against each other, $AB alternating rounds, warm page cache, ms"
    tr -d '\r' <"$WORK/ab.txt" | awk -F '\t' '
        function median(list,   n, a, i, j, t) {
            n = split(list, a, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { split($1, h, " "); round = h[2]; name = substr($1, length(h[1]) + length(h[2]) + 3)
          if (!(name in seen)) { seen[name] = 1; order[++n] = name }
          v[name, round] = $2; all[name] = all[name] " " $2; if (round > rounds) rounds = round }
        function pairs(a, b,   r, i) {
            r = ""
            for (i = 1; i <= rounds; i++) r = r " " (v[a, i] / v[b, i])
            return r
        }
        END {
            print "| copy | median | lowest | highest |"
            print "|---|---|---|---|"
            for (i = 1; i <= n; i++) { split(all[order[i]], x, " "); lo = hi = x[1]
                for (j in x) { if (x[j] + 0 < lo + 0) lo = x[j]; if (x[j] + 0 > hi + 0) hi = x[j] }
                printf "| %s | %.1f | %.1f | %.1f |\n", order[i], median(all[order[i]]), lo, hi }
            printf "ratio pair by pair, median: database overlapped / plain %.3f; trees 1 reader 1 writer / system copy %.3f; trees 2 readers 2 writers / system copy %.3f; trees 2 readers 1 writer / system copy %.3f\n",
                median(pairs(order[2], order[1])), median(pairs(order[4], order[3])), median(pairs(order[5], order[3])),
                median(pairs(order[6], order[3]))
        }'
fi
