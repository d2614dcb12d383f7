#!/bin/sh
# A silent run never waits for a program of the medium without a limit: a driver installer that
# never ends is waited for only /PROGRAMTIMEOUT seconds; then the run stops waiting, leaves the
# program running, names it in /LOG and ends with exit code 12, in /VERYSILENT and in /SILENT (no
# box either way). /NOCANCEL: the /SILENT window refuses a close while the run goes on, and the run
# completes; without it the same close stops the run (exit code 5, stopped_run.sh).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init silent_program_timeout
e2e_private_medium

C="$(e2e_c)"
rm -rf "$C/HolterT" "$C/HolterS" "$C/HolterN" "$C/logs"
mkdir -p "$C/logs"

# The Linux process of the stand-in driver installer in this scenario's prefix (none elsewhere).
standin_pid() {
    for pid in $(pgrep -f 'FTDIDriverInstall\.exe' || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$E2E_PREFIX" && { echo "$pid"; return 0; }
    done
    return 0
}
end_standin() {
    pid="$(standin_pid)"
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    i=0
    while [ -n "$(standin_pid)" ] && [ "$i" -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
}

# A driver installer that works for an hour.
printf 3600000 >"$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.hold"

# 1. /VERYSILENT: back after the limit (5 s), well before the hour.
started=$(date +%s)
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /DIR=C:\HolterT /PROGRAMTIMEOUT=5 /LOG=C:\logs\timeout.log' 240
took=$(($(date +%s) - started))
[ "$E2E_EXIT" = 12 ] || e2e_fail "/VERYSILENT: exit code $E2E_EXIT, not 12"
[ "$took" -lt 200 ] || e2e_fail "/VERYSILENT: the run took $took s"
D="$(e2e_driver_dir)"
e2e_assert_file "$D/FTDIDriverInstall.ran"
e2e_assert_no_file "$D/FTDIDriverInstall.ended"
[ -n "$(standin_pid)" ] || e2e_fail "the driver installer was not left running"
e2e_log_lines "$C/logs/timeout.log" >"$E2E_WORK/timeout.txt"
grep -q 'FTDIDriverInstall\\FTDIDriverInstall.exe.* не завершилась за 5 с' "$E2E_WORK/timeout.txt" ||
    e2e_fail "the log does not name the program: $(cat "$E2E_WORK/timeout.txt")"
tail -n 1 "$E2E_WORK/timeout.txt" | grep -q "код завершения 12$" ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/timeout.txt")"
# The run ended at the driver step: nothing after it (the trees and the release information were
# copied before the driver installer started, as every read of the medium is; the backup script
# never ran, no release level was written).
e2e_assert_no_file "$C/HolterT/backup/rel_010523/Install.ran"
cmp -s "$E2E_MEDIUM/Updater/ReleaseInfo" "$C/HolterT/ReleaseInfo" || e2e_fail "the release information was changed"
end_standin

# 2. /SILENT: the progress page, no box, the window closes by itself after the limit with 12.
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /SILENT /TYPE=2 /DIR=C:\HolterS /PROGRAMTIMEOUT=5 /LOG=C:\logs\timeout-silent.log
wait-window "Установка комплекса" 60000
wait-item "Началась установка драйверов устройства..." 60000
expect-no-box 2000
wait-exit 120000 12
SCRIPT
[ -n "$(standin_pid)" ] || e2e_fail "/SILENT: the driver installer was not left running"
grep -q "не завершилась за 5 с" "$C/logs/timeout-silent.log" || e2e_fail "/SILENT: the log does not name the program"
end_standin

# 3. /SILENT /NOCANCEL: a close during the driver step (4 s here) is refused; the run completes.
printf 4000 >"$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.hold"
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /SILENT /NOCANCEL /SUPPRESSMSGBOXES /NORESTART /TYPE=1 /DIR=C:\HolterN /LOG=C:\logs\nocancel.log
wait-window "Установка комплекса" 60000
wait-item "Началась установка драйверов устройства..." 60000
sys-close
expect-running 1500
wait-exit 120000 0
SCRIPT
e2e_assert_file "$C/HolterN/ReleaseInfo"
tail -n 1 "$C/logs/nocancel.log" | grep -q "код завершения 0" || e2e_fail "/NOCANCEL: the run did not complete"

# 4. A bad limit is a bad command line: exit code 1, the reason in the log.
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /DIR=C:\HolterX /PROGRAMTIMEOUT=0 /LOG=C:\logs\badlimit.log' 120
[ "$E2E_EXIT" = 1 ] || e2e_fail "/PROGRAMTIMEOUT=0: exit code $E2E_EXIT, not 1"
grep -q "Неверное время ожидания программы" "$C/logs/badlimit.log" || e2e_fail "the bad limit is not in the log"
e2e_assert_no_file "$C/HolterX/regtype.dta"
e2e_pass
