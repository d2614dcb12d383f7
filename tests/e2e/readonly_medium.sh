#!/bin/sh
# The installer started from a read-only medium, as from a CD: it cannot write its diagnostic log
# "TestHolter.log" beside itself, and still comes up without any error box; a complete installation
# from that medium works, and the files that are read-only on the medium ("ReleaseInfo",
# "Updater.exe.cfg") arrive writable in the install folder and get the release level.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init readonly_medium
e2e_set_dpi 120

# A copy of the medium without a diagnostic log left by earlier runs, mounted read-only.
e2e_private_medium
rm -f "$E2E_MEDIUM/TestHolter.log"
e2e_try_readonly_medium || e2e_skip "a read-only bind mount is not possible on this machine"
e2e_log "drive D: is a read-only mount of $E2E_MEDIUM"
touch "$E2E_WORK/cd/probe" 2>/dev/null && e2e_fail "the medium's mount is writable"

{
    cat <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
expect-no-box 3000
expect-visible Далее 1
SCRIPT
    e2e_walk_to_options --no-start --expect-folder 'C:\Holter'
    cat <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer Yes
expect-box "Установка завершена. Выйти из программы установки?" 300000
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 2 "Копирование файла Q12.FDB....Завершено"
expect-item 25 "Копирование файла Quelby.Dll....Завершено"
wait-item "Установка драйверов устройства завершена" 1000
expect-enabled Выход 1
answer Yes
wait-exit 30000 0
SCRIPT
} | e2e_drive 600

H="$(e2e_c)/Holter"
e2e_assert_no_file "$E2E_MEDIUM/TestHolter.log"
cmp -s "$E2E_MEDIUM/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_file "$H/gds32.dll"
e2e_assert_driver_ran
e2e_assert_contains "$H/backup/rel_010523/Install.ran" 'C:\Holter\backup\rel_010523'
# read-only on the medium, writable in the install folder, and rewritten with the release level
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
for f in ReleaseInfo Updater.exe.cfg; do
    [ "$(stat -c %A "$H/$f" | cut -c3)" = w ] || e2e_fail "$f is still read-only"
done
ls "$(e2e_c)"/users/*/Desktop/*.lnk >/dev/null 2>&1 || e2e_fail "no shortcut on the desktop"
e2e_pass
