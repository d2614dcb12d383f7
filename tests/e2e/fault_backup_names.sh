#!/bin/sh
# Backup subfolders on the medium with names that do not end in a six-digit date: five digits,
# letters, Arabic-Indic digits (unattended runs, /VERYSILENT: exit code 4 and the number-conversion
# error "'%s' is not a valid integer value" in the log; the Arabic-Indic case also interactively,
# with the real box answered and the window closed afterwards), and a name of 250 characters
# (the longest this machine's file system takes; its install path passes 260 characters) that
# ends in the newest date: it is chosen and copied, and its script cannot be started from a folder
# that long, which ends the run with the script error "не смог создать процесс: <path>"; no
# program of the medium ran, so the run is undone.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_backup_names
e2e_set_dpi 120
C="$(e2e_c)"
e2e_private_medium
M="$E2E_MEDIUM"

# name  expected key text  folder
check_name() {
    rm -rf "$M/backup/extra"*
    cp -a "$M/backup/rel_010523" "$M/backup/$1"
    e2e_drive 600 <<SCRIPT
start D:\\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\\$3 /LOG=C:\\$3.log
expect-no-window-until-exit 300000 4
SCRIPT
    e2e_log_lines "$C/$3.log" >"$E2E_WORK/$3.txt"
    grep -qxF "Ошибка: '$2' is not a valid integer value" "$E2E_WORK/$3.txt" ||
        e2e_fail "$1: no conversion error for '$2': $(tail -n 3 "$E2E_WORK/$3.txt")"
    e2e_assert_no_file "$C/$3/backup/rel_010523/Install.ran"
    rm -rf "$M/backup/$1"
}
check_name "extra_12345" "4523_1" five
check_name "extra_abcdef" "efcdab" letters
ARABIC="$(printf 'extra_\331\240\331\241\331\240\331\245\331\242\331\243')"   # ٠١٠٥٢٣
check_name "$ARABIC" "$(printf '\331\242\331\243\331\240\331\245\331\240\331\241')" arabic

# The Arabic-Indic name in the real box.
cp -a "$M/backup/rel_010523" "$M/backup/$ARABIC"
E2E_ARGS='/DIR=C:\ArabicBox' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer No
expect-box "'٢٣٠٥٠١' is not a valid integer value" 120000
expect-box-buttons OK
answer OK
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 4
SCRIPT
rm -rf "$M/backup/$ARABIC"

# 250 characters, the newest date.
LONG="r$(printf '%0243d' 0 | tr 0 x)010524"
[ "${#LONG}" = 250 ] || e2e_fail "the long name has ${#LONG} characters"
cp -a "$M/backup/rel_010523" "$M/backup/$LONG"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Long /LOG=C:\long.log
expect-no-window-until-exit 300000 4
SCRIPT
e2e_log_lines "$C/long.log" >"$E2E_WORK/long.txt"
# Chosen as the newest; its folder (279 characters) cannot be a current folder on Windows, so the
# script cannot be started: the script error ends the run, as for any script that cannot be
# started, and as no program of the medium ran, the run is undone.
grep -q '^Установка отменена: всё, что она записала, удалено' "$E2E_WORK/long.txt" ||
    e2e_fail "the run was not undone: $(tail -n 3 "$E2E_WORK/long.txt")"
grep -qxF "Ошибка: не смог создать процесс: C:\\Long\\backup\\$LONG\\Install.cmd" "$E2E_WORK/long.txt" ||
    e2e_fail "not the script error of the long folder: $(tail -n 2 "$E2E_WORK/long.txt")"
e2e_assert_no_file "$C/Long/backup/rel_010523/Install.ran"
e2e_pass
