#!/bin/sh
# Nothing a user of the PC plants is run or overwritten by an installation run (issue 25), one
# case a step, each from the side of a user without administrator rights who may change the
# install folder (a folder under C:\, which every signed-in user of Windows may change) while the
# runs are made with administrator rights:
# 1. the clinic's own "*.old", "*.new" and "*.tmp" files beside the installer's settings file and
#    in the install folder stay as they are (the durable writes use names of their own);
# 2. a backup subfolder planted into the installed "backup" with a newer date is never chosen: the
#    newest of the medium's subfolders runs;
# 3. a driver installer planted into the installed "FTDIDriverInstall" and held open with read
#    sharing only (so that the run cannot replace it) is not started (the run finds it held before
#    its first write and ends with 6); a library planted beside the driver installer in the install
#    folder does not matter: what runs is the run's own copy of the medium's folder under Program
#    Files, which has no such library; the run ends with 0;
# 4. a subfolder of the install folder replaced by a link to another folder, and an install folder
#    that is a link, are refused with code 2 and a message naming the link: nothing is written
#    through the link;
# 5. a /LOG file that is a link, or a file with a second hard link, is a bad value (code 1): the
#    file it points to is not touched.
# Under Wine a Unix symbolic link inside the drive stands for a junction or a symbolic link of
# Windows (it shows as a folder with FILE_ATTRIBUTE_REPARSE_POINT, and GetFinalPathNameByHandleW
# resolves it); real junctions cannot be made under Wine.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init security_install
e2e_private_medium
C="$(e2e_c)"
H="$C/Holter"
sums() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$2"; }
last_line() { e2e_log_lines "$1" | tail -n 1; }

# 1. The clinic's own files beside the settings, on the medium and in the install folder.
printf '[options]\r\nFilterType=5\r\n' >"$E2E_MEDIUM/Settings/holter.ini.old"
mkdir -p "$H/Settings"
printf '[options]\r\nLanguageSetting=RUS\r\n[Clinic]\r\nName=A\r\n' >"$H/Settings/holter.ini"
printf '[Clinic]\r\nName=the clinic keeps this copy\r\n' >"$H/Settings/holter.ini.old"
printf '[Clinic]\r\nName=a draft of the clinic\r\n' >"$H/Settings/holter.ini.new"
printf 'notes\r\n' >"$H/Settings/holter.ini.tmp"
printf 'a copy of the clinic\r\n' >"$H/regtype.dta.new"
CLINIC_FILES="Settings/holter.ini.old Settings/holter.ini.new Settings/holter.ini.tmp regtype.dta.new"
(cd "$H" && sha256sum $CLINIC_FILES) >"$E2E_WORK/clinic-before.txt"
(cd "$E2E_MEDIUM" && sha256sum Settings/holter.ini.old) >"$E2E_WORK/medium-before.txt"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\install1.log
expect-no-window-until-exit 300000 0
SCRIPT
(cd "$H" && sha256sum -c --quiet "$E2E_WORK/clinic-before.txt") >"$E2E_WORK/clinic-check.txt" 2>&1 ||
    e2e_fail "the clinic's files in the install folder changed: $(cat "$E2E_WORK/clinic-check.txt")"
(cd "$E2E_MEDIUM" && sha256sum -c --quiet "$E2E_WORK/medium-before.txt") >"$E2E_WORK/medium-check.txt" 2>&1 ||
    e2e_fail "the clinic's holter.ini.old beside the installer changed: $(cat "$E2E_WORK/medium-check.txt")"
grep -q "^Name=A" "$H/Settings/holter.ini" || e2e_fail "the settings lost the clinic's key"
e2e_log "1: the clinic's .old, .new and .tmp files stayed"

# 2. A backup subfolder with a newer date planted into the installed "backup".
mkdir -p "$H/backup/zz_311299"
printf '@echo off\r\necho planted> C:\\planted-script.ran\r\nexit /b 0\r\n' >"$H/backup/zz_311299/Install.cmd"
rm -f "$H/backup/rel_010523/Install.ran"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\install2.log
expect-no-window-until-exit 300000 0
SCRIPT
e2e_assert_no_file "$C/planted-script.ran"
e2e_assert_file "$H/backup/rel_010523/Install.ran"
grep -q "<Level>el_010523</Level>" "$H/ReleaseInfo" || e2e_fail "the release level is not the medium's newest: $(cat "$H/ReleaseInfo")"
e2e_log "2: the planted backup script did not run; the medium's newest did"

# 3. A driver installer planted into the installed driver folder, held with read sharing only: the
#    run finds the file held before it changes anything and ends with 6; the planted program does
#    not run.
mkdir -p "$H/FTDIDriverInstall"
cp "$BUILD_DIR/launchprobe.exe" "$H/FTDIDriverInstall/FTDIDriverInstall.exe"
rm -f "$H/FTDIDriverInstall/probe.txt" "$C/held.ready"
"$E2E_RUN" "$BUILD_DIR/holdfile.exe" --share-read 'C:\Holter\FTDIDriverInstall\FTDIDriverInstall.exe' 60 'C:\held.ready' \
    >"$E2E_WORK/holdfile.out" 2>&1 &
HOLDER=$!
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || { e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holdfile.out")"; break; }
    sleep 0.1
