#!/bin/sh
# Start-up from the medium: the main window comes up on the welcome page (owned by the window of
# the application's title, whose button the taskbar shows), the progress page's
# "Выход" is disabled, the folder page offers C:\Holter, and closing the window ends the program.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init startup

e2e_drive 180 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
expect-title "Установка комплекса"
# the taskbar button and the task switcher show the application's title
expect-owner-title "Установка комплекса ""Торвейн-Vozire"""
expect-visible Далее 1
expect-enabled Далее 1
expect-visible "Начать установку" 0
# "Выход" of the progress page: hidden with its page, and disabled until a complete run
expect-visible Выход 0
expect-enabled-any Выход 0
expect-no-box 500
click Далее
wait-visible Выбрать 10000
# the page's memo is an Edit too: the folder box is the second visible one
expect-text Edit 1 C:\Holter
close
wait-exit 20000
SCRIPT
e2e_pass
