#!/bin/sh
# A file of the install folder held open without sharing by a running program of the complex
# (our stand-in tools/drivers/holdfile keeps "fbclient.Dll" open with share mode 0) while the complex is
# installed again (interactive run, real boxes answered). Before anything is written the run
# finds the held file: the box names "C:\Holter\fbclient.Dll" and the system's reason and asks
# to close the programs and try again ("Yes") or to leave ("No"); "No" leaves the installer with
# exit code 6, nothing was logged as a step, no file of the install folder changed its content and
# no file was added. (Before the check, the run stopped in the middle of the runtime copy with
# "Cannot create file ...".)
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_held_runtime
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
snapshot() { (cd "$H" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$1"; }
snapshot "$E2E_WORK/before.txt"

"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Holter\fbclient.Dll' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holdfile.out")"
    sleep 0.1
done

E2E_ARGS='/LOG=C:\held.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Файлы комплекса в папке C:\Holter\ заняты другими программами, поэтому их нельзя заменить:" 60000
expect-box "C:\Holter\fbclient.Dll (" 1000
expect-box-buttons Yes No
list-items
expect-item-count 0
answer No
wait-exit 20000 6
SCRIPT
# The file and the system's reason, as the run log recorded them.
e2e_log_lines "$C/held.log" | grep -q '^ *C:\\Holter\\fbclient.Dll (..*)' || e2e_fail "no reason in the run log: $(cat "$C/held.log")"
[ "$(e2e_log_lines "$C/held.log" | tail -n 1)" = "Результат: установка не выполнялась; код завершения 6" ] ||
    e2e_fail "the last line is: $(e2e_log_lines "$C/held.log" | tail -n 1)"
snapshot "$E2E_WORK/after.txt"
diff "$E2E_WORK/before.txt" "$E2E_WORK/after.txt" >"$E2E_WORK/changed.txt" ||
    e2e_fail "the install folder changed: $(cat "$E2E_WORK/changed.txt")"
e2e_pass
