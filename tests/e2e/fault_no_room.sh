#!/bin/sh
# Room first: a run that would not fit on its drive changes nothing (small tmpfs drives as E:):
# 1. a first installation (/VERYSILENT) onto a drive of 16 MiB: the run's files and the margin
#    (5 % and 16 MiB) do not fit; exit code 112, no install folder made, the drive as empty as
#    before; /LOG names the drive, the room needed and the room free;
# 2. an update of an installation on a drive of 24 MiB with a medium whose runtime file grew by
#    8 MiB: /VERYSILENT ends with 112 and every file of the install folder stays as it was (content
#    and status change time); /LOG says why;
# 3. the same update through the wizard (real clicks): the error box names the drive and both
#    sizes, the progress log shows the same line, the window ends with 112, nothing changed.
# A run that fits (the first installation of 2) is not refused. Needs root (mount -t tmpfs);
# skips without it.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_no_room
e2e_set_dpi 120
C="$(e2e_c)"

e2e_private_medium
no_room_line='^Ошибка: Недостаточно места на диске E:\. Нужно [0-9]*,\?[0-9]* МБ, свободно [0-9]*,\?[0-9]* МБ\. Ничего не изменено'

# 1. A first installation onto a drive too small.
e2e_tmpfs_drive e 16m || e2e_skip "no tmpfs for drive E:"
E="$E2E_WORK/drive-e"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\first.log'
[ "$E2E_EXIT" = 112 ] || e2e_fail "the first installation ended with $E2E_EXIT, not 112: $(e2e_log_lines "$C/first.log")"
[ -z "$(ls -A "$E")" ] || e2e_fail "the refused installation left on the drive: $(ls -A "$E")"
e2e_log_lines "$C/first.log" >"$E2E_WORK/first.txt"
grep -q "$no_room_line" "$E2E_WORK/first.txt" || e2e_fail "no room line in /LOG: $(cat "$E2E_WORK/first.txt")"
[ "$(tail -n 1 "$E2E_WORK/first.txt")" = "Результат: установка не выполнена; код завершения 112" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/first.txt")"
grep -q '^Создание настроечных файлов' "$E2E_WORK/first.txt" && e2e_fail "the refused run began its steps"
e2e_log "$(grep "$no_room_line" "$E2E_WORK/first.txt")"
e2e_unmount

# 2. An update that does not fit, on a drive where the installation did.
e2e_tmpfs_drive f 24m || e2e_skip "no tmpfs for drive F:"
F="$E2E_WORK/drive-f"
H="$F/Holter"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=F:\Holter /LOG=C:\install.log'
[ "$E2E_EXIT" = 0 ] || e2e_fail "the installation that fits ended with $E2E_EXIT: $(e2e_log_lines "$C/install.log")"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$H/DTAfb/Q12.FDB"
head -c $((8 * 1024 * 1024)) /dev/urandom >>"$E2E_MEDIUM/Firebird/fbclient.Dll"
e2e_snapshot "$H" "$E2E_WORK/before.txt"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=F:\Holter /LOG=C:\update.log'
[ "$E2E_EXIT" = 112 ] || e2e_fail "the update ended with $E2E_EXIT, not 112: $(e2e_log_lines "$C/update.log")"
e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after-silent.txt" "the refused update"
e2e_log_lines "$C/update.log" >"$E2E_WORK/update.txt"
no_room_f="$(echo "$no_room_line" | sed 's/диске E:/диске F:/')"
grep -q "$no_room_f" "$E2E_WORK/update.txt" || e2e_fail "no room line in /LOG: $(cat "$E2E_WORK/update.txt")"
[ "$(tail -n 1 "$E2E_WORK/update.txt")" = "Результат: установка не выполнена; код завершения 112" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/update.txt")"

# 3. The wizard: the box, the progress log, the exit code.
E2E_ARGS='/DIR=F:\Holter /LOG=C:\wizard.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Недостаточно места на диске F:. Нужно " 60000
expect-box-buttons OK
answer OK
list-items
expect-item-prefix 0 "Недостаточно места на диске F:. Нужно "
expect-item-count 1
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 112
SCRIPT
e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after-wizard.txt" "the refused update in the wizard"
e2e_log_lines "$C/wizard.log" >"$E2E_WORK/wizard.txt"
grep -q "$no_room_f" "$E2E_WORK/wizard.txt" || e2e_fail "no room line in the wizard's /LOG: $(cat "$E2E_WORK/wizard.txt")"
e2e_log "box: $(grep "$no_room_f" "$E2E_WORK/wizard.txt" | sed 's/^Ошибка: //')"
e2e_pass
