#!/bin/sh
# An update is all or nothing until the first program of the medium starts. Over an installed
# older release with a clinic's data added (a recording, the database changed, a key of its own in
# "Settings\holter.ini"):
# 1. A newer medium that lacks a runtime file: the run ends with 3, and the installation is as
#    before, file for file (content and last-write time, the folders too), the entry's version
#    too; the log says the previous installation was restored; no undo folder is left.
# 2. The update killed in the middle of a runtime copy (a slow medium): no file is left partial,
#    and the next start (the wizard, before its first page) undoes it: the installation is as
#    before, and its /LOG says so.
# 3. The wizard's window closed during the backup tree's copy: exit code 5, as before, and undone.
# Started again, the update completes: the newer release whole, the clinic's data kept.
# Needs root and FUSE for the slow medium; skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init update_all_or_nothing
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"
FULL="$E2E_MEDIUM"
e2e_older_medium
OLD="$E2E_MEDIUM"
printf 'the runtime of release 311222\r\n' >"$OLD/Firebird/fbclient.Dll"
REGKEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TorveinVozireHolter'
reg_value() { e2e_entry_value "$1" "$REGKEY"; }
# Every file and folder below the folder: the content and last-write time of each file. The
# settings file's time is left out: the undo puts the run's keys back into it as they were (the
# clinic's keys as they are by then), which writes it anew with the same bytes.
whole_snapshot() { # folder file
    (cd "$1" && find . | LC_ALL=C sort | while IFS= read -r f; do
        t="$(stat -c %Y "$f")"
        [ "$f" = ./Settings/holter.ini ] && t=-
        if [ -f "$f" ]; then printf '%s %s %s\n' "$t" "$(sha256sum <"$f" | cut -c1-64)" "$f"
        else printf 'folder %s\n' "$f"; fi; done) >"$2"
}
assert_as_before() { # what
    whole_snapshot "$H" "$E2E_WORK/now.txt"
    diff "$E2E_WORK/before.txt" "$E2E_WORK/now.txt" >"$E2E_WORK/diff.txt" ||
        e2e_fail "$1: the installation is not as before: $(head -8 "$E2E_WORK/diff.txt")"
    [ "$(reg_value DisplayVersion)" = "22.12.31" ] || e2e_fail "$1: DisplayVersion is $(reg_value DisplayVersion)"
}

# The older release, and the clinic's data.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\old.log
expect-no-window-until-exit 300000 0
SCRIPT
[ "$(reg_value DisplayVersion)" = "22.12.31" ] || e2e_fail "DisplayVersion of the older release is $(reg_value DisplayVersion)"
mkdir -p "$H/Data"
head -c 300000 /dev/urandom >"$H/Data/patient-0001.ecg"
printf 'clinic rows\r\n' >>"$H/DTAfb/Q12.FDB"
printf '\r\n[clinic]\r\nName=Поликлиника 3\r\n' >>"$H/Settings/holter.ini"
sleep 1
whole_snapshot "$H" "$E2E_WORK/before.txt"

# 1. A newer medium without one runtime file.
BROKEN="$E2E_WORK/broken-medium"
cp -a "$FULL" "$BROKEN"
rm "$BROKEN/UDF/Varsel.Dll"
e2e_map_drive "$BROKEN"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\broken.log
expect-no-window-until-exit 300000 3
SCRIPT
e2e_log_lines "$C/broken.log" >"$E2E_WORK/broken.txt"
grep -q '^Установка отменена: прежняя установка восстановлена' "$E2E_WORK/broken.txt" ||
    e2e_fail "the log does not say the installation was restored: $(tail -5 "$E2E_WORK/broken.txt")"
assert_as_before "the update from a medium without a runtime file"
ls -d "$H"/~HolterSetup-*.undo >/dev/null 2>&1 && e2e_fail "an undo folder is left"

# 2. Killed in the middle of a runtime copy from a slow medium.
NEWER="$E2E_WORK/newer-medium"
cp -a "$FULL" "$NEWER"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$NEWER/Firebird/icudt30.Dll"
e2e_map_drive "$NEWER"
e2e_fuse_medium --rate 400000 || e2e_skip "no FUSE medium"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\killed.log
sleep 3000
kill
SCRIPT
# Caught in the copy of the large file: its new bytes only under the copy's own name.
ls "$H"/icudt30.Dll.~HolterSetup-*.part >/dev/null 2>&1 || e2e_fail "the kill did not catch the runtime copy"
grep -q " ./icudt30.Dll\$" "$E2E_WORK/before.txt" || e2e_fail "no icudt30.Dll before the update"
[ "$(sha256sum <"$H/icudt30.Dll" | cut -c1-64)" = "$(sed -n 's/^[0-9]* \([0-9a-f]*\) .\/icudt30.Dll$/\1/p' "$E2E_WORK/before.txt")" ] ||
    e2e_fail "icudt30.Dll is not the old release's file after the kill"
ls -d "$H"/~HolterSetup-*.undo >/dev/null 2>&1 || e2e_fail "the killed run left no undo folder"
# The next start: the wizard undoes the killed run before its first page.
e2e_unmount
e2e_map_drive "$NEWER"
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe /LOG=C:\next.log
wait-window "Установка комплекса" 60000
kill
SCRIPT
assert_as_before "the next start after the kill"
e2e_log_lines "$C/next.log" | grep -q '^Установка отменена: прежняя установка восстановлена' ||
    e2e_fail "the next start's log does not say it undid the killed run: $(e2e_log_lines "$C/next.log")"
ls -d "$H"/~HolterSetup-*.undo >/dev/null 2>&1 && e2e_fail "the undo folder is left after the next start"
# 3. The wizard's window closed while the backup tree is copied (a slow medium: 16 MB at 4 MB/s):
# the run stops (5) and is undone.
head -c $((16 * 1000 * 1000)) /dev/urandom >"$NEWER/backup/rel_010523/filler.bin"
e2e_fuse_medium --rate 4M || e2e_skip "no FUSE medium"
E2E_ARGS='/LOG=C:\closed.log' e2e_drive_from_options 600 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 300000
answer No
wait-file C:\Holter\backup\rel_010523\filler.bin* 300000
sys-close
wait-exit 60000 5
SCRIPT
assert_as_before "the update whose window was closed"
e2e_log_lines "$C/closed.log" | grep -q '^Установка отменена: прежняя установка восстановлена' ||
    e2e_fail "the closed run's log does not say it was undone: $(e2e_log_lines "$C/closed.log" | tail -3)"
e2e_unmount
e2e_map_drive "$NEWER"

# Started again, silently, it completes: the newer release, the clinic's data kept.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\again.log
expect-no-window-until-exit 300000 0
SCRIPT
[ "$(reg_value DisplayVersion)" = "23.05.01" ] || e2e_fail "DisplayVersion after the update is $(reg_value DisplayVersion)"
cmp -s "$NEWER/Firebird/icudt30.Dll" "$H/icudt30.Dll" || e2e_fail "the update did not install the runtime file"
cmp -s "$NEWER/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "the update did not install the newer updater"
grep -q "^$(stat -c %Y "$H/Data/patient-0001.ecg") .* ./Data/patient-0001.ecg\$" "$E2E_WORK/before.txt" ||
    e2e_fail "the recording changed"
tail -c 13 "$H/DTAfb/Q12.FDB" | grep -q 'clinic rows' || e2e_fail "the clinic's database was replaced"
grep -q '^Name=Поликлиника 3' "$H/Settings/holter.ini" || e2e_fail "the clinic's key is gone from holter.ini"
e2e_pass
