#!/bin/sh
# "Settings\holter.ini" of the install folder is held open without sharing (tools/drivers/holdfile) while
# the complex is installed again (interactive run, real boxes answered). The file cannot be read,
# so it is not rewritten: the run ends before its guarded block with the box
# "Cannot open file "...holter.ini". <reason>", the file stays byte for byte as it was, the window
# closes through its close box.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_held_settings
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
printf '[options]\r\nLanguageSetting=RUS\r\nFilterType=5\r\n; настройки клиники\r\n[Print]\r\nHeader=x\r\n' >"$H/Settings/holter.ini"
cp -a "$H/Settings/holter.ini" "$E2E_WORK/holter.ini"

"$E2E_RUN" "$BUILD_DIR/holdfile.exe" 'C:\Holter\Settings\holter.ini' 600 'C:\held.ready' >"$E2E_WORK/holdfile.out" 2>&1 &
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holdfile.out")"
    sleep 0.1
done

E2E_ARGS='/LOG=C:\held.log' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Cannot open file ""C:\Holter\Settings\holter.ini"". " 60000
expect-box-buttons OK
answer OK
list-items
expect-item-count 0
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 5
SCRIPT
grep -q 'Ошибка: Cannot open file "C:\\Holter\\Settings\\holter.ini"\. ..*' "$C/held.log" ||
    e2e_fail "no reason in the run log: $(cat "$C/held.log")"
cmp -s "$E2E_WORK/holter.ini" "$H/Settings/holter.ini" || e2e_fail "holter.ini was changed"
ls "$H/Settings" | grep -v -x -e holter.ini -e lastnum.dta >"$E2E_WORK/extra.txt" &&
    e2e_fail "left in Settings: $(cat "$E2E_WORK/extra.txt")"
e2e_pass
