#!/bin/sh
# The unattended modes, as IT staff use them: /VERYSILENT installs with no window at all into a
# folder with blanks and Cyrillic letters and ends with exit code 0, leaving what the interactive
# run leaves and a log file of its lines; /SILENT shows the progress page and ends by itself; a
# medium without "gds32.dll" gives exit code 3 with the reason in the log; a bad option gives 1,
# silently under /VERYSILENT and with the usage box otherwise; /? shows the usage box.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init unattended
e2e_set_dpi 96

C="$(e2e_c)"
mkdir -p "$C/Program Files"
H="$C/Program Files/Холтер Тест"
S="$C/Тихая установка"
rm -rf "$H" "$S" "$C/logs"
mkdir -p "$C/logs"
M="$E2E_MEDIUM"

# Strips the time stamps of a run log: "YYYY-MM-DD HH:MM:SS " and the byte-order mark.

# 1. /VERYSILENT: no window, the quoting of a folder with blanks, /NODRIVER, a log file.
e2e_drive 600 <<'SCRIPT'
start-line D:\Install.exe "/VERYSILENT /TYPE=2 /DIR=""C:\Program Files\Холтер Тест"" /NODRIVER /LOG=C:\logs\very.log"
expect-no-window-until-exit 300000 0
SCRIPT
[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "2" ] || e2e_fail "regtype.dta does not hold the byte 2"
cmp -s "$M/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_no_part "$H/DTAfb/Q12.FDB"
e2e_assert_file "$H/gds32.dll"
e2e_assert_file "$H/udf/Quelby.Dll"
e2e_assert_file "$H/Settings/lastnum.dta"
e2e_assert_file "$H/backup/rel_010523/Install.ran"
e2e_assert_no_file "$(e2e_driver_dir)/FTDIDriverInstall.ran"
e2e_assert_contains "$H/Settings/holter.ini" "HardwareType=1"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1 || e2e_fail "no shortcut on the desktop"
LOG="$C/logs/very.log"
[ "$(head -c 3 "$LOG" | od -An -tx1 | tr -d ' \n')" = "efbbbf" ] || e2e_fail "the log has no UTF-8 byte-order mark"
e2e_log_lines "$LOG" >"$E2E_WORK/very.txt"
grep -qx "Создание настроечных файлов....Завершено" "$E2E_WORK/very.txt" || e2e_fail "no settings line in the log"
grep -qx "Копирование файла Q12.FDB....Завершено" "$E2E_WORK/very.txt" || e2e_fail "no database line in the log"
[ "$(grep -c '^Копирование файла .*....Завершено$' "$E2E_WORK/very.txt")" = 24 ] || e2e_fail "not 24 copy lines in the log"
grep -q "^Шрифт <.*> уcтановлен$" "$E2E_WORK/very.txt" || e2e_fail "no font line in the log"
head -n 1 "$E2E_WORK/very.txt" | grep -qF 'Параметры: папка C:\Program Files\Холтер Тест\, тип регистратора 2, драйвер не устанавливается (/NODRIVER)' ||
    e2e_fail "the first line is: $(head -n 1 "$E2E_WORK/very.txt")"
