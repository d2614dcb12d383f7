#!/bin/sh
# Crash sweep: interrupts an unattended installation again and again, by a kill or a power cut,
# at moments spread over the run and at the appearance of each line of its /LOG, then runs it
# again to the end, and checks what was left.
#
#   tools/checks/crash-sweep.sh [--points N] [--line-points N|all] [--db-mib MiB] [--scenarios "fresh clinic"]
#                        [--faults "kill cut cut-early"] [--run install|uninstall] [--uninstall-command CMD]
#                        [--build DIR] [--work DIR] [--keep]
#
# The install folder is E:\Holter on tools/media/powercutfs.py (a FUSE filesystem in memory that keeps
# every change until it is flushed, and drops what was not on a "cut"); the sample medium
# (tools/media/make-medium.sh, --db-mib for the database template's size) is drive D:.
#
# Scenarios (each starts from a remembered state of the filesystem, made durable):
#   fresh   an empty drive; the run is `Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=...`.
#           After the rerun the folder equals the one of an uninterrupted run (paths, sizes and
#           SHA-256 of the contents; Settings\lastnum.dta by size, since it holds the run's time)
#           and no temporary file (*.new, *.part) is left.
#   clinic  a completed installation that a clinic has used: the database grown, keys of its own in
#           Settings\holter.ini, a recording in a folder of its own (Records\). The same run over
#           it; at every point and after the rerun the database, the settings file and the
#           recording are whole (as the clinic left them), and the rerun converges as above.
#   update  the clinic's installation of an older release (the medium's newest backup subfolder
#           renamed to an earlier date, every runtime file, UDF and the updater with other bytes),
#           updated by the sample medium. At every point each file of the folder is whole: one
#           release's bytes or the other's, never a part (the run's temporaries and its undo
#           folder aside), and the clinic's files are as the clinic left them. Then the next start
#           alone (the wizard, killed once its first page is up: it undoes or finishes an
#           interrupted run before that page) must leave the older release whole or the updated
#           one whole (the manifests; what the medium's backup script writes aside); the rerun then
#           converges to the uninterrupted update, with no undo folder left. Needs an X display
#           (the wizard's window) and BUILD's guidriver.exe.
# Points, per scenario and fault: N moments spread over the run's length (--points, default 10),
# the moment each line of the /LOG appears (--line-points: all of them, or N spread over them),
# and the end of the run (a power cut after a completed run must lose nothing either).
# Faults:
#   kill       SIGKILL of the Windows processes (wineserver -k): what was written stays in the cache
#   cut        the same kill, then the power cut just after the filesystem's journal committed:
#              every name change (creation, rename, unlink) and truncation so far is on the disk,
#              but no data that was not flushed (an unflushed file is empty under its name)
#   cut-early  the same kill, then the power cut before that commit: name changes that no flush
#              made durable are lost too (a rename not made durable is undone)
# At the point itself every small record that exists must be whole (regtype.dta,
# Settings\lastnum.dta, Settings\holter.ini, btooth.ini, ReleaseInfo, DTAfb\Q12.FDB): equal to
# the uninterrupted run's (the release information may also still be the medium's).
#
# --run uninstall sweeps a second kind of run over the clinic's installation: the command from
# --uninstall-command (default `D:\Install.exe /UNINSTALL /VERYSILENT /DIR=E:\Holter /LOG=<log>`:
# the medium's installer as the uninstaller, which a rerun can always start, also once the
# folder's Uninstall.exe is gone; "<log>" is replaced by the log's Windows path), compared with an
# uninterrupted run of the same command; the clinic's files must stay whole at every point. A
# rerun whose program is gone counts as a failure, with that as its difference.
#
# Prints one line per failed point (its first difference), and per scenario and fault the points
# survived out of tried; the table also goes to WORK/summary.txt. Exit codes: 0 every point
# survived, 1 a point failed, 2 a usage or set-up error, 3 the sweep cannot run here (no FUSE).
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"

