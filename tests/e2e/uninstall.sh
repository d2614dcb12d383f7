#!/bin/sh
# The complex registered, found again and removed as a clinic's IT staff would, with Wine's own
# list of installed programs (`uninstaller`) as the client: a /VERYSILENT installation into a
# folder of the clinic's choice registers an entry with every value; a second installation without
# /DIR and the wizard's folder page both go to that folder; the clinic's data change (the database
# grows, a settings key of its own, a recording in a folder of its own, a note inside the backup
# tree); the quiet uninstall while a runtime file is held open without sharing ends with code 6 and
# changes nothing; released, it ends with 0 and no window, removes the program's files, trees,
# link, record, entry and itself, and keeps the clinic's files byte for byte and says so in /LOG;
# a reinstallation keeps the database. The uninstaller the entry names, and its record, lie under
# Program Files in a folder of the complex's own, not in the install folder (issue 25).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init uninstall
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Клиника/Holter"
# The installation makes one level of folders, as the folder page does.
mkdir -p "$C/Клиника"
KEY=TorveinVozireHolter
REGKEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$KEY
log_lines() { sed -e '1s/^\xEF\xBB\xBF//' -e 's/^[0-9-]* [0-9:]* //' -e 's/\r$//' "$1"; }
# The console programs write in the OEM code page (866 on a Russian system).
# `reg query` of the 32-bit view: "    NAME    REG_TYPE    VALUE".
reg_value() { e2e_entry_value "$1" "$REGKEY"; }
unix_path() { printf '%s\n' "$1" | sed -e 's|^[Cc]:\\|'"$C"'/|' -e 's|\\|/|g'; }
# "KEY|||DisplayName" a line.
listed() { e2e_wine uninstaller --list 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r'; }

# 1. The installation registers itself.
e2e_drive 600 <<'SCRIPT'
start-line D:\Install.exe "/VERYSILENT /TYPE=2 ""/DIR=C:\Клиника\Holter"" /LOG=C:\install1.log"
expect-no-window-until-exit 300000 0
SCRIPT
# The uninstaller and its record: under the 32-bit Program Files (the only one of a 32-bit prefix).
UNINSTALLER="$(reg_value DisplayIcon | sed 's/,0$//')"
case "$UNINSTALLER" in
'C:\Program Files'*'\TorveinVozireHolter\Uninstall.exe') ;;
*) e2e_fail "DisplayIcon names $UNINSTALLER" ;;
esac
U="$(unix_path "$UNINSTALLER")"
e2e_assert_file "$U"
e2e_assert_file "$(dirname "$U")/Uninstall.lst"
# Beside them, the driver installer's folder the run started it from.
e2e_assert_file "$(dirname "$U")/FTDIDriverInstall/FTDIDriverInstall.ran"
e2e_assert_no_file "$H/Uninstall.exe"
e2e_assert_no_file "$H/Uninstall.lst"
cmp -s "$E2E_MEDIUM/Install.exe" "$U" || e2e_fail "the uninstaller is not the installer's copy"
listed >"$E2E_WORK/list1.txt"
grep -qx "$KEY|||Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"" "$E2E_WORK/list1.txt" || e2e_fail "uninstaller --list does not show the entry: $(cat "$E2E_WORK/list1.txt")"
for name in DisplayName DisplayVersion Publisher InstallLocation DisplayIcon UninstallString QuietUninstallString \
        EstimatedSize InstallDate NoModify NoRepair HelpTelephone URLInfoAbout; do
    [ -n "$(reg_value $name)" ] || e2e_fail "the entry has no value $name"
