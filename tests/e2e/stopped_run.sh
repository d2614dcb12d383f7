#!/bin/sh
# The window closed outside the guarded part of the run, while the backup tree is being copied
# from a slow medium (tools/media/fusemedium.py --rate): the run stops at its next step instead of going
# on unseen. /SILENT: the program ends with exit code 5 ("any other error"), its log says why
# ("Ошибка: установка остановлена: окно программы закрыто") and ends with the result line of
# code 5. The wizard: the same stop line and result line, and the same exit code. Neither run reaches
# the desktop shortcut. Needs root and FUSE; skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init stopped_run
e2e_set_dpi 120
C="$(e2e_c)"

e2e_private_medium
# 16 MB at 4 MB/s: the backup tree's copy takes about four seconds.
head -c $((16 * 1000 * 1000)) /dev/urandom >"$E2E_MEDIUM/backup/rel_010523/filler.bin"
e2e_fuse_medium --rate 4M || e2e_skip "no FUSE medium"
no_shortcut() {
    if ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1; then e2e_fail "$1: a shortcut was made by a stopped run"; fi
}

# 1. /SILENT.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /SILENT /TYPE=1 /NODRIVER /DIR=C:\Silent /LOG=C:\silent.log
wait-window "Установка комплекса" 60000
wait-file C:\Silent\backup\rel_010523\filler.bin 300000
sys-close
wait-exit 60000 5
SCRIPT
e2e_log_lines "$C/silent.log" >"$E2E_WORK/silent.txt"
grep -qx "Ошибка: установка остановлена: окно программы закрыто" "$E2E_WORK/silent.txt" ||
    e2e_fail "no stop line in the log: $(cat "$E2E_WORK/silent.txt")"
[ "$(tail -n 1 "$E2E_WORK/silent.txt")" = "Результат: установка не завершена; код завершения 5" ] ||
    e2e_fail "the log does not end with exit code 5: $(tail -n 1 "$E2E_WORK/silent.txt")"
no_shortcut "/SILENT"

# 2. The wizard.
E2E_ARGS='/DIR=C:\Wizard /LOG=C:\wizard.log' e2e_drive_from_options 600 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 300000
answer No
wait-file C:\Wizard\backup\rel_010523\filler.bin 300000
sys-close
wait-exit 60000 5
SCRIPT
e2e_log_lines "$C/wizard.log" >"$E2E_WORK/wizard.txt"
grep -qx "Ошибка: установка остановлена: окно программы закрыто" "$E2E_WORK/wizard.txt" ||
    e2e_fail "no stop line in the wizard's log: $(cat "$E2E_WORK/wizard.txt")"
[ "$(tail -n 1 "$E2E_WORK/wizard.txt")" = "Результат: установка не завершена; код завершения 5" ] ||
    e2e_fail "the wizard's log does not end with the stop: $(tail -n 1 "$E2E_WORK/wizard.txt")"
no_shortcut "wizard"
e2e_pass