POINTS=10
LINE_POINTS=all
DB_MIB=0
SCENARIOS="fresh clinic"
FAULTS="kill cut cut-early"
RUN=install
UNINSTALL_COMMAND='D:\Install.exe /UNINSTALL /VERYSILENT /DIR=E:\Holter /LOG=<log>'
BUILD=""
WORK=""
KEEP=0
while [ $# -gt 0 ]; do
    case "$1" in
        --points) POINTS="$2"; shift 2 ;;
        --line-points) LINE_POINTS="$2"; shift 2 ;;
        --db-mib) DB_MIB="$2"; shift 2 ;;
        --scenarios) SCENARIOS="$2"; shift 2 ;;
        --faults) FAULTS="$2"; shift 2 ;;
        --run) RUN="$2"; shift 2 ;;
        --uninstall-command) UNINSTALL_COMMAND="$2"; shift 2 ;;
        --build) BUILD="$2"; shift 2 ;;
        --work) WORK="$2"; shift 2 ;;
        --keep) KEEP=1; shift ;;
        -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "crash-sweep: unknown option $1" >&2; exit 2 ;;
    esac
done
for fault in $FAULTS; do
    case "$fault" in kill | cut | cut-early) ;; *) echo "crash-sweep: unknown fault $fault" >&2; exit 2 ;; esac
done
case "$RUN" in install | uninstall) ;; *) echo "crash-sweep: --run takes install or uninstall" >&2; exit 2 ;; esac
[ "$RUN" = uninstall ] && SCENARIOS="clinic"
if [ -z "$BUILD" ]; then
    BUILD="$ROOT/build/$("$ROOT/tools/build/test-flavour.sh")"
fi
BUILD="$(cd "$BUILD" && pwd)"
WORK="${WORK:-$BUILD/crash-sweep}"
PC="$ROOT/tools/media/powercutfs.py"
PY=/usr/bin/python3

[ -e /dev/fuse ] || { echo "crash-sweep: no /dev/fuse" >&2; exit 3; }
$PY -c "import fusepy" 2>/dev/null || { echo "crash-sweep: python3-fusepy is not installed" >&2; exit 3; }
[ -f "$BUILD/Install.exe" ] || { echo "crash-sweep: $BUILD/Install.exe is missing" >&2; exit 2; }

MNT="$WORK/drive-e"
CTL="$WORK/powercutfs.sock"
# The Wine prefix: given by the caller (SWEEP_RUNNER, a wine-run of SWEEP_PREFIX), else one of our own.
if [ -n "${SWEEP_RUNNER:-}" ]; then
    RUNNER="$SWEEP_RUNNER"
    PREFIX="${SWEEP_PREFIX:?SWEEP_PREFIX must name the prefix of SWEEP_RUNNER}"
else
    PREFIX="$WORK/prefix"
    RUNNER="$WORK/wine-run"
fi

unmount_all() {
    WINEPREFIX="$PREFIX" timeout 20 wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" timeout 20 wineserver -w 2>/dev/null || true
    $PY "$PC" --unmount "$MNT" --pid-file "$WORK/powercutfs.pid" >/dev/null 2>&1 || true
}
cleanup() {
    status=$?
    trap - EXIT
    unmount_all
    [ "$KEEP" = 1 ] || [ -n "${SWEEP_RUNNER:-}" ] || rm -rf "$PREFIX"
    exit "$status"
}

# --- set-up
[ -d "$WORK" ] && $PY "$PC" --unmount "$MNT" --pid-file "$WORK/powercutfs.pid" >/dev/null 2>&1 || true
rm -rf "$WORK/medium" "$WORK/logs" "$WORK/manifests" "$WORK/points" "$WORK/summary.txt"
mkdir -p "$WORK/logs" "$WORK/manifests" "$WORK/points"
trap cleanup EXIT
trap 'exit 2' INT TERM HUP
if [ -z "${SWEEP_RUNNER:-}" ]; then
    rm -rf "$PREFIX"
    sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$PREFIX\"|" "$BUILD/wine-run" >"$RUNNER"
    chmod +x "$RUNNER"
    "$RUNNER" cmd /c exit 0 >/dev/null 2>&1 || true
    WINEPREFIX="$PREFIX" wineserver -w
fi
MEDIUM="$WORK/medium"
MEDIUM_ARGS=""
[ "$DB_MIB" -gt 0 ] && MEDIUM_ARGS="--db-mib $DB_MIB"
# shellcheck disable=SC2086
sh "$ROOT/tools/media/make-medium.sh" $MEDIUM_ARGS "$MEDIUM" "$BUILD" >/dev/null
$PY "$PC" "$MNT" --control "$CTL" --daemon --pid-file "$WORK/powercutfs.pid" --log "$WORK/powercutfs.log" \
    >/dev/null || { echo "crash-sweep: the FUSE mount did not come up" >&2; exit 3; }
ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"
ln -sfn "$MNT" "$PREFIX/dosdevices/e:"
LOGS="$PREFIX/drive_c/sweep"
mkdir -p "$LOGS"
H="$MNT/Holter"