done
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /LOG=C:\install3.log
expect-no-window-until-exit 300000 6
SCRIPT
e2e_assert_no_file "$H/FTDIDriverInstall/probe.txt"
e2e_assert_contains "$C/install3.log" 'C:\Holter\FTDIDriverInstall\FTDIDriverInstall.exe'
kill "$HOLDER" 2>/dev/null || true
wait "$HOLDER" || true
#    Released, with a library planted beside it that the medium's driver folder does not have (the
#    driver installer would load it by its name alone): the run's copy replaces the planted program,
#    and the driver installer that runs is the run's copy of the medium's folder under Program
#    Files, without the library; the run completes.
cp "$BUILD_DIR/launchprobe.exe" "$H/FTDIDriverInstall/version.dll"
rm -rf "$(e2e_driver_dir)"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /LOG=C:\install3b.log
expect-no-window-until-exit 300000 0
SCRIPT
e2e_assert_no_file "$H/FTDIDriverInstall/probe.txt"
e2e_assert_no_file "$H/FTDIDriverInstall/FTDIDriverInstall.ran"
e2e_assert_driver_ran
e2e_assert_no_file "$(e2e_driver_dir)/version.dll"
cmp -s "$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.exe" "$H/FTDIDriverInstall/FTDIDriverInstall.exe" ||
    e2e_fail "the run's copy did not replace the planted driver installer"
e2e_log_lines "$C/install3b.log" >"$E2E_WORK/install3b.txt"
grep -q "^Программа установки драйвера не запущена" "$E2E_WORK/install3b.txt" &&
    e2e_fail "the driver installer was not started: $(cat "$E2E_WORK/install3b.txt")"
grep -qx "Установка драйверов устройства завершена" "$E2E_WORK/install3b.txt" || e2e_fail "the driver step did not end"
[ "$(last_line "$C/install3b.log")" = "Результат: установка завершена; код завершения 0" ] ||
    e2e_fail "the run did not complete: $(last_line "$C/install3b.log")"
rm "$H/FTDIDriverInstall/version.dll"
e2e_log "3: the planted driver installer was not started"

# 4. A subfolder the run writes into replaced by a link to another folder; an install folder
#    that is a link.
mkdir -p "$C/Elsewhere" "$C/Elsewhere2"
printf 'not the installation'"'"'s\r\n' >"$C/Elsewhere/fbudf.dll"
printf 'not the installation'"'"'s\r\n' >"$C/Elsewhere2/keep.txt"
rm -rf "$H/udf"
ln -s ../Elsewhere "$H/udf"
sums "$C/Elsewhere" "$E2E_WORK/elsewhere-before.txt"
sums "$H" "$E2E_WORK/holter-before.txt"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\install4.log
expect-no-window-until-exit 300000 2
SCRIPT
sums "$C/Elsewhere" "$E2E_WORK/elsewhere-after.txt"
cmp -s "$E2E_WORK/elsewhere-before.txt" "$E2E_WORK/elsewhere-after.txt" || e2e_fail "the run wrote through the link"
sums "$H" "$E2E_WORK/holter-after.txt"
cmp -s "$E2E_WORK/holter-before.txt" "$E2E_WORK/holter-after.txt" || e2e_fail "the refused run wrote into the install folder"
e2e_assert_contains "$C/install4.log" 'C:\Holter\udf'
[ "$(last_line "$C/install4.log")" = "Результат: установка не завершена; код завершения 2" ] ||
    e2e_fail "the last line is: $(last_line "$C/install4.log")"
rm "$H/udf"
ln -s Elsewhere2 "$C/Linked"
sums "$C/Elsewhere2" "$E2E_WORK/elsewhere2-before.txt"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Linked /LOG=C:\install5.log
expect-no-window-until-exit 300000 2
SCRIPT
sums "$C/Elsewhere2" "$E2E_WORK/elsewhere2-after.txt"
cmp -s "$E2E_WORK/elsewhere2-before.txt" "$E2E_WORK/elsewhere2-after.txt" || e2e_fail "the run wrote into the linked install folder"
e2e_assert_contains "$C/install5.log" 'C:\Linked'
e2e_log "4: no write through a linked subfolder or a linked install folder"

# 5. /LOG naming a link, or a file with a second hard link.
printf 'a file the user may not change\r\n' >"$C/victim.txt"
printf 'another file the user may not change\r\n' >"$C/victim2.txt"
ln -s victim.txt "$C/link.log"
ln "$C/victim2.txt" "$C/hard.log"
sha256sum "$C/victim.txt" "$C/victim2.txt" >"$E2E_WORK/victims.txt"
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\link.log
expect-no-window-until-exit 120000 1
SCRIPT
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\hard.log
expect-no-window-until-exit 120000 1
SCRIPT
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /UNINSTALL /VERYSILENT /LOG=C:\link.log
expect-no-window-until-exit 120000 1
SCRIPT
sha256sum -c --quiet "$E2E_WORK/victims.txt" >"$E2E_WORK/victims-check.txt" 2>&1 ||
    e2e_fail "a /LOG link was written through: $(cat "$E2E_WORK/victims-check.txt")"
e2e_log "5: /LOG through a link or a hard link refused"
e2e_pass