done
[ "$(reg_value InstallLocation)" = 'C:\Клиника\Holter\' ] || e2e_fail "InstallLocation is $(reg_value InstallLocation)"
[ "$(reg_value UninstallString)" = "\"$UNINSTALLER\" /UNINSTALL \"/DIR=C:\\Клиника\\Holter\"" ] ||
    e2e_fail "UninstallString is $(reg_value UninstallString)"
[ "$(reg_value QuietUninstallString)" = "\"$UNINSTALLER\" /UNINSTALL \"/DIR=C:\\Клиника\\Holter\" /VERYSILENT" ] ||
    e2e_fail "QuietUninstallString is $(reg_value QuietUninstallString)"
[ "$(reg_value NoModify)" = 0x1 ] && [ "$(reg_value NoRepair)" = 0x1 ] || e2e_fail "NoModify/NoRepair are not 1"
[ "$(reg_value InstallDate)" = "$(date +%Y%m%d)" ] || e2e_fail "InstallDate is $(reg_value InstallDate)"
reg_value DisplayName | grep -q "Торвейн - Vozire" || e2e_fail "DisplayName is $(reg_value DisplayName)"
reg_value Publisher | grep -q "Образец-Мед" || e2e_fail "Publisher is $(reg_value Publisher)"
size=$(($(reg_value EstimatedSize)))
folder=$(du -sk "$H" | cut -f1)
[ "$size" -gt 0 ] && [ $((size * 2)) -ge "$folder" ] && [ "$size" -le $((folder * 2)) ] ||
    e2e_fail "EstimatedSize $size KiB is not within a factor of two of the folder's $folder KiB"
log_lines "$C/install1.log" >"$E2E_WORK/install1.txt"
grep -q "^Регистрация в списке установленных программ: HKLM" "$E2E_WORK/install1.txt" || e2e_fail "no registration in the log"
[ "$(tail -n 1 "$E2E_WORK/install1.txt")" = "Результат: установка завершена; код завершения 0" ] || e2e_fail "the first run did not complete"

# 2. Without /DIR the next installation goes into the registered folder; so does the wizard.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /LOG=C:\install2.log
expect-no-window-until-exit 300000 0
SCRIPT
log_lines "$C/install2.log" | head -n 1 | grep -qF 'Параметры: папка C:\Клиника\Holter\,' || e2e_fail "the second run went elsewhere"
e2e_assert_no_file "$C/Holter"
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
expect-text Edit 1 C:\Клиника\Holter
kill
SCRIPT

# 3. The clinic works: the database grows, a settings key, a recording, a note in the backup tree.
head -c 70000 /dev/urandom >>"$H/DTAfb/Q12.FDB"
printf '[Clinic]\r\nName=Городская больница\r\n' >>"$H/Settings/holter.ini"
mkdir -p "$H/Записи"
head -c 30000 /dev/urandom >"$H/Записи/Иванов 2026-12-01.ecg"
printf 'сверка копий\r\n' >"$H/backup/заметки.txt"
CLINIC="DTAfb/Q12.FDB Settings/holter.ini Settings/lastnum.dta Записи/Иванов 2026-12-01.ecg backup/заметки.txt"
clinic_sums() { (cd "$H" && sha256sum "DTAfb/Q12.FDB" "Settings/holter.ini" "Settings/lastnum.dta" \
    "Записи/Иванов 2026-12-01.ecg" "backup/заметки.txt") >"$1"; }
clinic_sums "$E2E_WORK/clinic-before.txt"
snapshot() { (cd "$H" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$1"; }
snapshot "$E2E_WORK/before.txt"

# 4. A program of the complex holds a runtime file: the quiet uninstall deletes nothing, code 6.
"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Клиника\Holter\fbclient.Dll' 25 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
HOLDER=$!
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holdfile.out")"
    sleep 0.1
done
# ("Uninstall.exe" uninstalls without "/UNINSTALL" too, and without "/DIR" it takes the folder its
# record names.)
e2e_drive 120 <<SCRIPT
start-line "$UNINSTALLER" "/VERYSILENT /LOG=C:\\held.log"
expect-no-window-until-exit 60000 6
SCRIPT
snapshot "$E2E_WORK/after-held.txt"
diff "$E2E_WORK/before.txt" "$E2E_WORK/after-held.txt" >"$E2E_WORK/changed.txt" ||
    e2e_fail "the refused uninstall changed the folder: $(cat "$E2E_WORK/changed.txt")"
log_lines "$C/held.log" >"$E2E_WORK/held.txt"
grep -qF 'Файл C:\Клиника\Holter\fbclient.Dll используется другой программой' "$E2E_WORK/held.txt" ||
    e2e_fail "the held file is not named in the log: $(cat "$E2E_WORK/held.txt")"
[ "$(tail -n 1 "$E2E_WORK/held.txt")" = "Результат: удаление не выполнено; код завершения 6" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/held.txt")"
listed | grep -q "Торвейн - Vozire" || e2e_fail "the entry went with the refused uninstall"
ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1 || e2e_fail "the link went with the refused uninstall"
wait "$HOLDER" || true

# 5. Released: the quiet uninstall as the entry names it, no window, code 0.
e2e_drive 120 <<SCRIPT
start-line "$UNINSTALLER" "/UNINSTALL ""/DIR=C:\\Клиника\\Holter"" /VERYSILENT /LOG=C:\\uninstall.log"
expect-no-window-until-exit 60000 0
SCRIPT
# The uninstaller's own file goes once it has ended (its copy, under a name no one can guess, is
# left to the next restart).
i=0
while [ -e "$U" ]; do
    i=$((i + 1))
    [ $i -lt 300 ] || e2e_fail "the uninstaller did not delete itself"
    sleep 0.1
done
for gone in fbclient.Dll gds32.dll regtype.dta intl udf Updater.exe UpdaterData ReleaseInfo Updater.exe.cfg \
        backup/rel_010523 backup/rel_311222 backup/WithOutAnswer FTDIDriverInstall Uninstall.lst; do
    e2e_assert_no_file "$H/$gone"
done
e2e_assert_no_file "$(dirname "$U")/Uninstall.lst"
# The driver installer's copy the installation ran from goes with the uninstaller.
i=0
while [ -e "$(dirname "$U")/FTDIDriverInstall" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || e2e_fail "the driver installer's copy under Program Files is still there"
    sleep 0.1
done
ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1 && e2e_fail "the desktop link is still there"
clinic_sums "$E2E_WORK/clinic-after.txt"
cmp -s "$E2E_WORK/clinic-before.txt" "$E2E_WORK/clinic-after.txt" || e2e_fail "the clinic's files changed"
(cd "$H" && find . -type f | LC_ALL=C sort) >"$E2E_WORK/left.txt"
[ "$(wc -l <"$E2E_WORK/left.txt")" = 5 ] || e2e_fail "more than the clinic's files are left: $(cat "$E2E_WORK/left.txt")"
listed | grep -q "Торвейн - Vozire" && e2e_fail "the entry is still listed"
[ -z "$(reg_value DisplayName)" ] || e2e_fail "the entry's key is still there"
log_lines "$C/uninstall.log" >"$E2E_WORK/uninstall.txt"
grep -qxF 'Сохранён файл C:\Клиника\Holter\DTAfb\Q12.FDB' "$E2E_WORK/uninstall.txt" || e2e_fail "the kept database is not in the log"
grep -qxF 'Сохранён файл C:\Клиника\Holter\Записи\Иванов 2026-12-01.ecg' "$E2E_WORK/uninstall.txt" ||
    e2e_fail "the kept recording is not in the log"
[ "$(tail -n 1 "$E2E_WORK/uninstall.txt")" = "Результат: удаление завершено; код завершения 0" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/uninstall.txt")"

# 6. A second quiet uninstall finds nothing left to remove and ends with 0.
e2e_drive 120 <<'SCRIPT'
start-line D:\Install.exe "/UNINSTALL /VERYSILENT ""/DIR=C:\Клиника\Holter"" /LOG=C:\again.log"
expect-no-window-until-exit 60000 0
SCRIPT
clinic_sums "$E2E_WORK/clinic-again.txt"
cmp -s "$E2E_WORK/clinic-before.txt" "$E2E_WORK/clinic-again.txt" || e2e_fail "the clinic's files changed on the rerun"

# 7. The complex installed again keeps the grown database.
e2e_drive 600 <<'SCRIPT'
start-line D:\Install.exe "/VERYSILENT /TYPE=2 ""/DIR=C:\Клиника\Holter"" /LOG=C:\install3.log"
expect-no-window-until-exit 300000 0
SCRIPT
clinic_sums "$E2E_WORK/clinic-reinstalled.txt"
grep -F "DTAfb/Q12.FDB" "$E2E_WORK/clinic-before.txt" >"$E2E_WORK/db-before.txt"
grep -F "DTAfb/Q12.FDB" "$E2E_WORK/clinic-reinstalled.txt" >"$E2E_WORK/db-after.txt"
cmp -s "$E2E_WORK/db-before.txt" "$E2E_WORK/db-after.txt" || e2e_fail "the reinstallation replaced the database"
log_lines "$C/install3.log" | grep -qx "Копирование файла Q12.FDB....Пропущено: база данных сохранена" ||
    e2e_fail "the reinstallation did not say the database was kept"
listed | grep -q "Торвейн - Vozire" || e2e_fail "the reinstallation is not listed"
e2e_pass
