#!/bin/sh
# The GUI driver against its own small test window (tools/guidriver-selftest): every kind of
# command once, that failed expectations really fail, and that a second driver run can attach to a
# program that is already running.
E2E_NO_MEDIUM=1
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init guidriver_selftest

[ -f "$BUILD_DIR/guidriver-selftest.exe" ] || e2e_fail "guidriver-selftest.exe is missing"
mkdir -p "$E2E_WORK/disk"
cp "$BUILD_DIR/guidriver-selftest.exe" "$E2E_WORK/disk/selftest.exe"
e2e_map_drive "$E2E_WORK/disk"

e2e_drive 120 <<'SCRIPT'
# started from drive D:, as the installer is started from its medium
start D:\selftest.exe
wait-window "Проверка драйвера" 60000
expect-title "Проверка драйвера"
expect-visible Открыть 1
expect-visible Скрытая 0
expect-enabled Открыть 1
expect-enabled Выключена 0
expect-enabled-any Скрытая 0
expect-no-box 300

# a message box opened by a click: the click must not block the driver
click Открыть
expect-box "Текст окна" 5000
answer Yes
wait-item "Ответ: да" 5000
click Открыть
expect-box "окна сообщения"
answer 7
wait-item "Ответ: нет" 5000
list-items
expect-item 0 "Ответ: да"
expect-item-prefix 1 "Ответ:"

# repeated captions and a caption-less button (the fifth visible button)
click-nth Повтор 1
wait-item "Повтор 1" 5000
click-class Button 4
wait-item Картинка 5000
expect-item-count 4
click-blank Button 0
sleep 300
expect-item-count 5
expect-item 4 Картинка

expect-checked Флажок 1
click Флажок
sleep 300
expect-checked Флажок 0

expect-text Edit 0 C:\Holter
set-text Edit 0 "D:\Другая папка"
expect-text Edit 0 "D:\Другая папка"

# a modal top-level window of the program's own, found by its title or by any title
click Окно
click-in "Окно с таймером" остановить
click-in * OK
wait-item-prefix "Окно: O" 5000
mark done
SCRIPT

# Failed expectations end the driver with exit code 1 and say what was wrong.
e2e_drive_fails 'reads "D:\Другая папка", expected "C:\Holter"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
expect-text Edit 0 C:\Holter
SCRIPT
e2e_drive_fails 'no box containing "Нет такого"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
expect-box "Нет такого" 300
SCRIPT
e2e_drive_fails 'no visible control captioned "Скрытая"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
click Скрытая
SCRIPT
e2e_drive_fails '"Выключена" is disabled' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
click Выключена
SCRIPT
e2e_drive_fails 'unknown command "frobnicate"' <<'SCRIPT'
frobnicate
SCRIPT

# Attached to the running program: a refused close keeps it running, an allowed one ends it.
e2e_drive 60 <<'SCRIPT'
wait-window "Проверка драйвера" 10000
click Запрет
sleep 200
close
expect-running 1000
click Запрет
sleep 200
close
wait-exit 10000 0
SCRIPT
e2e_pass
