#!/bin/sh
# Installation into a folder whose path has blanks and Cyrillic letters, typed into the folder box,
# with the driver installed; then a second run of the installer over that installation, the driver
# box unchecked. The second run keeps the database the clinic has been working with (its log line
# says so), keeps "lastnum.dta" and the other settings, and runs the newest backup's script again.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_cyrillic
e2e_set_dpi 120

C="$(e2e_c)"
mkdir -p "$C/Program Files"
H="$C/Program Files/Холтер Тест"
rm -rf "$H"
M="$E2E_MEDIUM"

# The second picture from the left: "Торвейн-Vozire", type 1.
e2e_drive_from_options 600 --folder 'C:\Program Files\Холтер Тест' --picture 1 <<'SCRIPT'
# back to the folder page: the Cyrillic folder is shown normalised
click Назад
wait-visible "Выберите тип регистратора" 10000
click Назад
wait-visible Выбрать 10000
expect-text Edit 1 "C:\Program Files\Холтер Тест\"
click Далее
wait-visible "Выберите тип регистратора" 10000
click Далее
click-in * OK 20000
wait-enabled "Начать установку" 20000
click "Начать установку"
expect-box "Подключите интерфейсный блок и нажмите ""Yes""?" 120000
expect-box-buttons Yes No
answer Yes
expect-box "Установка завершена. Выйти из программы установки?" 300000
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Каталог <DTAfb> создан..."
expect-item 2 "Копирование файла Q12.FDB....Завершено"
expect-item 25 "Копирование файла Quelby.Dll....Завершено"
wait-item "Началась установка драйверов устройства..." 1000
wait-item "Установка драйверов устройства завершена" 1000
answer Yes
wait-exit 30000 0
SCRIPT

[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "1" ] || e2e_fail "regtype.dta does not hold the byte 1"
cmp -s "$M/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_file "$H/gds32.dll"
e2e_assert_file "$H/udf/Quelby.Dll"
# the driver folder was copied into the folder with blanks and Cyrillic letters; the installer ran
# from the run's copy under Program Files, its path with blanks given whole
e2e_assert_file "$H/FTDIDriverInstall/FTDIDriverInstall.exe"
e2e_assert_driver_ran
e2e_assert_contains "$(e2e_driver_dir)/FTDIDriverInstall.ran" 'cmdline="C:\Program Files'
[ "$(grep -c cmdline= "$(e2e_driver_dir)/FTDIDriverInstall.ran")" = 1 ] ||
    e2e_fail "the driver installer did not run exactly once"
# the newest backup's script ran in its own folder (cmd writes the folder in the OEM code page)
RAN="$H/backup/rel_010523/Install.ran"
e2e_assert_file "$RAN"
iconv -f CP866 -t UTF-8 "$RAN" | grep -qF 'C:\Program Files\Холтер Тест\backup\rel_010523' ||
    e2e_fail "the backup script did not run in its folder: $(iconv -f CP866 -t UTF-8 "$RAN")"
e2e_assert_no_file "$H/backup/rel_311222/Install.ran"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1 || e2e_fail "no shortcut on the desktop"

# The clinic works for a while: the database grows, a setting changes, a new record number is
# kept. Then the installer is run again over the same folder.
printf 'patients' >>"$H/DTAfb/Q12.FDB"
cp "$H/DTAfb/Q12.FDB" "$E2E_WORK/Q12.marked"
printf '\001\000\002\000\000\000' | dd of="$H/Settings/lastnum.dta" bs=1 seek=0 conv=notrunc 2>/dev/null
cp "$H/Settings/lastnum.dta" "$E2E_WORK/lastnum.before"
printf '[Print]\r\nCopies=2\r\n' >>"$H/Settings/holter.ini"
rm -f "$RAN"

e2e_drive_from_options 600 --folder 'C:\Program Files\Холтер Тест\' <<'SCRIPT'
# the complex is installed already: the warning's advice is followed
click "Устанавливать драйвер"
expect-checked "Устанавливать драйвер" 0
click "Начать установку"
expect-box "Установка завершена. Выйти из программы установки?" 300000
list-items
# no "Каталог <DTAfb> создан..." line: the folder is there; the database is not replaced
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Копирование файла Q12.FDB....Пропущено: база данных сохранена"
expect-item 2 "Копирование файла aliases.conf....Завершено"
expect-item 24 "Копирование файла Quelby.Dll....Завершено"
# no font lines (the first run installed them) and no driver lines (the box is unchecked)
expect-item-count 25
answer Yes
wait-exit 30000 0
SCRIPT

cmp -s "$E2E_WORK/Q12.marked" "$H/DTAfb/Q12.FDB" || e2e_fail "the second run changed the database DTAfb/Q12.FDB"
cmp -s "$E2E_WORK/lastnum.before" "$H/Settings/lastnum.dta" || e2e_fail "the second run changed Settings/lastnum.dta"
[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "2" ] || e2e_fail "regtype.dta does not hold the new type 2"
e2e_assert_contains "$H/Settings/holter.ini" "Copies=2"
e2e_assert_contains "$H/Settings/holter.ini" "FilterType=0"
# the driver installer did not run again
[ "$(grep -c cmdline= "$(e2e_driver_dir)/FTDIDriverInstall.ran")" = 1 ] ||
    e2e_fail "the driver installer ran although its box was unchecked"
# the newest backup's script ran again
e2e_assert_file "$RAN"
iconv -f CP866 -t UTF-8 "$RAN" | grep -qF 'C:\Program Files\Холтер Тест\backup\rel_010523' ||
    e2e_fail "the backup script did not run again in its folder"
e2e_pass
