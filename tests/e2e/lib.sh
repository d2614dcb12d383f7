# Harness of the end-to-end scenarios; sourced by tests/e2e/<scenario>.sh (POSIX sh).
#
# CTest runs each scenario with BUILD_DIR (the Windows test build), SOURCE_DIR and WINE_RUN set.
# A scenario looks like this:
#
#   . "$SOURCE_DIR/tests/e2e/lib.sh"
#   e2e_init startup              # own Wine prefix, the sample medium as drive D:
#   e2e_drive <<'EOF'             # a guidriver script (commands: see tools/drivers/guidriver/main.cpp)
#   start D:\Install.exe
#   wait-window "Установка комплекса" 60000
#   ...
#   EOF
#   e2e_assert_file "$(e2e_c)/Holter/regtype.dta"
#   e2e_pass
#
# Every scenario gets a Wine prefix of its own, $BUILD_DIR/e2e-prefix-<name>, copied from a
# template prefix that is made once per build, so scenarios can run side by side and leftovers can
# be ended without touching anybody else's programs. The work folder $BUILD_DIR/e2e-<name> holds
# the driver scripts and their output. On failure the screen is saved to $BUILD_DIR/e2e-<name>-fail.png
# and the prefix is kept for inspection; after a pass the prefix is removed.
#
# Functions:
#   e2e_init NAME            set up the prefix and map the shared sample medium as drive D:
#   e2e_private_medium       copy the medium to $E2E_WORK/medium and map that copy as D: instead;
#                            $E2E_MEDIUM then names the copy, which the scenario may change
#   e2e_readonly_medium      map D: through a read-only bind mount of $E2E_MEDIUM (as a CD)
#   e2e_try_readonly_medium  the same, but returns 1 (and says why) when the machine does not allow
#                            the mount, so that the scenario can skip
#   e2e_map_drive DIR        map DIR as drive D:
#   e2e_tmpfs_drive LETTER SIZE  mount a tmpfs of SIZE (as mount's size=, e.g. 8m) at
#                            $E2E_WORK/drive-LETTER and map it as that drive; returns 1 (and says
#                            why) when the machine does not allow the mount, so that the scenario
#                            can skip; unmounted at the end whatever happens
#   e2e_fuse_medium ARG...   map D: through tools/media/fusemedium.py (a slow or damaged medium) mirroring
#                            $E2E_MEDIUM with these options; returns 1 (and says why) when FUSE is
#                            not available; unmounted at the end whatever happens
#   e2e_powercut_drive LETTER  mount tools/media/powercutfs.py (a writable FUSE drive in memory, traced to
#                            $E2E_WORK/powercutfs.log) at $E2E_WORK/drive-LETTER and map it as that
#                            drive; e2e_powercut COMMAND... sends it a command (deny, stall, ...);
#                            returns 1 (and says why) without FUSE; unmounted at the end
#   e2e_drive [TIMEOUT_S]    run the guidriver script read from standard input (default 300 s);
#                            the scenario fails when the driver fails or times out
#   e2e_drive_fails TEXT [TIMEOUT_S]  run a script that must fail with TEXT in its output
#   e2e_silent_run PROGRAM ARGS [TIMEOUT_S]  start a program of the prefix (PROGRAM and ARGS as
#                            guidriver's start-line takes them) that must show no window, and wait
#                            for its end: E2E_EXIT is its exit code, E2E_PID its process id; the
#                            scenario fails only when the driver fails otherwise (a window, a timeout)
#   e2e_wine PROGRAM ARG...  run a Windows program in the scenario's prefix
#   e2e_set_dpi N            the display's logical resolution (96 small fonts, 120 large fonts)
#   e2e_winpath PATH         the Windows (Z:) path of a Linux path
#   e2e_c                    the Linux path of drive C: of the prefix
#   e2e_fail MESSAGE         end the scenario as failed
#   e2e_assert_file PATH / e2e_assert_no_file PATH / e2e_assert_contains FILE TEXT
#   e2e_log_lines FILE       the lines of a /LOG file without the byte-order mark, the time stamps
#                            and the CRs, as the run wrote them
#   e2e_pass                 end the scenario as passed
#   e2e_skip REASON          end the scenario as skipped: prints "SKIPPED: REASON", writes the reason
#                            (with the refusal the mount functions above noted, if any) to
#                            $BUILD_DIR/skipped/e2e_<name>, which tools/test.sh lists, and ends with
#                            exit code $E2E_SKIP_CODE, CTest's skip code of every scenario
#
# Variables after e2e_init: E2E_NAME, E2E_WORK, E2E_PREFIX, E2E_RUN (a wine-run for the prefix),
# E2E_MEDIUM (the folder mapped as D:), E2E_GUIDRIVER (the driver's Linux path).

