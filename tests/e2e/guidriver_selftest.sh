#!/bin/sh
# The GUI driver against its own small test window (tools/drivers/guidriver-selftest): every kind of
# command once (the keyboard, focus, file, exit and kill commands too), that failed expectations
# really fail, and that a second driver run can attach to a program that is already running.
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

# The keyboard: keys go to the control with the focus, through the program's message loop.
e2e_drive 60 <<'SCRIPT'
wait-window "Проверка драйвера" 10000
click Фокус
expect-focus Edit 0
# Tab selects the next control with a tab stop (the check box, by wrapping round); Space presses it
key Tab
expect-focus-caption Флажок
expect-checked Флажок 0
key Space
expect-checked Флажок 1
# back into the edit box, whose text Tab selects: typing replaces it
key Tab
expect-focus Edit 0
type abc12
expect-text Edit 0 abc12
key Enter
wait-item "Ввод: abc12" 5000
key Esc
wait-item Esc 5000
SCRIPT
e2e_drive_fails 'the focus is not on "ListBox" #0 but on "Edit" "abc12"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
expect-focus ListBox 0
SCRIPT
e2e_drive_fails 'the focus is on "Edit" "", not on "Флажок"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
expect-focus-caption Флажок
SCRIPT
e2e_drive_fails 'unknown key "F13"' <<'SCRIPT'
wait-window "Проверка драйвера" 10000
key F13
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

# A program without a window: its end and exit code, and a file it makes while it runs.
e2e_drive 60 <<'SCRIPT'
start D:\selftest.exe /quiet 3 C:\made-by-selftest.txt
wait-file C:\made-by-selftest.txt 10000
expect-no-window-until-exit 10000 3
SCRIPT
e2e_assert_file "$(e2e_c)/made-by-selftest.txt"
e2e_drive_fails 'expected exit code 4, got 3' <<'SCRIPT'
start D:\selftest.exe /quiet 3
expect-no-window-until-exit 10000 4
SCRIPT
e2e_drive_fails 'no file "C:\never-made.txt" within 100 ms' <<'SCRIPT'
start D:\selftest.exe /quiet 0
wait-file C:\never-made.txt 100
SCRIPT
e2e_drive_fails 'the program showed a window: "Проверка драйвера"' <<'SCRIPT'
start D:\selftest.exe
expect-no-window-until-exit 30000
SCRIPT
# The program left running by that check is ended by kill (TerminateProcess, exit code 1).
e2e_drive 60 <<'SCRIPT'
wait-window "Проверка драйвера" 10000
kill
wait-exit 1000 1
SCRIPT
e2e_pass
