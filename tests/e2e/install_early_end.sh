#!/bin/sh
# Installation runs that end early: an install folder whose parent does not exist (the folder page
# lets it pass, the run refuses it), and a medium that lacks one runtime file. In both the program
# stays on the progress page with "Выход" disabled, and the window's close box ends it; the second
# run is undone (no program of the medium ran).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_early_end
e2e_set_dpi 120
C="$(e2e_c)"

# 1. The parent folder is missing: nothing is written, one log line and an error box; the log
# file names the folder and the system's reason beside the box's text.
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /LOG=C:\folder.log
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
set-text Edit 1 "C:\Нет такой папки\Holter"
click Далее
# no message on the folder page: the wizard goes on
wait-visible "Выберите тип регистратора" 10000
expect-no-box 300
click-blank Button 0
wait-enabled Далее 5000
click Далее
click-in * OK 20000
wait-enabled "Начать установку" 20000
click "Начать установку"
expect-box "Ошибка при создании каталога!" 60000
expect-box-buttons OK
answer OK
list-items
expect-item 0 "Ошибка при создании каталога!"
expect-item-count 1
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 2
SCRIPT
[ ! -e "$C/Нет такой папки" ] || e2e_fail "the run made the folder C:\\Нет такой папки"
e2e_log_lines "$C/folder.log" >"$E2E_WORK/folder.txt"
grep '^Ошибка: Ошибка при создании каталога! C:\\Нет такой папки\\Holter\\\?: .\+ (код 3)$' "$E2E_WORK/folder.txt" ||
    e2e_fail "the log does not name the folder and the reason: $(cat "$E2E_WORK/folder.txt")"
if ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1; then e2e_fail "a shortcut was made by a run that ended early"; fi

# 2. The medium lacks Firebird\gds32.dll: the run ends at its line, which keeps no suffix.
e2e_private_medium
rm -f "$E2E_MEDIUM/Firebird/gds32.dll"
E2E_ARGS='/LOG=C:\early.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Cannot open file ""D:\Firebird\gds32.dll"". " 60000
answer OK
list-items
expect-item 13 "Копирование файла gbak.exe....Завершено"
expect-item 14 "Копирование файла gds32.dll...."
expect-item-count 15
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 3
SCRIPT
# The wizard's log ends with the same result line as the silent modes give for this run.
last="$(sed -e 's/^[0-9-]* [0-9:]* //' -e 's/\r$//' "$(e2e_c)/early.log" | tail -n 1)"
[ "$last" = "Результат: установка не завершена; код завершения 3" ] || e2e_fail "the log's last line is: $last"
H="$C/Holter"
# The run is undone: the runtime files it had copied go too.
e2e_assert_no_file "$H/gbak.exe"
e2e_assert_no_file "$H/gds32.dll"
e2e_assert_no_file "$H/intl/fbintl.conf"
e2e_assert_no_file "$H/Settings/lastnum.dta"
e2e_assert_no_file "$H/ReleaseInfo"
if ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1; then e2e_fail "a shortcut was made by a run that ended early"; fi
e2e_pass