# Run by itself, this file only says what it is.
case "$0" in
    lib.sh | */lib.sh) echo "tests/e2e/lib.sh: the harness of the end-to-end scenarios (sourced by them)"; exit 0 ;;
esac

set -eu
: "${BUILD_DIR:?BUILD_DIR must name the Windows build}"
: "${SOURCE_DIR:?SOURCE_DIR must name the source tree}"
: "${WINE_RUN:?WINE_RUN must name the wine-run of the build}"

# The scenarios need an X display; without one, run the whole scenario inside a virtual one.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi

E2E_GUIDRIVER="$BUILD_DIR/guidriver.exe"
# The exit code of a skipped scenario (SKIP_RETURN_CODE of the scenarios in cmake/windows.cmake).
E2E_SKIP_CODE=77
E2E_TEMPLATE="$BUILD_DIR/e2e-prefix-template"
E2E_DRIVE_COUNT=0
E2E_MOUNT=""
E2E_TMPFS=""
E2E_FUSE=""
E2E_PCFS=""
E2E_WHY=""

# printf, not echo: a Windows path in a message keeps its backslashes.
e2e_log() { printf '%s\n' "e2e[$E2E_NAME]: $*"; }
# Says why a fault cannot be made here; e2e_skip adds it to the reason it records.
e2e_why() {
    E2E_WHY="$(echo "$*" | tr '\n' ' ' | sed 's/  */ /g; s/ $//')"
    e2e_log "$E2E_WHY"
}

e2e_fail() {
    printf '%s\n' "e2e[$E2E_NAME]: FAIL: $*" >&2
    exit 1
}

# A wine-run like the build's, for another prefix.
e2e_make_runner() { # prefix runner
    sed "s|^export WINEPREFIX=.*|export WINEPREFIX=\"$1\"|" "$WINE_RUN" >"$2"
    chmod +x "$2"
}

# The template prefix is made once per build (wineboot takes 10 to 20 s), then copied.
e2e_template() {
    (
        flock 8
        if [ ! -f "$E2E_TEMPLATE/.ready" ]; then
            rm -rf "$E2E_TEMPLATE"
            e2e_make_runner "$E2E_TEMPLATE" "$BUILD_DIR/e2e-prefix-template.run"
            echo "e2e: making the template Wine prefix"
            "$BUILD_DIR/e2e-prefix-template.run" cmd /c exit 0 >/dev/null 2>&1 || true
            WINEPREFIX="$E2E_TEMPLATE" wineserver -w
            [ -f "$E2E_TEMPLATE/.ready" ] || { echo "e2e: the template prefix was not made" >&2; exit 1; }
        fi
    ) 8>"$BUILD_DIR/e2e-template.make.lock"
}

# The shared sample medium, remade when the programs on it or its generator are newer.
e2e_shared_medium() {
    medium="$BUILD_DIR/e2e-medium"
    (
        flock 8
        stamp="$medium/.sample-medium"
        if [ ! -f "$stamp" ] || [ -n "$(find "$BUILD_DIR/Install.exe" "$BUILD_DIR/FTDIDriverInstall.exe" \
                "$SOURCE_DIR/tools/media/make-medium.sh" -newer "$stamp" 2>/dev/null)" ]; then
            sh "$SOURCE_DIR/tools/media/make-medium.sh" "$medium" "$BUILD_DIR" >/dev/null
        fi
    ) 8>"$BUILD_DIR/e2e-medium.lock"
    echo "$medium"
}