grep -q "^Началась установка драйверов" "$E2E_WORK/very.txt" && e2e_fail "the driver step ran despite /NODRIVER"
grep -q "^Мелкие шрифты" "$E2E_WORK/very.txt" || e2e_fail "the small-fonts finding is not logged"
[ "$(tail -n 1 "$E2E_WORK/very.txt")" = "Результат: установка завершена; код завершения 0" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/very.txt")"
grep -q "^Ошибка" "$E2E_WORK/very.txt" && e2e_fail "an error in the log of a complete run"

# 2. /SILENT: the progress page at once, the driver installed without a question, the end by
# itself. The driver installer takes 3 s here, so the page can be looked at meanwhile.
e2e_private_medium
printf 3000 >"$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.hold"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /SILENT /TYPE=1 "/DIR=C:\Тихая установка" /LOG=C:\logs\silent.log
wait-window "Установка комплекса" 60000
wait-item "Началась установка драйверов устройства..." 60000
expect-visible "Выход" 1
expect-item 0 "Создание настроечных файлов....Завершено"
expect-no-box
wait-exit 300000 0
SCRIPT
e2e_assert_file "$(e2e_driver_dir)/FTDIDriverInstall.ended"
e2e_assert_driver_ran
e2e_log_lines "$C/logs/silent.log" >"$E2E_WORK/silent.txt"
# Both runs log the same steps; the fonts were installed by the first; the registration names
# each run's own folder.
grep -v -e '^Шрифт' -e '^Параметры' -e '^Драйвер' -e '^Началась' -e '^Установка драйверов' -e '^Список установленных файлов' -e '^Регистрация' -e '^    ' "$E2E_WORK/very.txt" >"$E2E_WORK/very-steps.txt"
grep -v -e '^Шрифт' -e '^Параметры' -e '^Драйвер' -e '^Началась' -e '^Установка драйверов' -e '^Список установленных файлов' -e '^Регистрация' -e '^    ' "$E2E_WORK/silent.txt" >"$E2E_WORK/silent-steps.txt"
cmp -s "$E2E_WORK/very-steps.txt" "$E2E_WORK/silent-steps.txt" ||
    e2e_fail "the two logs differ: $(diff "$E2E_WORK/very-steps.txt" "$E2E_WORK/silent-steps.txt" | head -5)"
grep -qx "Началась установка драйверов устройства..." "$E2E_WORK/silent.txt" || e2e_fail "no driver line in /SILENT"

# 3. A medium without "gds32.dll": exit code 3, the reason in the log, no window.
rm -f "$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.hold"
cp "$E2E_MEDIUM/Firebird/gds32.dll" "$E2E_WORK/gds32.dll"
rm -f "$E2E_MEDIUM/Firebird/gds32.dll"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /DIR=C:\Holter3 /LOG=C:\logs\nogds.log
expect-no-window-until-exit 300000 3
SCRIPT
e2e_log_lines "$C/logs/nogds.log" >"$E2E_WORK/nogds.txt"
grep -qx "Копирование файла gds32.dll...." "$E2E_WORK/nogds.txt" || e2e_fail "the open gds32.dll line is not in the log"
grep -q '^Ошибка: Cannot open file "D:\\Firebird\\gds32.dll"' "$E2E_WORK/nogds.txt" || e2e_fail "the reason is not in the log"
[ "$(tail -n 1 "$E2E_WORK/nogds.txt")" = "Результат: установка не завершена; код завершения 3" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/nogds.txt")"
# The same failing run under /SILENT: nobody answers anything, the window ends by itself with the
# same code.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /SILENT /TYPE=1 /DIR=C:\Holter3s /LOG=C:\logs\nogds-silent.log
wait-exit 300000 3
SCRIPT
[ "$(e2e_log_lines "$C/logs/nogds-silent.log" | tail -n 1)" = "Результат: установка не завершена; код завершения 3" ] ||
    e2e_fail "the last line of /SILENT is: $(e2e_log_lines "$C/logs/nogds-silent.log" | tail -n 1)"
cp "$E2E_WORK/gds32.dll" "$E2E_MEDIUM/Firebird/gds32.dll"

# 4. /VERYSILENT with the driver step: the driver folder is copied and its installer run, and
# still no window appears (nor any of the system's own).
rm -rf "$(e2e_driver_dir)"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /DIR=C:\Holter4
expect-no-window-until-exit 300000 0
SCRIPT
e2e_assert_driver_ran
e2e_assert_file "$(e2e_driver_dir)/ftdibus.inf"
e2e_assert_file "$C/Holter4/FTDIDriverInstall/ftdibus.inf"

# 5. Bad command lines: exit code 1; silently with /VERYSILENT (the reason in the log).
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=9 /LOG=C:\logs\bad.log
expect-no-window-until-exit 60000 1
SCRIPT
grep -q "Неверный тип регистратора" "$C/logs/bad.log" || e2e_fail "the bad value is not in the log"
e2e_assert_no_file "$C/Holter/regtype.dta"
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe /FOO
wait-window "Параметры программы установки" 60000
expect-text-has Static 0 "Неизвестный параметр: /FOO"
expect-text-has Edit 0 "/VERYSILENT"
click OK
wait-exit 30000 1
SCRIPT
# The usage window at 120 dpi: a table in a fixed font, every option and exit code in a row of its
# own, the window wholly on a 1024 x 768 screen (its picture in the scenario's folder).
e2e_set_dpi 120
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe /?
wait-window "Параметры программы установки" 60000
expect-no-box 300
expect-window-within 1024 768
expect-text-match Edit 0 "\r\n  /SILENT +установка без вопросов"
expect-text-match Edit 0 "\r\n  /CLOSEAPPLICATIONS  попросить программы комплекса"
expect-text-match Edit 0 "\r\n  1618  уже выполняется установка или удаление комплекса\r\n"
expect-text-match Edit 0 "\r\n  9     удалено не полностью"
SCRIPT
import -window root "$E2E_WORK/usage-120dpi.png" 2>/dev/null || e2e_log "no screenshot (import is missing)"
e2e_drive 60 <<'SCRIPT'
wait-window "Параметры программы установки" 10000
key Enter
wait-exit 30000 0
SCRIPT
e2e_pass