pc() { $PY "$PC" --command "$CTL" "$@" >/dev/null || { echo "crash-sweep: powercutfs $* failed" >&2; exit 2; }; }
ms() { echo $(($(date +%s%N) / 1000000)); }
stop_wine() {
    WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null || true
    WINEPREFIX="$PREFIX" wineserver -w 2>/dev/null || true
}

# The run's command line, for a log file of the given name.
set_command() { # log-name
    log='C:\sweep\'"$1.log"
    if [ "$RUN" = install ]; then
        set -- 'D:\Install.exe' /VERYSILENT /TYPE=1 /NODRIVER '/DIR=E:\Holter' "/LOG=$log"
    else
        command="$(printf '%s' "$UNINSTALL_COMMAND" | sed "s|<log>|$(printf '%s' "$log" | sed 's/\\/\\\\/g')|g")"
        # shellcheck disable=SC2086
        set -f; set -- $command; set +f
    fi
    COMMAND_ARGS="$*"
    CMD_FILE="$WORK/command.txt"
    printf '%s\n' "$@" >"$CMD_FILE"
}
# Starts the run in the background; RUN_PID is the Wine process of the program.
start_run() { # log-name
    set_command "$1"
    rm -f "$LOGS/$1.log"
    # shellcheck disable=SC2046
    (IFS='
'; exec "$RUNNER" $(cat "$CMD_FILE") >"$WORK/logs/$1.out" 2>&1) &
    RUN_PID=$!
}
# Runs to the end; the exit code is the program's (124 after 600 s).
complete_run() { # log-name
    start_run "$1"
    status=0
    waited=0
    while kill -0 "$RUN_PID" 2>/dev/null; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -gt 6000 ]; then stop_wine; status=124; break; fi
    done
    if [ "$status" = 0 ]; then wait "$RUN_PID" || status=$?; else wait "$RUN_PID" 2>/dev/null || true; fi
    WINEPREFIX="$PREFIX" wineserver -w 2>/dev/null || true
    return "$status"
}
# Lines begun in a run log so far (each begins with its time stamp).
log_lines() { # log-name
    [ -f "$LOGS/$1.log" ] || { echo 0; return; }
    grep -aoE '[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$LOGS/$1.log" | wc -l
}

# The folder's manifest: one line per folder and file; a file with its size and SHA-256, the
# last-number record (which holds the run's time) with its size only.
manifest() { # dir
    $PY - "$1" <<'PY'
import hashlib, os, sys
top = sys.argv[1]
if not os.path.isdir(top):
    print("(no folder)")
    sys.exit(0)
for folder, dirs, files in os.walk(top):
    dirs.sort()
    rel = os.path.relpath(folder, top)
    if rel != ".":
        print("dir  %s" % rel)
    for name in sorted(files):
        path = os.path.join(folder, name)
        r = os.path.normpath(os.path.join(rel, name))
        size = os.path.getsize(path)
        if r.lower() == os.path.join("settings", "lastnum.dta"):
            print("file %s %d (content not compared)" % (r, size))
            continue
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()[:16]
        print("file %s %d %s" % (r, size, digest))
PY
}
# The first difference of two manifests, in words.
first_difference() { # expected actual
    diff "$1" "$2" | awk '
        /^< / { sub(/^< /, ""); print "missing or different: " $0; exit }
        /^> / { sub(/^> /, ""); print "unexpected: " $0; exit }'
}
sha() { sha256sum "$1" 2>/dev/null | cut -c1-16; }