e2e_map_drive() {
    ln -sfn "$1" "$E2E_PREFIX/dosdevices/d:"
    E2E_MEDIUM="$1"
}

e2e_init() {
    E2E_NAME="$1"
    E2E_WORK="$BUILD_DIR/e2e-$E2E_NAME"
    E2E_PREFIX="$BUILD_DIR/e2e-prefix-$E2E_NAME"
    E2E_RUN="$E2E_WORK/wine-run"
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM HUP
    [ -f "$E2E_GUIDRIVER" ] || e2e_fail "$E2E_GUIDRIVER is missing; build the target guidriver"
    # Mounts left by an interrupted run must go before their folder is removed.
    if [ -d "$E2E_WORK" ]; then
        for left in $(awk -v w="$E2E_WORK/" 'index($2, w) == 1 { print $2 }' /proc/mounts | sort -r); do
            fusermount -u "$left" 2>/dev/null || umount "$left" 2>/dev/null || umount -l "$left" 2>/dev/null || true
        done
    fi
    rm -rf "$E2E_WORK" "$E2E_PREFIX" "$BUILD_DIR/e2e-$E2E_NAME-fail.png" "$BUILD_DIR/skipped/e2e_$E2E_NAME"
    mkdir -p "$E2E_WORK"
    e2e_template
    cp -a "$E2E_TEMPLATE" "$E2E_PREFIX"
    e2e_make_runner "$E2E_PREFIX" "$E2E_RUN"
    if [ "${E2E_NO_MEDIUM:-0}" != "1" ]; then
        medium="$(e2e_shared_medium)"
        e2e_map_drive "$medium"
    fi
    e2e_log "prefix $E2E_PREFIX, drive D: = ${E2E_MEDIUM:-none}"
}

e2e_private_medium() {
    src="${E2E_MEDIUM:-}"
    [ -n "$src" ] || src="$(e2e_shared_medium)"
    rm -rf "$E2E_WORK/medium"
    cp -a "$src" "$E2E_WORK/medium"
    e2e_map_drive "$E2E_WORK/medium"
}

# A private medium of an older release, mapped as D:: the sample medium's newest backup subfolder
# dated earlier (release 31.12.22 instead of 01.05.23), with an updater of its own.
e2e_older_medium() {
    e2e_private_medium
    mv "$E2E_MEDIUM/backup/rel_010523" "$E2E_MEDIUM/backup/rel_010522"
    printf 'the updater of release 311222\r\n' >"$E2E_MEDIUM/Updater/Updater.exe"
}

e2e_try_readonly_medium() {
    src="${E2E_MEDIUM:?map a medium first}"
    mkdir -p "$E2E_WORK/cd"
    if ! mount --bind "$src" "$E2E_WORK/cd" 2>"$E2E_WORK/mount.err"; then
        e2e_why "cannot bind-mount the medium: $(cat "$E2E_WORK/mount.err")"
        return 1
    fi
    E2E_MOUNT="$E2E_WORK/cd"
    if ! mount -o remount,bind,ro "$E2E_WORK/cd" 2>"$E2E_WORK/mount.err"; then
        e2e_why "cannot make the medium read-only: $(cat "$E2E_WORK/mount.err")"
        e2e_unmount
        return 1
    fi
    ln -sfn "$E2E_WORK/cd" "$E2E_PREFIX/dosdevices/d:"
}

e2e_readonly_medium() {
    e2e_try_readonly_medium || e2e_fail "cannot map the medium read-only"
}

