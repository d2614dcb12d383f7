#!/bin/sh
# A launcher that starts the installer with its path alone (CreateProcess with the path and no
# command line), from a folder with blanks: the wizard opens, not the usage box. (Windows passes
# that path unquoted as the command line; Wine quotes it, so here this is a regression check of
# the start, and the unit test of the command-line reader covers the unquoted line itself.)
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init start_unquoted

FOLDER="$E2E_WORK/Дистрибутив Холтер v 2"
cp -a "$E2E_MEDIUM" "$FOLDER"
EXE_WIN="$(e2e_winpath "$FOLDER/Install.exe")"

e2e_drive 120 <<SCRIPT
start-app "$EXE_WIN"
wait-window "Установка комплекса" 60000
expect-no-box 1000
click Далее
wait-visible Выбрать 10000
kill
SCRIPT
e2e_pass
