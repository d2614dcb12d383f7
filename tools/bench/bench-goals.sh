#!/bin/sh
# The speed, responsiveness and memory goals of the installation run, measured in one invocation:
# tools/bench/bench-install.sh (the run against the equal-work NSIS peer, `cp -r` and, where given, a
# baseline build; page cache warm) and then tools/bench/bench-responsive.sh (the window's waits with the
# driver step on, from the page cache and at CD speed, against the same baseline), on the same
# machine one right after the other; then the goals side by side.
#   tools/bench/bench-goals.sh [SIZE_MIB]        (default 512)
# A benchmark, not a test: it prints figures and fails only when a script fails.
#
# Environment:
#   BENCH_REPS      repetitions of every side on the page-cache medium, in both scripts (default 9;
#                   the sides alternate, the order rotating from one repetition to the next)
#   BENCH_CD_REPS   CD-speed runs of every side (default 3; about 80 s each at 512 MiB)
#   BENCH_BASELINE  an Install.exe to compare with, in both scripts (today's main: see
#                   docs/benchmarks.md for building it in a worktree of its own)
#   BUILD_DIR and the other variables of the two scripts pass through to them.
# Both scripts' own output is printed as it comes; their figures are kept in
# BUILD_DIR/bench-goals/*.sum ("key value" lines) and the whole output in BUILD_DIR/bench-goals/log.txt.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SIZE_MIB="${1:-512}"
REPS="${BENCH_REPS:-9}"
CD_REPS="${BENCH_CD_REPS:-3}"
case "$SIZE_MIB$REPS$CD_REPS" in *[!0-9]*) echo "bench: SIZE_MIB, BENCH_REPS and BENCH_CD_REPS are whole numbers" >&2; exit 2 ;; esac
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
BUILD_DIR="${BUILD_DIR:-$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")}"
export BUILD_DIR
WORK="$BUILD_DIR/bench-goals"
mkdir -p "$WORK"
rm -f "$WORK"/*.sum
LOG="$WORK/log.txt"
: >"$LOG"
say() { echo "$*" | tee -a "$LOG"; }

say "bench: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown), nproc $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg)"
say "bench: BENCH_REPS=$REPS BENCH_CD_REPS=$CD_REPS BENCH_BASELINE=${BENCH_BASELINE:-none} SIZE_MIB=$SIZE_MIB"

BENCH_SUMMARY="$WORK/install.sum" BENCH_MODES=warm BENCH_REPS="$REPS" \
    sh "$ROOT/tools/bench/bench-install.sh" "$SIZE_MIB" 2>&1 | tee -a "$LOG"
[ -s "$WORK/install.sum" ] || { say "bench: tools/bench/bench-install.sh failed"; exit 1; }
say "bench: load $(cut -d' ' -f1-3 /proc/loadavg)"
BENCH_SUMMARY="$WORK/responsive.sum" BENCH_DRIVER=1 BENCH_MEDIA="warm cd" BENCH_REPS="$REPS" BENCH_CD_REPS="$CD_REPS" \
    sh "$ROOT/tools/bench/bench-responsive.sh" "$SIZE_MIB" 2>&1 | tee -a "$LOG"
[ -s "$WORK/responsive.sum" ] || { say "bench: tools/bench/bench-responsive.sh failed"; exit 1; }
say "bench: load $(cut -d' ' -f1-3 /proc/loadavg)"

value() { # file key
    sed -n "s/^$2 //p" "$WORK/$1.sum" | head -n 1
}
# "yes" when every number given is at most the bound (a missing figure gives "-").
within() { # bound value...
    bound="$1"
    shift
    for v in "$@"; do [ -n "$v" ] || { echo "-"; return; }; done
    awk -v b="$bound" -v list="$*" 'BEGIN { n = split(list, v, " "); ok = 1; for (i = 1; i <= n; i++) if (v[i] + 0 > b + 0) ok = 0; print ok ? "yes" : "no" }'
}

peer_m="$(value install warm_run_peer_medians)"; peer_p="$(value install warm_run_peer_pairs)"
cp_m="$(value install warm_run_cp_medians)"; cp_p="$(value install warm_run_cp_pairs)"
cd_limit="$(value responsive cd_run_limit_ratio)"
cd_base_limit="$(value responsive cd_base_limit_ratio)"
cd_base_m="$(value responsive cd_run_base_medians)"; cd_base_p="$(value responsive cd_run_base_pairs)"
warm_wait="$(value responsive warm_run_longest_highest)"; warm_wait_m="$(value responsive warm_run_longest_median)"
cd_wait="$(value responsive cd_run_longest_highest)"; cd_wait_m="$(value responsive cd_run_longest_median)"
peak="$(value install run_peak_mib_highest)"

say ""
say "| goal | figure | met |"
say "|---|---|---|"
say "| run / equal-work NSIS peer at most 0.70 (page cache, $REPS repetitions) | ${peer_m:--} of the medians; pair by pair median ${peer_p:--} | $(within 0.70 "$peer_m" "$peer_p") |"
say "| run / \`cp -r\` of the same trees at most 2.5 | ${cp_m:--} of the medians; pair by pair median ${cp_p:--} | $(within 2.5 "$cp_m" "$cp_p") |"
if [ -n "$cd_base_m" ]; then
    say "| CD speed: run / the medium's limit at most 1.02, and no slower than the baseline ($CD_REPS runs each) | ${cd_limit:--} of the limit (baseline ${cd_base_limit:--}); run / baseline ${cd_base_m} of the medians, pair by pair median ${cd_base_p} | $(within 1.02 "$cd_limit") / $(within 1.00 "$cd_base_m" "$cd_base_p") |"
else
    say "| CD speed: run / the medium's limit at most 1.02 ($CD_REPS runs; no baseline given) | ${cd_limit:--} of the limit | $(within 1.02 "$cd_limit") |"
fi
say "| the window's longest wait, driver step on, at most 100 ms | page cache: highest ${warm_wait:--} ms (median ${warm_wait_m:--}); CD speed: highest ${cd_wait:--} ms (median ${cd_wait_m:--}) | $(within 100 "$warm_wait" "$cd_wait") |"
say "| the run's peak working set at most 48 MiB | highest of $REPS runs ${peak:--} MiB | $(within 48 "$peak") |"