e2e_tmpfs_drive() { # letter size
    dir="$E2E_WORK/drive-$1"
    mkdir -p "$dir"
    if ! mount -t tmpfs -o "size=$2" tmpfs "$dir" 2>"$E2E_WORK/mount.err"; then
        e2e_why "cannot mount a tmpfs: $(cat "$E2E_WORK/mount.err")"
        return 1
    fi
    E2E_TMPFS="$E2E_TMPFS $dir"
    ln -sfn "$dir" "$E2E_PREFIX/dosdevices/$1:"
}

e2e_fuse_medium() {
    src="${E2E_MEDIUM:?map a medium first}"
    if [ ! -e /dev/fuse ]; then
        e2e_why "no /dev/fuse"
        return 1
    fi
    E2E_FUSE="$E2E_WORK/fuse"
    mkdir -p "$E2E_FUSE"
    if ! python3 "$SOURCE_DIR/tools/media/fusemedium.py" "$src" "$E2E_FUSE" "$@" --daemon --pid-file "$E2E_WORK/fuse.pid" \
            --log "$E2E_WORK/fuse.log" >"$E2E_WORK/mount.err" 2>&1; then
        e2e_why "cannot mount the FUSE medium: $(cat "$E2E_WORK/mount.err")"
        python3 "$SOURCE_DIR/tools/media/fusemedium.py" --unmount "$E2E_FUSE" --pid-file "$E2E_WORK/fuse.pid" >/dev/null 2>&1 || true
        E2E_FUSE=""
        return 1
    fi
    ln -sfn "$E2E_FUSE" "$E2E_PREFIX/dosdevices/d:"
}

e2e_powercut_drive() { # letter
    if [ ! -e /dev/fuse ]; then
        e2e_why "no /dev/fuse"
        return 1
    fi
    dir="$E2E_WORK/drive-$1"
    if ! python3 "$SOURCE_DIR/tools/media/powercutfs.py" "$dir" --control "$E2E_WORK/powercutfs.sock" --daemon --trace \
            --pid-file "$E2E_WORK/powercutfs.pid" --log "$E2E_WORK/powercutfs.log" >"$E2E_WORK/mount.err" 2>&1; then
        e2e_why "cannot mount the FUSE drive: $(cat "$E2E_WORK/mount.err")"
        python3 "$SOURCE_DIR/tools/media/powercutfs.py" --unmount "$dir" --pid-file "$E2E_WORK/powercutfs.pid" >/dev/null 2>&1 || true
        return 1
    fi
    E2E_PCFS="$dir"
    ln -sfn "$dir" "$E2E_PREFIX/dosdevices/$1:"
}

e2e_powercut() { python3 "$SOURCE_DIR/tools/media/powercutfs.py" --command "$E2E_WORK/powercutfs.sock" "$@"; }

e2e_unmount() {
    if [ -n "${E2E_PCFS:-}" ]; then
        # The drive's programs first: a program waiting in the filesystem holds the mount.
        WINEPREFIX="$E2E_PREFIX" timeout 20 wineserver -k 2>/dev/null || true
        e2e_powercut release >/dev/null 2>&1 || true
        python3 "$SOURCE_DIR/tools/media/powercutfs.py" --unmount "$E2E_PCFS" --pid-file "$E2E_WORK/powercutfs.pid" >/dev/null 2>&1 || true
        E2E_PCFS=""
    fi
    if [ -n "${E2E_MOUNT:-}" ]; then
        umount "$E2E_MOUNT" 2>/dev/null || true
        E2E_MOUNT=""
    fi
    if [ -n "${E2E_FUSE:-}" ]; then
        python3 "$SOURCE_DIR/tools/media/fusemedium.py" --unmount "$E2E_FUSE" --pid-file "$E2E_WORK/fuse.pid" >/dev/null 2>&1 || true
        E2E_FUSE=""
    fi
    for dir in ${E2E_TMPFS:-}; do
        umount "$dir" 2>/dev/null || umount -l "$dir" 2>/dev/null || true
    done
    E2E_TMPFS=""
}

e2e_set_dpi() {
    "$E2E_RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
        e2e_fail "cannot set LogPixels"
    WINEPREFIX="$E2E_PREFIX" wineserver -w
}

