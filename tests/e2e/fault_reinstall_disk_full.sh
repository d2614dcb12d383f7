#!/bin/sh
# A reinstallation over a clinic's installation on a drive that is full (unattended runs,
# /VERYSILENT, whose log records what the boxes would say). The existing database is kept by
# design, so the full drive bites elsewhere:
#  1. with a little room left, at the first runtime file larger than the room ("fbclient.Dll"):
#     its line ends with "ОШИБКА!!!", the run ends with exit code 3 and the reason;
#  2. with no room at all: the run cannot write its undo journal, so it changes nothing and ends
#     with exit code 5 and the reason (before this journal it went on to the write-back of
#     "Settings\holter.ini", whose two new keys make the clinic's file grow, and ended there).
# In both the clinic's database, "Settings\holter.ini" and "Settings\lastnum.dta" stay byte for
# byte as they were. The drive has room for the run by the run's own count when it starts (the
# check before the first change lets it go); it fills from the side while the run waits before its
# first write: the run is started with /CLOSEAPPLICATIONS while our stand-in program of the complex
# (tools/drivers/complexprogram) holds "Updater.exe" and tools/drivers/holdfile holds "aliases.conf"; the stand-in
# closes when the run asks it to (the check is done by then), the drive is filled, and the second
# holder lets go. Needs root (mount -t tmpfs); skips without it.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_reinstall_disk_full
e2e_set_dpi 120
C="$(e2e_c)"

e2e_private_medium
e2e_tmpfs_drive e 48m || e2e_skip "no tmpfs for drive E:"
E="$E2E_WORK/drive-e"
H="$E/Holter"

# The clinic's installation.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\first.log
expect-no-window-until-exit 300000 0
SCRIPT
head -c $((3 * 1024 * 1024)) /dev/urandom >"$H/DTAfb/Q12.FDB"
printf '\001\000\052\000\000\000\000\000\000\000\100\346\344\100' >"$H/Settings/lastnum.dta"
{
    printf '[options]\r\nFilterType=0\r\nHardwareType=1\r\nLanguageSetting=RUS\r\n; клиника №7\r\n'
    printf '[Print]\r\nHeader=\xc3\xe8\xef\xef\xee\xea\xf0\xe0\xf2\r\n'
} >"$H/Settings/holter.ini"
mkdir -p "$E2E_WORK/clinic"
cp -a "$H/DTAfb/Q12.FDB" "$H/Settings/holter.ini" "$H/Settings/lastnum.dta" "$E2E_WORK/clinic/"
wait_ready() { # file
    i=0
    while [ ! -f "$1" ]; do
        i=$((i + 1))
        [ $i -lt 600 ] || e2e_fail "the holder did not take its file"
        sleep 0.1
    done
    rm -f "$1"
}
cp "$BUILD_DIR/complexprogram.exe" "$H/complexprogram.exe"
# The update (/VERYSILENT, /LOG=C:\LOG) that is to end with EXIT, the drive filled by FILL while
# it waits for the held files.
paused_update() { # log exit fill
    "$E2E_RUN" 'E:\Holter\complexprogram.exe' 'E:\Holter\Updater.exe' 'C:\program.ready' >"$E2E_WORK/program.out" 2>&1 &
    PROGRAM=$!
    wait_ready "$C/program.ready"
    "$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'E:\Holter\aliases.conf' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
    HOLDER=$!
    wait_ready "$C/held.ready"
    printf 'start D:\\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /CLOSEAPPLICATIONS /DIR=E:\\Holter /LOG=C:\\%s\nexpect-no-window-until-exit 300000 %s\n' \
        "$1" "$2" | e2e_run_driver 600 "$E2E_WORK/driver-$1.txt" >/dev/null &
    DRIVER=$!
    # The stand-in ends when the run asks it to close: the run has checked its room and waits.
    wait "$PROGRAM" || true
    $3
    kill "$HOLDER" 2>/dev/null || true
    wait "$HOLDER" 2>/dev/null || true
    status=0
    wait "$DRIVER" || status=$?
    cat "$E2E_WORK/driver-$1.txt"
    [ "$status" -eq 0 ] || e2e_fail "the driver script failed for $1 (exit code $status)"
    grep -q "Файлы комплекса освободились" "$C/$1" || e2e_fail "$1: the run did not wait for the held files"
}
clinic_unchanged() {
    for f in DTAfb/Q12.FDB Settings/holter.ini Settings/lastnum.dta; do
        cmp -s "$E2E_WORK/clinic/$(basename "$f")" "$H/$f" || e2e_fail "$1: the clinic's $f was changed"
    done
}

