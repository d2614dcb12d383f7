#!/bin/sh
# An update while programs of the complex hold its files (real processes holding files without
# sharing, real windows, real boxes):
# 1. /VERYSILENT while tools/drivers/holdfile holds the updater's "Updater.exe": exit code 6, the file and
#    the reason in /LOG, every file of the install folder as it was (content and status change
#    time); with the file released, the same command updates it.
# 2. The wizard, while our stand-in program of the complex (tools/drivers/complexprogram, started from the
#    install folder, with a window) holds "Updater.exe": the question names the file and the
#    program; "No" leaves with exit code 6 and nothing changed; the second time the stand-in is
#    closed through its window while the question is shown, and "Yes" tries again and completes.
# 3. /CLOSEAPPLICATIONS: the stand-in is asked to close through its window, closes, and the run
#    completes; a holder that is no program of the complex is not asked, not ended, and the run
#    ends with 6 at once.
# 4. A file of the updater tree that still cannot be copied (a folder of its name in the way):
#    the run goes on, names it in the progress log's last line and ends with exit code 11.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init update_held_files
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"
M="$E2E_MEDIUM"
wait_ready() { # file
    i=0
    while [ ! -f "$1" ]; do
        i=$((i + 1))
        [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file"
        sleep 0.1
    done
    rm -f "$1"
}

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
# The installed updater is an older one.
printf 'the updater of an older release\r\n' >"$H/Updater.exe"

# 1. Held by a program: nothing changed, 6; released: updated.
"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Holter\Updater.exe' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
HOLDER=$!
wait_ready "$C/held.ready"
e2e_snapshot "$H" "$E2E_WORK/before.txt"
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\held.log
expect-no-window-until-exit 120000 6
SCRIPT
e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after-held.txt" "the refused update"
e2e_log_lines "$C/held.log" >"$E2E_WORK/held.txt"
grep -q '^ *C:\\Holter\\Updater.exe (..*)$' "$E2E_WORK/held.txt" || e2e_fail "the held file is not named: $(cat "$E2E_WORK/held.txt")"
grep -qx 'Ошибка: файлы комплекса заняты другими программами: ничего не изменено' "$E2E_WORK/held.txt" ||
    e2e_fail "no reason in the log: $(cat "$E2E_WORK/held.txt")"
[ "$(tail -n 1 "$E2E_WORK/held.txt")" = "Результат: установка не выполнялась; код завершения 6" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/held.txt")"
grep -q '^Создание настроечных файлов' "$E2E_WORK/held.txt" && e2e_fail "the refused run began its steps"
kill "$HOLDER" 2>/dev/null || true
wait "$HOLDER" 2>/dev/null || true
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\released.log
expect-no-window-until-exit 300000 0
SCRIPT
cmp -s "$M/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "the released updater was not updated"

# 2. The wizard's question, with a program of the complex that has a window.
cp "$BUILD_DIR/complexprogram.exe" "$H/complexprogram.exe"
printf 'the updater of an older release\r\n' >"$H/Updater.exe"
start_program() {
    "$E2E_RUN" 'C:\Holter\complexprogram.exe' 'C:\Holter\Updater.exe' 'C:\program.ready' >"$E2E_WORK/program.out" 2>&1 &
    PROGRAM=$!
    wait_ready "$C/program.ready"
}
walk_to_question="$(e2e_walk_to_options --no-start --expect-folder 'C:\Holter')"'
click "Начать установку"
expect-box "заняты другими программами, поэтому их нельзя заменить" 60000
expect-box "C:\Holter\Updater.exe (" 1000
expect-box "Запущены программы комплекса:" 1000
expect-box "C:\Holter\complexprogram.exe (процесс " 1000
expect-box "Пока ничего не изменено." 1000
expect-box-buttons Yes No'
start_program
e2e_snapshot "$H" "$E2E_WORK/before-wizard.txt"
"$E2E_RUN" 'D:\Install.exe' '/LOG=C:\wizard-no.log' >/dev/null 2>&1 &
WIZARD=$!
{ printf "%s\n" "$walk_to_question"; printf 'answer No\nwait-exit 30000 6\n'; } | e2e_drive 300
wait "$WIZARD" || true
e2e_assert_unchanged "$H" "$E2E_WORK/before-wizard.txt" "$E2E_WORK/after-no.txt" "\"No\" to the question"
e2e_log_lines "$C/wizard-no.log" >"$E2E_WORK/wizard-no.txt"
grep -qx 'Ответ: остановить' "$E2E_WORK/wizard-no.txt" || e2e_fail "the answer is not in the log"
[ "$(tail -n 1 "$E2E_WORK/wizard-no.txt")" = "Результат: установка не выполнялась; код завершения 6" ] ||
    e2e_fail "the wizard's last line is: $(tail -n 1 "$E2E_WORK/wizard-no.txt")"

"$E2E_RUN" 'D:\Install.exe' '/LOG=C:\wizard-yes.log' >/dev/null 2>&1 &
WIZARD=$!
printf "%s\n" "$walk_to_question" | e2e_drive 300
e2e_assert_unchanged "$H" "$E2E_WORK/before-wizard.txt" "$E2E_WORK/while-asked.txt" "the question"
# The user closes the program through its window's close box.
e2e_drive 60 <<'SCRIPT'
wait-window "Программа комплекса (заглушка)" 10000
sys-close
wait-exit 20000 0
SCRIPT
wait "$PROGRAM" || true
e2e_drive 600 <<'SCRIPT'
wait-window "Установка комплекса" 10000
expect-box "заняты другими программами" 5000
answer Yes
expect-box "Подключите интерфейсный блок" 300000
answer No
expect-box "Установка завершена. Выйти из программы установки?" 300000
answer Yes
wait-exit 60000 0
SCRIPT
wait "$WIZARD" || true
cmp -s "$M/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "the wizard's retry did not update the updater"
e2e_log_lines "$C/wizard-yes.log" >"$E2E_WORK/wizard-yes.txt"
grep -qx 'Ответ: повторить' "$E2E_WORK/wizard-yes.txt" || e2e_fail "the retry is not in the log"
[ "$(tail -n 1 "$E2E_WORK/wizard-yes.txt")" = "Результат: установка завершена; код завершения 0" ] ||
    e2e_fail "the wizard's last line is: $(tail -n 1 "$E2E_WORK/wizard-yes.txt")"

# 3. /CLOSEAPPLICATIONS: the program is asked through its window and closes.
printf 'the updater of an older release\r\n' >"$H/Updater.exe"
start_program
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /CLOSEAPPLICATIONS /LOG=C:\close.log
expect-no-window-until-exit 300000 0
SCRIPT
status=0
wait "$PROGRAM" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the stand-in ended with $status, not through its window: $(cat "$E2E_WORK/program.out")"
grep -q "closed through its window" "$E2E_WORK/program.out" || e2e_fail "the stand-in was not closed through its window"
cmp -s "$M/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "/CLOSEAPPLICATIONS did not update the updater"
e2e_log_lines "$C/close.log" >"$E2E_WORK/close.txt"
grep -q '^Программы комплекса просят закрыться (/CLOSEAPPLICATIONS): C:\\Holter\\complexprogram.exe (процесс [0-9]*); окон: 1$' \
    "$E2E_WORK/close.txt" || e2e_fail "the request is not in the log: $(cat "$E2E_WORK/close.txt")"
grep -qx 'Файлы комплекса освободились' "$E2E_WORK/close.txt" || e2e_fail "the release is not in the log"
# A holder that is no program of the complex is not asked and not ended: 6 at once.
"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Holter\Updater.exe' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
HOLDER=$!
wait_ready "$C/held.ready"
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /CLOSEAPPLICATIONS /LOG=C:\close-other.log
expect-no-window-until-exit 20000 6
SCRIPT
kill -0 "$HOLDER" 2>/dev/null || e2e_fail "the holder that is no program of the complex was ended"
grep -q 'запущенных программ комплекса нет; окон: 0' "$C/close-other.log" || e2e_fail "the log does not say nobody was asked"
kill "$HOLDER" 2>/dev/null || true
wait "$HOLDER" 2>/dev/null || true

# 4. A file that cannot be copied even so: named at the end, exit code 11.
rm -f "$H/UpdaterData/Updater.lng"
mkdir "$H/UpdaterData/Updater.lng"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\notcopied.log
expect-no-window-until-exit 300000 11
SCRIPT
e2e_log_lines "$C/notcopied.log" >"$E2E_WORK/notcopied.txt"
tail -n 2 "$E2E_WORK/notcopied.txt" | head -n 1 | grep -q '^Ошибка: не скопированы файлы: C:\\Holter\\UpdaterData\\Updater.lng (..*)$' ||
    e2e_fail "the progress log's last line is: $(tail -n 2 "$E2E_WORK/notcopied.txt" | head -n 1)"
[ "$(tail -n 1 "$E2E_WORK/notcopied.txt")" = "Результат: установка завершена с ошибками; код завершения 11" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/notcopied.txt")"
# The wizard names it in the final box and in the progress log's last line.
"$E2E_RUN" 'D:\Install.exe' >/dev/null 2>&1 &
WIZARD=$!
walk_to_start="${walk_to_question%%click \"Начать установку\"*}"
{ printf '%s\n' "$walk_to_start"; cat <<'SCRIPT'; } | e2e_drive 600
click "Начать установку"
expect-box "Подключите интерфейсный блок" 300000
answer No
expect-box "Установка завершена с ошибками." 300000
expect-box "Не удалось скопировать файлы:" 1000
expect-box "C:\Holter\UpdaterData\Updater.lng (" 1000
expect-box "Выйти из программы установки?" 1000
expect-box-buttons Yes No
expect-item-prefix 25 "Ошибка: не скопированы файлы: C:\Holter\UpdaterData\Updater.lng ("
expect-item-count 26
answer Yes
wait-exit 60000 11
SCRIPT
wait "$WIZARD" || true
e2e_pass