e2e_winpath() { echo "Z:$1" | sed 's|/|\\|g'; }
e2e_c() { echo "$E2E_PREFIX/drive_c"; }
# The folder the driver installer runs from: the run's copy of the medium's folder in the complex's
# own folder under Program Files (the 32-bit one), where the stand-in records its start.
e2e_driver_dir() {
    for dir in "$(e2e_c)"/Program\ Files*/TorveinVozireHolter/FTDIDriverInstall; do
        [ -d "$dir" ] && { echo "$dir"; return; }
    done
    echo "$(e2e_c)/Program Files/TorveinVozireHolter/FTDIDriverInstall"
}
# The stand-in's record of a start from there: its current folder and its command line.
e2e_assert_driver_ran() {
    e2e_assert_contains "$(e2e_driver_dir)/FTDIDriverInstall.ran" '\TorveinVozireHolter\FTDIDriverInstall cmdline='
    e2e_assert_contains "$(e2e_driver_dir)/FTDIDriverInstall.ran" '\TorveinVozireHolter\FTDIDriverInstall\FTDIDriverInstall.exe"'
}
e2e_wine() { "$E2E_RUN" "$@"; }
# A value of the complex's entry of the installed programs (the 32-bit view), as text.
E2E_ENTRY_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TorveinVozireHolter'
e2e_entry_value() { # name [key]
    e2e_wine reg query "${2:-$E2E_ENTRY_KEY}" /v "$1" /reg:32 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# Runs a driver script from standard input; returns the driver's exit status (124 on timeout).
e2e_run_driver() { # timeout_s output_file
    E2E_DRIVE_COUNT=$((E2E_DRIVE_COUNT + 1))
    script="$E2E_WORK/driver-$E2E_DRIVE_COUNT.txt"
    cat >"$script"
    status=0
    timeout -k 5 "$1" "$E2E_RUN" "$E2E_GUIDRIVER" "$(e2e_winpath "$script")" >"$2" 2>&1 || status=$?
    cat "$2"
    return "$status"
}

e2e_drive() {
    limit="${1:-300}"
    status=0
    e2e_run_driver "$limit" "$E2E_WORK/driver-out.txt" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        e2e_fail "the driver script did not finish within $limit s"
    fi
    [ "$status" -eq 0 ] || e2e_fail "the driver script failed (exit code $status)"
}

# The driver lines of a user who takes the wizard to its options page: the folder page's folder
# (the default, or one typed in), a recorder picture (the first by default), the driver warning
# closed with "OK". E2E_ARGS, when set, is added to the installer's command line (for example
# /LOG=C:\run.log). Options:
#   --no-start           the wizard is started otherwise: no "start" line
#   --expect-folder F    the folder box shows F when its page opens
#   --folder F           F is typed into the folder box
#   --picture N          the recorder picture N (from the left, from 0)
e2e_walk_to_options() {
    walk_start=1 walk_expect="" walk_folder="" walk_picture=0
    while [ $# -gt 0 ]; do
        case "$1" in
        --no-start) walk_start=0; shift ;;
        --expect-folder) walk_expect="$2"; shift 2 ;;
        --folder) walk_folder="$2"; shift 2 ;;
        --picture) walk_picture="$2"; shift 2 ;;
        *) e2e_fail "e2e_walk_to_options: unknown option $1" ;;
        esac
    done
    [ "$walk_start" = 0 ] || printf '%s\n' "start D:\\Install.exe${E2E_ARGS:+ $E2E_ARGS}"
    cat <<'SCRIPT'
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
SCRIPT
    [ -z "$walk_expect" ] || printf 'expect-text Edit 1 "%s"\n' "$walk_expect"
    [ -z "$walk_folder" ] || printf 'set-text Edit 1 "%s"\n' "$walk_folder"
    cat <<SCRIPT
