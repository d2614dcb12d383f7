#!/bin/sh
# A user walks the wizard with real clicks and real message boxes: the driver warning on every
# entry to the options page, back and forth between the pages, the folder checks, the confirmation
# of the viewing-only recorder type, the cancel question answered both ways, and leaving through the
# cancel page. The boxes' buttons read "Yes", "No", "OK" and "Cancel" although the system (a Russian
# locale here) would caption them "Да", "Нет" and "Отмена". A second run closes the window with its
# close box in the middle of the wizard: the program ends at once, without a question.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init wizard_walk

C="$(e2e_c)"
rm -rf "$C/Holter" "$C/Walk"

e2e_drive 300 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
expect-text Edit 1 C:\Holter
expect-focus Edit 1
# the folder browser, cancelled: the box keeps its text
click Выбрать
expect-box "Выберете путь для установки программ" 20000
answer Cancel
expect-no-box 500
expect-text Edit 1 C:\Holter
click Далее
wait-visible "Выберите тип регистратора" 10000
expect-visible Выбрать 0
expect-enabled Далее 0
# the first picture from the left
click-blank Button 0
wait-enabled Далее 5000
click Далее
# the driver warning of the options page, in the program's timed message window
wait-window-text * "снимите галочку установки драйвера" 20000
click-in * OK
wait-window-gone * "снимите галочку установки драйвера" 10000
wait-visible "Начать установку" 10000
expect-checked "Устанавливать драйвер" 1

# back to the recorder page (the choice is kept) and forward again: the warning comes again
click Назад
wait-visible "Выберите тип регистратора" 10000
expect-visible "Начать установку" 0
expect-enabled Далее 1
click Далее
wait-window-text * "снимите галочку установки драйвера" 20000
click-in * OK
wait-window-gone * "снимите галочку установки драйвера" 10000
wait-visible "Начать установку" 10000

# back twice: the folder page shows the folder as the first "Далее" left it
click Назад
wait-visible "Выберите тип регистратора" 10000
click Назад
wait-visible Выбрать 10000
expect-text Edit 1 C:\Holter\

# an empty folder: error box, the page stays
set-text Edit 1 ""
click Далее
expect-box "Не выбран путь для установки программы!" 10000
expect-box-buttons OK
answer OK
expect-visible Выбрать 1
expect-focus Edit 1
expect-no-box 500

# blanks only count as empty too
set-text Edit 1 "   "
click Далее
expect-box "Не выбран путь для установки программы!" 10000
answer OK
expect-visible Выбрать 1

# a drive root: warning box, the page stays and the box keeps the text
set-text Edit 1 C:\
click Далее
expect-box "Программу нелзя устанавливать в корневой каталог!" 10000
expect-box-buttons OK
answer OK
expect-visible Выбрать 1
expect-focus Edit 1
expect-text Edit 1 C:\

# a drive letter with its colon becomes "C:\" and is refused the same way
set-text Edit 1 C:
click Далее
expect-box "Программу нелзя устанавливать в корневой каталог!" 10000
answer OK
expect-text Edit 1 C:\

# blanks around a good folder are removed; the folder and its Settings are made on "Далее"
set-text Edit 1 "  C:\Walk  "
click Далее
wait-visible "Выберите тип регистратора" 10000
expect-no-box 300
click Назад
wait-visible Выбрать 10000
expect-text Edit 1 C:\Walk\
click Далее
wait-visible "Выберите тип регистратора" 10000

# recorder type 4 (the fourth picture) asks its own question; "Cancel" keeps the page
click-blank Button 3
click Далее
expect-box "Выбран тип ""ЭКГ+АД Bplab"". Программирование регистраторов ООО ""ВЕРК КТВ"" будет невозможно." 10000
expect-box-buttons OK Cancel
answer Cancel
expect-visible "Выберите тип регистратора" 1
expect-no-box 500

# recorder type 3 (the third picture) asks first; "Cancel" keeps the page and the choice
click-blank Button 2
click Далее
expect-box "Выбран тип ""Просмотр ЭКГ"". Программирование регистраторов будет невозможно." 10000
expect-box-buttons OK Cancel
answer Cancel
expect-visible "Выберите тип регистратора" 1
expect-visible "Начать установку" 0
expect-no-box 500
click Далее
expect-box "Выбран тип ""Просмотр ЭКГ""" 10000
answer OK
wait-window-text * "снимите галочку установки драйвера" 20000
click-in * OK
wait-window-gone * "снимите галочку установки драйвера" 10000
wait-visible "Начать установку" 10000

# cancel: "No" keeps the page, "Yes" leads to the cancel page, whose only button is "Выход"
click Отмена
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
expect-box-buttons Yes No
answer No
expect-visible "Начать установку" 1
expect-checked "Устанавливать драйвер" 1
expect-no-box 500
click Отмена
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
answer Yes
wait-visible Выход 10000
expect-visible "Начать установку" 0
expect-visible Отмена 0
expect-visible Далее 0
expect-visible Назад 0
expect-text-has Edit 0 "отменена!"
click Выход
wait-exit 20000 0
SCRIPT

# Cancelling undoes nothing: the folders made by the folder page stay. Nothing was installed.
[ -d "$C/Holter/Settings" ] || e2e_fail "the folder page did not make C:\\Holter\\Settings"
[ -d "$C/Walk/Settings" ] || e2e_fail "the folder page did not make C:\\Walk\\Settings"
e2e_assert_no_file "$C/Walk/regtype.dta"
e2e_assert_no_file "$C/Holter/regtype.dta"

# The close box on the recorder page, a type chosen: the program ends at once, without a question.
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
click Далее
wait-visible "Выберите тип регистратора" 10000
click-blank Button 1
wait-enabled Далее 5000
sys-close
wait-exit 20000 0
SCRIPT

# The close box on the options page, right after its warning.
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
click Далее
wait-visible "Выберите тип регистратора" 10000
click-blank Button 0
wait-enabled Далее 5000
click Далее
click-in * OK 20000
wait-window-gone * "снимите галочку установки драйвера" 10000
wait-visible "Начать установку" 10000
sys-close
wait-exit 20000 0
SCRIPT
e2e_assert_no_file "$C/Holter/regtype.dta"
e2e_pass
