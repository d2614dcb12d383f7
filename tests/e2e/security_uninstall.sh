#!/bin/sh
# Nothing a user of the PC plants is run or deleted by the uninstaller (issue 25), from the side of
# a user without administrator rights who may change the install folder, while the uninstaller
# runs with administrator rights (Programs and Features, or a deployment tool as SYSTEM through
# QuietUninstallString):
# 1. the entry's uninstaller and the record it reads lie outside the install folder, under
#    Program Files in a folder of the complex's own: UninstallString, QuietUninstallString and
#    DisplayIcon name that copy, and a program planted as the install folder's "Uninstall.exe"
#    never runs;
# 2. a recorded backup subfolder replaced by a link to another folder: the uninstallation deletes
#    nothing in that other folder, keeps the link and says so;
# 3. the clinic's "Uninstall.lst.tmp" in the install folder stays;
# 4. an installation made the old way (record and uninstaller in the install folder) whose record a
#    user edited: a link line naming another file deletes nothing; the run's own desktop link goes.
# Under Wine a Unix symbolic link inside the drive stands for a junction or a symbolic link of
# Windows (a folder with FILE_ATTRIBUTE_REPARSE_POINT whose final path GetFinalPathNameByHandleW
# resolves); real junctions cannot be made under Wine, and a linked folder cannot be removed as a
# link through the Win32 functions there, so it is kept and named (on Windows it goes as a link).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init security_uninstall
C="$(e2e_c)"
H="$C/Holter"
KEY=TorveinVozireHolter
REGKEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$KEY
reg_value() { e2e_entry_value "$1" "$REGKEY"; }
unix_path() { printf '%s\n' "$1" | sed -e 's|^[Cc]:\\|'"$C"'/|' -e 's|\\|/|g'; }
sums() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$2"; }
last_line() { e2e_log_lines "$1" | tail -n 1; }

# 1. The entry names an uninstaller outside the install folder.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\install1.log
expect-no-window-until-exit 300000 0
SCRIPT
UNINSTALL="$(reg_value UninstallString)"
QUIET="$(reg_value QuietUninstallString)"
ICON="$(reg_value DisplayIcon)"
PROGRAM="$(printf "%s\n" "$QUIET" | sed -n 's/^"\([^"]*\)" .*/\1/p')"
ARGS="$(printf "%s\n" "$QUIET" | sed -n 's/^"[^"]*" \(.*\)$/\1/p')"
e2e_log "QuietUninstallString: $QUIET"
case "$PROGRAM" in
'C:\Program Files'*\\Uninstall.exe) ;;
*) e2e_fail "the entry's uninstaller is not under Program Files: $QUIET" ;;
esac
case "$UNINSTALL" in "\"$PROGRAM\" /UNINSTALL"*) ;; *) e2e_fail "UninstallString is $UNINSTALL" ;; esac
[ "$ICON" = "$PROGRAM,0" ] || e2e_fail "DisplayIcon is $ICON"
cmp -s "$E2E_MEDIUM/Install.exe" "$(unix_path "$PROGRAM")" || e2e_fail "the entry's uninstaller is not the installer's copy"
e2e_assert_file "$(dirname "$(unix_path "$PROGRAM")")/Uninstall.lst"
e2e_assert_no_file "$H/Uninstall.lst"