click Далее
wait-visible "Выберите тип регистратора" 10000
click-blank Button $walk_picture
wait-enabled Далее 5000
click Далее
click-in * OK 20000
wait-enabled "Начать установку" 20000
SCRIPT
}

# e2e_drive for a script that begins with that walk; the rest comes from standard input.
# After the time limit, the walk's options (e2e_walk_to_options).
e2e_drive_from_options() {
    from_options="$E2E_WORK/from-options.txt"
    from_limit="${1:-300}"
    [ $# -eq 0 ] || shift
    { e2e_walk_to_options "$@"; cat; } >"$from_options"
    e2e_drive "$from_limit" <"$from_options"
}

# The driver lines that check the progress log of a complete run from the sample medium's files
# with the driver step: every line in its place, and no more.
e2e_expect_complete_log() {
    cat <<'SCRIPT'
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Каталог <DTAfb> создан..."
expect-item 2 "Копирование файла Q12.FDB....Завершено"
expect-item 14 "Копирование файла gds32.dll....Завершено"
expect-item 25 "Копирование файла Quelby.Dll....Завершено"
expect-item-prefix 26 "Шрифт <"
expect-item 33 "Началась установка драйверов устройства..."
expect-item 34 "Установка драйверов устройства завершена"
expect-item-count 35
SCRIPT
}

e2e_drive_fails() {
    want="$1"
    limit="${2:-120}"
    status=0
    out="$E2E_WORK/driver-out.txt"
    e2e_run_driver "$limit" "$out" || status=$?
    [ "$status" -eq 1 ] || e2e_fail "the driver should have failed with exit code 1, got $status"
    grep -qF -- "$want" "$out" || e2e_fail "the driver's failure does not mention \"$want\""
    e2e_log "the driver failed as expected"
}

e2e_silent_run() { # program args [timeout_s]
    limit="${3:-300}"
    out="$E2E_WORK/silent-$((E2E_DRIVE_COUNT + 1)).txt"
    line="$(printf '%s' "$2" | sed 's/"/""/g')"
    status=0
    printf 'start-line "%s" "%s"\nexpect-no-window-until-exit %s\n' "$1" "$line" "$((limit * 1000))" |
        e2e_run_driver "$((limit + 30))" "$out" || status=$?
    [ "$status" -eq 0 ] || e2e_fail "the driver failed (exit code $status) for $1 $2"
    E2E_EXIT="$(sed -n 's/.*program ended with exit code \([0-9]*\).*/\1/p' "$out" | tail -n 1)"
    E2E_PID="$(sed -n 's/^started .* pid \([0-9]*\).*/\1/p' "$out" | head -n 1)"
    [ -n "$E2E_EXIT" ] || e2e_fail "no exit code in the driver's output for $1 $2"
}

e2e_assert_file() { [ -f "$1" ] || e2e_fail "missing file $1"; }
# What a folder holds: the status change time and content of every file (a file written again,
# even with the same bytes, shows), into FILE.
e2e_snapshot() { # folder file
    (cd "$1" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do
        printf '%s %s\n' "$(stat -c %z "$f")" "$(sha256sum <"$f")  $f"; done) >"$2"
}
# Fails when the folder no longer matches the snapshot BEFORE (the new one goes to AFTER); WHAT
# names the run that was to change nothing.
e2e_assert_unchanged() { # folder before after what
    e2e_snapshot "$1" "$3"
    diff "$2" "$3" >"$E2E_WORK/changed.txt" || e2e_fail "$4 changed $1: $(head -5 "$E2E_WORK/changed.txt")"
}
e2e_assert_no_file() { [ ! -e "$1" ] || e2e_fail "unexpected file $1"; }
# The partial copy of FILE that a copy writes before the file is complete
# ("FILE.~HolterSetup-<token>.part"); empty when there is none.
e2e_part_of() { for f in "$1".~HolterSetup-*.part; do [ -e "$f" ] && { echo "$f"; return; }; done; }
# No partial copy of FILE is left (under the run's name, or the name earlier releases gave it).
e2e_assert_no_part() {
    e2e_assert_no_file "$1.part"
    [ -z "$(e2e_part_of "$1")" ] || e2e_fail "a partial copy is left: $(e2e_part_of "$1")"
}
e2e_assert_contains() {
    [ -f "$1" ] || e2e_fail "missing file $1"
    grep -qF -- "$2" "$1" || e2e_fail "$1 does not contain \"$2\""
}

e2e_log_lines() { sed -e '1s/^\xEF\xBB\xBF//' -e 's/^[0-9-]* [0-9:]* //' -e 's/\r$//' "$1"; }

e2e_pass() {
    e2e_log "PASS"
    exit 0
}

e2e_skip() {
    why="$(echo "$*${E2E_WHY:+ ($E2E_WHY)}" | tr '\n' ' ' | sed 's/  */ /g; s/ $//')"
    e2e_log "SKIPPED: $why"
    mkdir -p "$BUILD_DIR/skipped"
    echo "$why" >"$BUILD_DIR/skipped/e2e_$E2E_NAME"
    exit "$E2E_SKIP_CODE"
}

e2e_cleanup() {
    status=$?
    trap - EXIT
    # A skipped scenario leaves nothing to inspect.
    case "$status" in
    0 | "$E2E_SKIP_CODE") failed=0 ;;
    *) failed=1 ;;
    esac
    if [ "$failed" -eq 1 ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        if import -window root "$BUILD_DIR/e2e-$E2E_NAME-fail.png" 2>/dev/null; then
            echo "e2e[$E2E_NAME]: screen saved to $BUILD_DIR/e2e-$E2E_NAME-fail.png" >&2
        fi
    fi
    # Everything left running in this scenario's own prefix, and nothing else.
    if [ -n "${E2E_PREFIX:-}" ] && [ -d "$E2E_PREFIX" ]; then
        WINEPREFIX="$E2E_PREFIX" timeout 20 wineserver -k 2>/dev/null || true
        WINEPREFIX="$E2E_PREFIX" timeout 20 wineserver -w 2>/dev/null || true
    fi
    e2e_unmount
    if [ "$failed" -eq 0 ] && [ "${E2E_KEEP:-0}" != "1" ] && [ -n "${E2E_PREFIX:-}" ]; then
        rm -rf "$E2E_PREFIX"
    elif [ "$failed" -eq 1 ] && [ -n "${E2E_PREFIX:-}" ]; then
        echo "e2e[$E2E_NAME]: prefix kept in $E2E_PREFIX, driver scripts in $E2E_WORK" >&2
    fi
    exit "$status"
}

