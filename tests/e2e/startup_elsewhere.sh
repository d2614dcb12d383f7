#!/bin/sh
# Started through a shortcut whose working folder is elsewhere: once the program runs, its current
# folder is its own folder, so a relative install folder lands below the program's folder and not
# below the folder it was started from. The start also reports "TH_Common_VAR_INIT" to the
# Application event log under the source "Torvane-Holter" as an information entry with category 0
# and identifier 0; Wine keeps no event log, but it reports each call on its debug channels, which
# this scenario reads.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init startup_elsewhere
e2e_private_medium

C="$(e2e_c)"
rm -rf "$C/Elsewhere" "$E2E_MEDIUM/relative-folder"
mkdir -p "$C/Elsewhere"

WINEDEBUG="-all,fixme+advapi,trace+eventlog" e2e_drive 180 <<'SCRIPT'
start-in C:\Elsewhere D:\Install.exe
wait-window "Установка комплекса" 60000
click Далее
wait-visible Выбрать 10000
set-text Edit 1 relative-folder
click Далее
wait-visible "Выберите тип регистратора" 10000
close
wait-exit 20000 0
SCRIPT

out="$E2E_WORK/driver-out.txt"
[ -d "$E2E_MEDIUM/relative-folder/Settings" ] || e2e_fail "the relative folder was not made below the program's folder"
[ ! -e "$C/Elsewhere/relative-folder" ] || e2e_fail "the relative folder was made below the start folder"

# The event log: the source registered, one information entry (type 4, category 0, identifier 0)
# with the message as its only string.
grep -q 'RegisterEventSourceW.*L"Torvane-Holter"' "$out" || e2e_fail "no event source \"Torvane-Holter\""
grep -Eq 'ReportEventW \([^,]*,0x0004,0x0000,0x00000000,[^,]*,0x0001,' "$out" ||
    e2e_fail "no information entry with category 0, identifier 0 and one string"
grep -q 'TH_Common_VAR_INIT' "$out" || e2e_fail "the entry does not carry the message"
e2e_pass
