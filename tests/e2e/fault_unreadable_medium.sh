#!/bin/sh
# A file on the medium cannot be read past some offset, as a damaged sector of a CD
# (tools/media/fusemedium.py --fail-file --fail-after: reads from that offset on fail with EIO);
# interactive runs, real boxes answered. First the database template, then a runtime file: the
# copy line ends with "ОШИБКА!!!", the run ends there with the box "Cannot read file "<file>".
# <reason>", the window stays usable and closes; no half-written database is left. Each failed run
# is undone (nothing it wrote stays: the first run's DTAfb folder is made again by the second), and
# its /LOG says so.
# Needs root and FUSE; skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_unreadable_medium
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

e2e_private_medium
head -c $((1024 * 1024)) /dev/urandom >"$E2E_MEDIUM/DTAfb/Q12.FDB"
head -c $((1024 * 1024)) /dev/urandom >"$E2E_MEDIUM/Firebird/fbclient.Dll"

# 1. The database template.
e2e_fuse_medium --fail-file DTAfb/Q12.FDB --fail-after 300000 || e2e_skip "no FUSE medium"
E2E_ARGS='/LOG=C:\db.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Cannot read file ""D:\DTAfb\Q12.FDB"". " 60000
expect-box-buttons OK
answer OK
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Каталог <DTAfb> создан..."
expect-item 2 "Копирование файла Q12.FDB....ОШИБКА!!!"
expect-item-count 3
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 3
SCRIPT
grep -q 'Ошибка: Cannot read file "D:\\DTAfb\\Q12.FDB"\. ..*' "$C/db.log" || e2e_fail "no reason in the run log: $(cat "$C/db.log")"
e2e_assert_no_file "$H/DTAfb/Q12.FDB"
e2e_assert_no_part "$H/DTAfb/Q12.FDB"
e2e_unmount

# 2. A runtime file.
e2e_fuse_medium --fail-file Firebird/fbclient.Dll --fail-after 300000 || e2e_skip "no FUSE medium"
E2E_ARGS='/LOG=C:\runtime.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Cannot read file ""D:\Firebird\fbclient.Dll"". " 60000
expect-box-buttons OK
answer OK
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Каталог <DTAfb> создан..."
expect-item 2 "Копирование файла Q12.FDB....Завершено"
expect-item 3 "Копирование файла aliases.conf....Завершено"
expect-item 4 "Копирование файла firebird.conf....Завершено"
expect-item 5 "Копирование файла fbclient.Dll....ОШИБКА!!!"
expect-item-count 6
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 3
SCRIPT
grep -q 'Ошибка: Cannot read file "D:\\Firebird\\fbclient.Dll"\. ..*' "$C/runtime.log" ||
    e2e_fail "no reason in the run log: $(cat "$C/runtime.log")"
grep -q 'Установка отменена: прежняя установка восстановлена' "$C/runtime.log" ||
    e2e_fail "the run log does not say the run was undone: $(cat "$C/runtime.log")"
# The run is undone: the database it copied and the runtime files go with it.
e2e_assert_no_file "$H/DTAfb/Q12.FDB"
e2e_assert_no_file "$H/aliases.conf"
e2e_assert_no_file "$H/ib_util.Dll"
e2e_pass