# Scenarios that run every case to the end collect their failures (e2e_failed CASE-TEXT) and
# end with e2e_end_collected, which fails with all of them.
E2E_FAILED=""
e2e_failed() {
    e2e_log "FAIL: $*"
    E2E_FAILED="$E2E_FAILED
  $*"
}
e2e_end_collected() { [ -z "$E2E_FAILED" ] || e2e_fail "$E2E_FAILED"; }
# A folder's files as the stand-in user records them (inode, size, modification time and sha256
# of each) into FILE: the format of its own --snapshot, so that both compare.
e2e_standin_snapshot() { python3 "$SOURCE_DIR/tools/drivers/standin-user.py" snapshot "$1" >"$2"; }
# The folder is as its stand-in snapshot says; otherwise a collected failure of case WHAT.
e2e_unchanged() { # folder snapshot what
    e2e_standin_snapshot "$1" "$2.after"
    diff "$2" "$2.after" >"$2.diff" || e2e_failed "$3: $1 changed: $(head -6 "$2.diff" | tr '\n' ' ')"
}
# The run's /LOG names PATH; otherwise a collected failure of case WHAT.
e2e_log_names() { # log path what
    e2e_log_lines "$1" >"$1.txt" 2>/dev/null || : >"$1.txt"
    grep -qF -- "$2" "$1.txt" || e2e_failed "$3: /LOG does not name $2 (last line: $(tail -n 1 "$1.txt"))"
}
