#!/bin/sh
# A complete installation from the sample medium with the defaults: folder C:\Holter, the first
# recorder picture, the driver installed, large system fonts (so the run ends with its final
# question). Checks the progress log and what the run leaves in the install folder.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_complete
e2e_set_dpi 120

{ cat <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
click Далее
wait-visible Назад 10000
expect-enabled Далее 0
# the four recorder pictures have no caption; the first one is "Торвейн-Vozire 2"
click-blank Button 0
wait-enabled Далее 5000
click Далее
# the driver warning of the options page comes in the program's timed message window
click-in * OK 20000
wait-enabled "Начать установку" 20000
expect-checked "Устанавливать драйвер" 1
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer Yes
expect-box "Установка завершена. Выйти из программы установки?" 300000
expect-enabled Выход 1
SCRIPT
e2e_expect_complete_log
cat <<'SCRIPT'
answer Yes
wait-exit 30000 0
SCRIPT
} >"$E2E_WORK/script.txt"
e2e_drive 600 <"$E2E_WORK/script.txt"

H="$(e2e_c)/Holter"
M="$E2E_MEDIUM"
# regtype.dta: one byte, the code of the first picture (2)
[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "2" ] || e2e_fail "regtype.dta does not hold the byte 2"
e2e_assert_contains "$H/Settings/holter.ini" "FilterType=0"
e2e_assert_contains "$H/Settings/holter.ini" "HardwareType=1"
[ "$(stat -c %s "$H/Settings/lastnum.dta")" = 14 ] || e2e_fail "lastnum.dta is not 14 bytes long"
cmp -s "$M/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
for f in gds32.dll intl/fbintl.dll udf/ib_udf2.sql udf/Quelby.Dll; do e2e_assert_file "$H/$f"; done
# the driver folder was copied into the install folder, and the installer ran from the run's copy
# of the medium's folder under Program Files
e2e_assert_file "$H/FTDIDriverInstall/FTDIDriverInstall.exe"
e2e_assert_no_file "$H/FTDIDriverInstall/FTDIDriverInstall.ran"
e2e_assert_driver_ran
# the newest backup's script ran in its own folder; the others did not run
e2e_assert_contains "$H/backup/rel_010523/Install.ran" 'C:\Holter\backup\rel_010523'
# its command processor does not look for the commands it names in the script's folder first
e2e_assert_contains "$H/backup/rel_010523/Install.ran" 'NoDefaultCurrentDirectoryInExePath=1'
e2e_assert_no_file "$H/backup/rel_311222/Install.ran"
e2e_assert_no_file "$H/backup/WithOutAnswer/Install.ran"
# the updater's files in the install folder, writable, with the release level recorded
e2e_assert_file "$H/Updater.exe"
e2e_assert_file "$H/UpdaterData/Updater.lng"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
for f in ReleaseInfo Updater.exe.cfg; do
    [ "$(stat -c %A "$H/$f" | cut -c3)" = w ] || e2e_fail "$f is still read-only"
done
ls "$(e2e_c)"/users/*/Desktop/*.lnk >/dev/null 2>&1 || e2e_fail "no shortcut on the desktop"
e2e_pass
