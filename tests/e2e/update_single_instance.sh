#!/bin/sh
# One installation or removal of the complex at a time. While someone has the wizard open (as after
# a click on the CD's autorun), a deployment script's /VERYSILENT installation ends with 1618
# (ERROR_INSTALL_ALREADY_RUNNING) and says so in /LOG, a second wizard shows a box saying the
# installation is already running and ends with 1618, and the quiet uninstaller ends with 1618
# too; none of them changes a file. The box tells to close the other window or wait for its end.
# A wizard started again right after the first was closed (its process may still be ending) opens
# without the box. Once the wizard has ended, the same installation runs.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init update_single_instance
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

# An installation to update, then the wizard of the new CD, left open on its first page.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
e2e_snapshot "$H" "$E2E_WORK/before.txt"
"$E2E_RUN" 'D:\Install.exe' >"$E2E_WORK/wizard.out" 2>&1 &
WIZARD=$!
e2e_drive 120 <<'SCRIPT'
wait-window "Установка комплекса" 60000
wait-visible Далее 10000
SCRIPT

# The deployment script: no window, 1618, the reason in its log.
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\second.log
expect-no-window-until-exit 60000 1618
SCRIPT
e2e_log_lines "$C/second.log" >"$E2E_WORK/second.txt"
grep -qx 'Ошибка: Программа установки или удаления комплекса "Торвейн-Vozire" уже запущена. Закройте её окно или дождитесь окончания её работы и запустите программу снова.' \
    "$E2E_WORK/second.txt" || e2e_fail "the log does not say why: $(cat "$E2E_WORK/second.txt")"
[ "$(tail -n 1 "$E2E_WORK/second.txt")" = "Результат: установка не выполнялась; код завершения 1618" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/second.txt")"

# A second click on the autorun: the box, then the end.
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe
expect-box "уже запущена. Закройте её окно или дождитесь окончания её работы и запустите программу снова." 60000
expect-box-buttons OK
answer OK
wait-exit 30000 1618
SCRIPT

# The quiet uninstaller of the installed complex (the entry's, under Program Files).
UNINSTALLER="$(ls -d "$C"/Program\ Files*/TorveinVozireHolter/Uninstall.exe 2>/dev/null | head -n 1)"
[ -n "$UNINSTALLER" ] || e2e_fail "the entry's uninstaller is missing"
UNINSTALLER="C:\\$(printf '%s' "${UNINSTALLER#"$C"/}" | tr '/' '\\\\')"
e2e_drive 120 <<SCRIPT
start "$UNINSTALLER" /UNINSTALL /VERYSILENT /LOG=C:\\uninstall.log
expect-no-window-until-exit 60000 1618
SCRIPT
[ "$(e2e_log_lines "$C/uninstall.log" | tail -n 1)" = "Результат: удаление не выполнялось; код завершения 1618" ] ||
    e2e_fail "the uninstaller's last line is: $(e2e_log_lines "$C/uninstall.log" | tail -n 1)"

e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" "the second installer and uninstaller"

# The wizard is left, and started again at once: its window opens, no box. That one is left too;
# then the deployment script's run goes ahead.
e2e_drive 120 <<'SCRIPT'
wait-window "Установка комплекса" 30000
click Отмена
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
answer Yes
wait-visible Выход 10000
click Выход
wait-window-closed 10000
SCRIPT
e2e_drive 120 <<'SCRIPT'
start D:\Install.exe
wait-window "Установка комплекса" 60000
expect-no-box 1000
wait-visible Далее 10000
click Отмена
expect-box "Вы уверены, что хотите отменить процесс установки?" 10000
answer Yes
wait-visible Выход 10000
click Выход
wait-exit 30000 0
SCRIPT
wait "$WIZARD" || true
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\third.log
expect-no-window-until-exit 300000 0
SCRIPT
[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "1" ] || e2e_fail "the run after the wizard did not install"
e2e_pass