# The small records at a point: each one that exists is whole (the reference run's, by content;
# the last-number record by size; the release information may still be the medium's).
check_records() { # reference-dir-of-copies -> prints the first problem
    ref="$1"
    for rel in regtype.dta Settings/holter.ini btooth.ini ReleaseInfo DTAfb/Q12.FDB Settings/lastnum.dta; do
        [ -e "$H/$rel" ] || continue
        [ -e "$ref/$rel" ] || { echo "$rel exists, but an uninterrupted run makes none"; return; }
        if [ "$rel" = Settings/lastnum.dta ]; then
            [ "$(stat -c %s "$H/$rel")" = "$(stat -c %s "$ref/$rel")" ] ||
                { echo "$rel has $(stat -c %s "$H/$rel") bytes, not $(stat -c %s "$ref/$rel")"; return; }
            continue
        fi
        cmp -s "$H/$rel" "$ref/$rel" && continue
        [ "$rel" = ReleaseInfo ] && cmp -s "$H/$rel" "$MEDIUM/Updater/ReleaseInfo" && continue
        echo "$rel is not whole: $(stat -c %s "$H/$rel") bytes, $(sha "$H/$rel"); expected $(stat -c %s "$ref/$rel") bytes, $(sha "$ref/$rel")"
        return
    done
}
# The clinic's own files: as the clinic left them.
check_clinic() { # baseline-copies
    for rel in DTAfb/Q12.FDB Settings/holter.ini Records/patient-0001.ecg; do
        if [ ! -f "$H/$rel" ]; then echo "the clinic's $rel is gone"; return; fi
        cmp -s "$H/$rel" "$1/$rel" || { echo "the clinic's $rel changed: $(stat -c %s "$H/$rel") bytes, $(sha "$H/$rel")"; return; }
    done
    [ "$(stat -c %s "$H/Settings/lastnum.dta" 2>/dev/null || echo none)" = "$(stat -c %s "$1/Settings/lastnum.dta")" ] ||
        echo "the clinic's Settings/lastnum.dta changed"
}
copy_records() { # to
    for rel in regtype.dta Settings/holter.ini btooth.ini ReleaseInfo DTAfb/Q12.FDB Settings/lastnum.dta \
            Records/patient-0001.ecg; do
        [ -f "$H/$rel" ] || continue
        mkdir -p "$(dirname "$1/$rel")"
        cp "$H/$rel" "$1/$rel"
    done
}

# Every file of the folder is one of the two manifests' (the older release's or the updated
# one's), by size and content, or the medium's updater file it is copied from before the run
# rewrites it (the release information); the run's temporaries (".~HolterSetup-") and its undo
# folder ("~HolterSetup-*.undo") aside, files neither has (the run's new ones), and what the
# medium's backup script writes ("Install.ran" of the sample medium: a program's work is its own).
check_whole_files() { # older-manifest updated-manifest
    $PY - "$H" "$1" "$2" "$MEDIUM/Updater" <<'PY'
import hashlib, os, sys
top, older, updated, updater = sys.argv[1:5]
known = {}
def digest_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]
for folder, dirs, files in os.walk(updater):
    for name in files:
        path = os.path.join(folder, name)
        r = os.path.normpath(os.path.relpath(path, updater))
        known.setdefault(r, set()).add((os.path.getsize(path), digest_of(path)))
for manifest in (older, updated):
    for line in open(manifest, encoding="utf-8"):
        parts = line.split()
        if len(parts) >= 4 and parts[0] == "file" and parts[3] != "(content":
            known.setdefault(parts[1], set()).add((int(parts[2]), parts[3]))
for folder, dirs, files in os.walk(top):
    rel = os.path.relpath(folder, top)
    dirs[:] = [d for d in dirs if not d.startswith("~HolterSetup-")]
    for name in files:
        if ".~HolterSetup-" in name or name == "Install.ran":
            continue
        r = os.path.normpath(os.path.join(rel, name))
        if r not in known:
            continue
        path = os.path.join(folder, name)
        digest = digest_of(path)
        if (os.path.getsize(path), digest) not in known[r]:
            print("%s is neither release's: %d bytes, %s" % (r, os.path.getsize(path), digest))
            sys.exit(0)
PY
}

# The next start alone: the wizard (which first undoes or finishes an interrupted run), ended as
# soon as its first page is up.
next_start() { # name
    printf '%s\r\n' 'start D:\Install.exe /LOG=C:\sweep\'"$1"'-next.log' 'wait-window "Установка комплекса" 120000' \
        'kill' >"$WORK/next-start.txt"
    timeout -k 5 300 "$RUNNER" "$BUILD/guidriver.exe" "Z:$(printf '%s' "$WORK/next-start.txt" | sed 's|/|\\|g')" \
        >"$WORK/logs/$1-next.out" 2>&1 || echo "crash-sweep: the next start's driver failed, see $WORK/logs/$1-next.out" >&2
    stop_wine
}