# 1. About 2 MiB left; the medium's fbclient.Dll is 8 MiB.
head -c $((8 * 1024 * 1024)) /dev/urandom >"$E2E_MEDIUM/Firebird/fbclient.Dll"
leave_some_room() {
    free_kib="$(df -k --output=avail "$E" | tail -n 1)"
    head -c $(((free_kib - 2048) * 1024)) /dev/zero >"$E/filler" || true
}
paused_update some-room.log 3 leave_some_room
e2e_log_lines "$C/some-room.log" >"$E2E_WORK/some-room.txt"
grep -qx "Копирование файла Q12.FDB....Пропущено: база данных сохранена" "$E2E_WORK/some-room.txt" ||
    e2e_fail "the database line is missing: $(cat "$E2E_WORK/some-room.txt")"
grep -qx "Копирование файла fbclient.Dll....ОШИБКА!!!" "$E2E_WORK/some-room.txt" || e2e_fail "no failed fbclient.Dll line"
grep -q '^Ошибка: Cannot write file "E:\\Holter\\fbclient.Dll"\. ..*' "$E2E_WORK/some-room.txt" || e2e_fail "no reason in the log"
grep -q "^Копирование файла ib_util.Dll" "$E2E_WORK/some-room.txt" && e2e_fail "the run went on after the failed copy"
clinic_unchanged "some room"

# 2. No room at all, and a settings file that grows when the run writes its keys. (The partial
# fbclient.Dll of the failed copy took the room that was left; the filler goes to write the file.)
rm -f "$E/filler"
# 4090 bytes: the run's two keys take it past one page of the drive.
{
    printf '[options]\r\nLanguageSetting=RUS\r\n'
    i=0
    while [ $i -lt 60 ]; do printf 'Patient%03d=Иванов И.И., карта %05d\r\n' $i $i; i=$((i + 1)); done
} >"$E2E_WORK/head.ini"
pad=$((4090 - $(stat -c %s "$E2E_WORK/head.ini") - 4))
[ "$pad" -gt 0 ] || e2e_fail "the settings file is too long already"
{ cat "$E2E_WORK/head.ini"; printf '; '; head -c "$pad" /dev/zero | tr '\0' 'x'; printf '\r\n'; } >"$H/Settings/holter.ini"
[ "$(stat -c %s "$H/Settings/holter.ini")" = 4090 ] || e2e_fail "the settings file is not 4090 bytes"
cp -a "$H/Settings/holter.ini" "$E2E_WORK/clinic/"
leave_no_room() {
    dd if=/dev/zero of="$E/filler2" bs=64k >/dev/null 2>&1 || true
    dd if=/dev/zero of="$E/filler3" bs=1k >/dev/null 2>&1 || true
}
paused_update no-room.log 5 leave_no_room
clinic_unchanged "no room"
e2e_log_lines "$C/no-room.log" >"$E2E_WORK/no-room.txt"
grep -q '^Ошибка: Установка не начата: журнал установки не записан: ..*Ничего не изменено\.$' "$E2E_WORK/no-room.txt" ||
    e2e_fail "no journal error with a reason: $(cat "$E2E_WORK/no-room.txt")"
[ "$(tail -n 1 "$E2E_WORK/no-room.txt")" = "Результат: установка не завершена; код завершения 5" ] ||
    e2e_fail "the run did not end with exit code 5: $(tail -n 1 "$E2E_WORK/no-room.txt")"
ls "$H/Settings" | grep -v -x -e holter.ini -e lastnum.dta >"$E2E_WORK/extra.txt" &&
    e2e_fail "left in Settings: $(cat "$E2E_WORK/extra.txt")"
e2e_pass
