#!/bin/sh
# A file of the install folder is held open without sharing by a running program of the complex
# (our stand-in tools/holdfile keeps "fbclient.Dll" open with share mode 0) while the complex is
# installed again (interactive run, real boxes answered). The run ends at that file with the box
# "Cannot create file "...fbclient.Dll". <reason>"; the line keeps no suffix; "Выход" stays
# disabled and the window closes through its close box (the guarded block was left); no file of
# the install folder changes its content and no file is added.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_held_runtime
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
snapshot() { (cd "$H" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$1"; }
snapshot "$E2E_WORK/before.txt"

"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Holter\fbclient.Dll' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holdfile.out")"
    sleep 0.1
done

E2E_ARGS='/LOG=C:\held.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Cannot create file ""C:\Holter\fbclient.Dll"". " 60000
expect-box-buttons OK
answer OK
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Копирование файла Q12.FDB....Пропущено: база данных сохранена"
expect-item 2 "Копирование файла aliases.conf....Завершено"
expect-item 3 "Копирование файла firebird.conf....Завершено"
expect-item 4 "Копирование файла fbclient.Dll...."
expect-item-count 5
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 3
SCRIPT
# The box's text, with the system's reason after the file name, as the run log recorded it.
grep -q 'Ошибка: Cannot create file "C:\\Holter\\fbclient.Dll"\. ..*' "$C/held.log" ||
    e2e_fail "no reason in the run log: $(cat "$C/held.log")"
snapshot "$E2E_WORK/after.txt"
diff "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" >"$E2E_WORK/changed.txt" ||
    e2e_fail "the install folder changed: $(cat "$E2E_WORK/changed.txt")"
e2e_pass