# An older release of the sample medium: its newest backup subfolder dated earlier, and the
# runtime files, UDF and the updater with bytes of their own.
make_older_medium() { # to
    rm -rf "$1"
    cp -a "$MEDIUM" "$1"
    mv "$1/backup/rel_010523" "$1/backup/rel_010522"
    for f in "$1"/Firebird/*.Dll "$1"/Firebird/*.dll "$1"/Firebird/*.msg "$1"/Firebird/udf/* "$1"/UDF/* \
            "$1/Updater/Updater.exe"; do
        [ -f "$f" ] || continue
        printf 'release 311222 of %s\r\n' "$(basename "$f")" >"$f"
    done
}

# The clinic's use of a completed installation.
make_clinic() {
    head -c $((3 * 1024 * 1024 + 12345)) /dev/urandom >>"$H/DTAfb/Q12.FDB"
    printf '[Clinic]\r\nName=Городская больница 3\r\nDoctor=Иванова\r\nLastPatient=0001\r\n' >>"$H/Settings/holter.ini"
    mkdir -p "$H/Records"
    head -c $((2 * 1024 * 1024)) /dev/urandom >"$H/Records/patient-0001.ecg"
}

SUMMARY="$WORK/summary.txt"
: >"$SUMMARY"
printf '%-8s %-9s %6s %9s\n' scenario fault tried survived | tee -a "$SUMMARY"
TOTAL_FAILED=0

for scenario in $SCENARIOS; do
    # The scenario's starting state.
    pc clear
    if [ "$scenario" = clinic ]; then
        saved_run="$RUN"
        RUN=install
        complete_run "$scenario-setup" || { echo "crash-sweep: the clinic's installation failed ($?)" >&2; exit 2; }
        RUN="$saved_run"
        make_clinic
    elif [ "$scenario" = update ]; then
        make_older_medium "$WORK/older-medium"
        # A prefix that earlier scenarios used holds their entry, which names the newer release:
        # the older one is installed as on a machine without it.
        "$RUNNER" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TorveinVozireHolter' \
            /f /reg:32 >/dev/null 2>&1 || true
        ln -sfn "$WORK/older-medium" "$PREFIX/dosdevices/d:"
        complete_run "$scenario-setup" || { echo "crash-sweep: the older release's installation failed ($?)" >&2; exit 2; }
        ln -sfn "$MEDIUM" "$PREFIX/dosdevices/d:"
        make_clinic
        OLDER="$WORK/manifests/$scenario-older.txt"
        manifest "$H" >"$OLDER"
    elif [ "$scenario" != fresh ]; then
        echo "crash-sweep: unknown scenario $scenario" >&2
        exit 2
    fi
    pc checkpoint
    BASE="$WORK/manifests/$scenario-base"
    rm -rf "$BASE" && mkdir -p "$BASE"
    copy_records "$BASE"

    # The uninterrupted run from that state: its manifest, length and log lines. The first run in
    # the prefix installs the fonts into drive C:, which is not swept; every later run finds them
    # and writes fewer lines, so the reference is a run made after one such warm-up run.
    if [ ! -f "$WORK/logs/warm-up.done" ]; then
        complete_run warm-up || true
        : >"$WORK/logs/warm-up.done"
        pc restore
    fi
    t0="$(ms)"
    status=0
    complete_run "$scenario-reference" || status=$?
    LENGTH=$(($(ms) - t0))
    [ "$status" = 0 ] || { echo "crash-sweep: the uninterrupted $RUN run ended with $status" >&2; exit 2; }
    REF="$WORK/manifests/$scenario-reference.txt"
    manifest "$H" >"$REF"
    REF_KEY="$WORK/manifests/$scenario-reference-key.txt"
    grep -v 'Install\.ran' "$REF" >"$REF_KEY"
    [ -n "${OLDER:-}" ] && grep -v 'Install\.ran' "$OLDER" >"$WORK/manifests/$scenario-older-key.txt"
    OLDER_KEY="$WORK/manifests/$scenario-older-key.txt"
    REFCOPY="$WORK/manifests/$scenario-reference"
    rm -rf "$REFCOPY" && mkdir -p "$REFCOPY"
    copy_records "$REFCOPY"
    LINES_TOTAL="$(log_lines "$scenario-reference")"
    echo "crash-sweep: $scenario: the uninterrupted run takes $LENGTH ms and writes $LINES_TOTAL log lines" >&2

    # The points: moments spread over the run, the log lines, the end.
    point_list=""
    i=0
    while [ "$i" -lt "$POINTS" ]; do
        point_list="$point_list t:$((LENGTH * (2 * i + 1) / (2 * POINTS)))"
        i=$((i + 1))
    done
    if [ "$LINE_POINTS" = all ]; then
        k=1
        while [ "$k" -le "$LINES_TOTAL" ]; do point_list="$point_list l:$k"; k=$((k + 1)); done
    elif [ "$LINE_POINTS" -gt 0 ]; then
        i=0
        while [ "$i" -lt "$LINE_POINTS" ]; do
            point_list="$point_list l:$(( 1 + (LINES_TOTAL - 1) * i / (LINE_POINTS > 1 ? LINE_POINTS - 1 : 1) ))"
            i=$((i + 1))
        done
    fi
    point_list="$point_list end"

    for fault in $FAULTS; do
        tried=0
        survived=0
        for point in $point_list; do
            tried=$((tried + 1))
            name="$scenario-$fault-$tried"
            pc restore
            start_run "$name"
            t0="$(ms)"
            case "$point" in
                t:*)
                    at="${point#t:}"
                    while kill -0 "$RUN_PID" 2>/dev/null && [ $(($(ms) - t0)) -lt "$at" ]; do sleep 0.01; done
                    ;;
                l:*)
                    want="${point#l:}"
                    while kill -0 "$RUN_PID" 2>/dev/null && [ "$(log_lines "$name")" -lt "$want" ]; do sleep 0.01; done
                    ;;
                end)
                    while kill -0 "$RUN_PID" 2>/dev/null; do sleep 0.05; done
                    ;;
            esac
            ended=0
            kill -0 "$RUN_PID" 2>/dev/null || ended=1
            stop_wine
            wait "$RUN_PID" 2>/dev/null || true
            case "$fault" in
                cut) pc cut journal ;;
                cut-early) pc cut ;;
            esac
            where="$point after $(($(ms) - t0)) ms, log lines $(log_lines "$name")"
            [ "$ended" = 1 ] && [ "$point" != end ] && where="$where (the run had ended)"
            problem=""
            if [ "$scenario" != fresh ]; then problem="$(check_clinic "$BASE")"; fi
            if [ -z "$problem" ] && [ "$scenario" = update ]; then problem="$(check_whole_files "$OLDER" "$REF")"; fi
            if [ -z "$problem" ] && [ "$RUN" = install ] && [ "$scenario" != update ]; then
                problem="$(check_records "$REFCOPY")"
            fi
            [ -n "$problem" ] && problem="at the point: $problem"
            if [ -z "$problem" ] && [ "$scenario" = update ]; then
                next_start "$name"
                manifest "$H" | grep -v 'Install\.ran' >"$WORK/points/$name-next.txt"
                if ! cmp -s "$WORK/points/$name-next.txt" "$OLDER_KEY" && ! cmp -s "$WORK/points/$name-next.txt" "$REF_KEY"; then
                    problem="after the next start neither release is whole: $(first_difference "$OLDER_KEY" "$WORK/points/$name-next.txt")"
                fi
            fi
            # Runs again to the end.
            manifest "$H" >"$WORK/points/$name-at.txt"
            if [ -z "$problem" ]; then
                status=0
                complete_run "$name-rerun" || status=$?
                [ "$status" = 0 ] || problem="the rerun ended with exit code $status"
            fi
            if [ -z "$problem" ]; then
                manifest "$H" >"$WORK/points/$name-after.txt"
                if ! cmp -s "$REF" "$WORK/points/$name-after.txt"; then
                    problem="after the rerun: $(first_difference "$REF" "$WORK/points/$name-after.txt")"
                fi
            fi
            if [ -z "$problem" ] && [ "$scenario" != fresh ]; then
                problem="$(check_clinic "$BASE")"
                [ -n "$problem" ] && problem="after the rerun: $problem"
            fi
            if [ -z "$problem" ]; then
                survived=$((survived + 1))
            else
                echo "FAIL $scenario $fault point $tried ($where): $problem" | tee -a "$SUMMARY" >&2
            fi
        done
        printf '%-8s %-9s %6d %9d\n' "$scenario" "$fault" "$tried" "$survived" | tee -a "$SUMMARY"
        TOTAL_FAILED=$((TOTAL_FAILED + tried - survived))
    done
done
echo "crash-sweep: run: $RUN; database template $(stat -c %s "$MEDIUM/DTAfb/Q12.FDB") bytes; table in $SUMMARY"
[ "$TOTAL_FAILED" = 0 ]