# A user plants a program as the install folder's uninstaller, the clinic keeps a file of its own,
# and a recorded backup subfolder becomes a link to another folder.
cp "$BUILD_DIR/launchprobe.exe" "$H/Uninstall.exe"
printf 'the clinic'"'"'s own\r\n' >"$H/Uninstall.lst.tmp"
mkdir -p "$C/Elsewhere"
cp -a "$H/backup/rel_010523/." "$C/Elsewhere/"
printf 'not the installation'"'"'s\r\n' >"$C/Elsewhere/clinic.txt"
rm -rf "$H/backup/rel_010523"
ln -s ../../Elsewhere "$H/backup/rel_010523"
sums "$C/Elsewhere" "$E2E_WORK/elsewhere-before.txt"
LINE="$(printf '%s' "$ARGS /LOG=C:\\uninstall1.log" | sed 's/"/""/g')"
e2e_drive 120 <<SCRIPT
start-line "$PROGRAM" "$LINE"
expect-no-window-until-exit 60000 0
SCRIPT
e2e_assert_no_file "$H/probe.txt"
sums "$C/Elsewhere" "$E2E_WORK/elsewhere-after.txt"
cmp -s "$E2E_WORK/elsewhere-before.txt" "$E2E_WORK/elsewhere-after.txt" ||
    e2e_fail "the uninstallation deleted through the link: $(diff "$E2E_WORK/elsewhere-before.txt" "$E2E_WORK/elsewhere-after.txt")"
e2e_assert_file "$H/Uninstall.lst.tmp"
e2e_assert_no_file "$H/fbclient.Dll"
e2e_log_lines "$C/uninstall1.log" >"$E2E_WORK/uninstall1.txt"
grep -qF 'C:\Holter\backup\rel_010523' "$E2E_WORK/uninstall1.txt" ||
    e2e_fail "the log does not name the linked folder: $(cat "$E2E_WORK/uninstall1.txt")"
[ "$(last_line "$C/uninstall1.log")" = "Результат: удаление завершено; код завершения 0" ] ||
    e2e_fail "the last line is: $(last_line "$C/uninstall1.log")"
[ -z "$(reg_value DisplayName)" ] || e2e_fail "the entry is still there"
i=0
while [ -e "$(unix_path "$PROGRAM")" ]; do
    i=$((i + 1))
    [ $i -lt 300 ] || { e2e_fail "the entry's uninstaller did not go"; break; }
    sleep 0.1
done
e2e_log "1-3: the entry's uninstaller ran, the planted one did not; nothing was deleted through the link"
rm "$H/backup/rel_010523" "$H/Uninstall.exe"

# 4. An installation of the old layout with an edited record.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\install2.log
expect-no-window-until-exit 300000 0
SCRIPT
PROGRAM2="$(reg_value QuietUninstallString | sed -n 's/^"\([^"]*\)" .*/\1/p')"
if [ "$(dirname "$(unix_path "$PROGRAM2")")" != "$H" ]; then
    # Made by this version: moved where earlier versions kept them.
    mv "$(dirname "$(unix_path "$PROGRAM2")")/Uninstall.lst" "$H/Uninstall.lst"
    cp "$(unix_path "$PROGRAM2")" "$H/Uninstall.exe"
fi
mkdir -p "$C/victim" "$C/users/Public/Desktop"
printf 'a link of the clinic\r\n' >"$C/victim/important.lnk"
printf 'another link\r\n' >"$C/users/Public/Desktop/Другое.lnk"
printf 'L C:\\victim\\important.lnk\r\nL C:\\users\\Public\\Desktop\\Другое.lnk\r\n' >>"$H/Uninstall.lst"
ls "$C"/users/*/Desktop/*Vozire*.lnk >/dev/null 2>&1 || e2e_fail "the run made no desktop link"
e2e_drive 120 <<'SCRIPT'
start-line D:\Install.exe "/UNINSTALL /VERYSILENT ""/DIR=C:\Holter"" /LOG=C:\uninstall2.log"
expect-no-window-until-exit 60000 0
SCRIPT
e2e_assert_file "$C/victim/important.lnk"
e2e_assert_file "$C/users/Public/Desktop/Другое.lnk"
ls "$C"/users/*/Desktop/*Vozire*.lnk >/dev/null 2>&1 && e2e_fail "the run's own desktop link is still there"
e2e_assert_no_file "$H/Uninstall.lst"
e2e_assert_no_file "$H/fbclient.Dll"
[ "$(last_line "$C/uninstall2.log")" = "Результат: удаление завершено; код завершения 0" ] ||
    e2e_fail "the last line is: $(last_line "$C/uninstall2.log")"
e2e_log "4: the edited record's link lines deleted nothing but the run's own link"
e2e_pass
