#!/bin/sh
# A user goes through the wizard with the keyboard: real key presses through the program's message
# loop. Enter presses the button with the focus ("Отмена" asks the cancel question), elsewhere the
# page's forward button; Esc asks the cancel question; Tab moves between the buttons. After each
# page change the focus is on the page shown: letters typed on the recorder page do not reach the
# hidden folder box, and the run installs into the folder the box showed.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init keyboard
e2e_set_dpi 120

C="$(e2e_c)"
rm -rf "$C/Holter"

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
expect-focus-caption Далее
# "Отмена" with the focus: Enter asks the cancel question and stays
key Tab
expect-focus-caption Отмена
key Enter
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
answer No
expect-visible Выбрать 0
expect-focus-caption Отмена
# Esc asks it too
key Esc
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
answer No
expect-visible Выбрать 0
# back on "Далее": Enter moves on, into the folder box
key Tab
expect-focus-caption Далее
key Enter
wait-visible Выбрать 10000
expect-focus Edit 1
# typed letters reach the box with the focus
type ab
expect-text Edit 1 abC:\Holter
set-text Edit 1 C:\Holter
# Enter in the folder box: the folder checks, then the recorder page
key Enter
wait-visible "Выберите тип регистратора" 10000
type xyz
click Назад
wait-visible Выбрать 10000
expect-text Edit 1 C:\Holter\
expect-focus Edit 1
key Enter
wait-visible "Выберите тип регистратора" 10000
# Enter on the first picture chooses it; "Далее" is then pressed with the mouse
key Enter
wait-enabled Далее 5000
click Далее
# the driver warning: its "OK" has the focus; Tab and Enter on "остановить" stop the countdown
# (the strip goes, the window stays), then Enter on "OK" closes it
wait-window-text * "снимите галочку установки драйвера" 20000
expect-focus-caption OK
key Tab
expect-focus-caption остановить
key Enter
wait-window-gone * "Окно закроется через" 10000
wait-window-text * "снимите галочку установки драйвера" 1000
key Tab
expect-focus-caption OK
key Enter
wait-window-gone * "снимите галочку установки драйвера" 10000
wait-visible "Начать установку" 10000
expect-focus-caption "Устанавливать драйвер"
# Space toggles the check box with the focus; Enter starts the installation
key Space
expect-checked "Устанавливать драйвер" 0
key Enter
expect-box "Установка завершена. Выйти из программы установки?" 300000
answer No
# the run is over: Enter presses "Выход"
expect-enabled Выход 1
key Enter
wait-exit 20000 0
SCRIPT

e2e_assert_file "$C/Holter/regtype.dta"
e2e_assert_file "$C/Holter/Settings/holter.ini"
[ -z "$(find "$C" "$E2E_MEDIUM" -maxdepth 1 -iname 'xyz*' 2>/dev/null)" ] || e2e_fail "a folder named after the typed letters"
e2e_pass
