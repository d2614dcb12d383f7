#!/bin/sh
# Media that lack a folder: without "fonts\" the run goes on and completes (unattended run,
# /VERYSILENT, exit code 0, no font line); without "backup\" the run ends with the list-index box
# "List index out of bounds (0)"; without "Updater\" it ends with the release information box
# "Release info file does not exist" (interactive runs, real boxes answered). The run without
# "backup\" ends before any program of the medium ran, so it is undone; the one without "Updater\"
# ends after the backup script, so what it did stays. No crash: after each
# box the window is on the progress page with "Выход" disabled and closes through its close box.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_medium_missing_folders
e2e_set_dpi 120
C="$(e2e_c)"
FONTS="$C/windows/Fonts"
FONT_FILES="ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF"
for f in $FONT_FILES; do rm -f "$FONTS/$f"; done
e2e_private_medium
M="$E2E_MEDIUM"
mv "$M/fonts" "$E2E_WORK/fonts"

# 1. No fonts.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\NoFonts /LOG=C:\nofonts.log
expect-no-window-until-exit 300000 0
SCRIPT
grep -q "Шрифт" "$C/nofonts.log" && e2e_fail "a font line without fonts"
for f in $FONT_FILES; do e2e_assert_no_file "$FONTS/$f"; done
e2e_assert_contains "$C/NoFonts/ReleaseInfo" "<Level>el_010523</Level>"
mv "$E2E_WORK/fonts" "$M/fonts"
rm -f "$C"/users/*/Desktop/*.lnk

# 2. No backup folder.
mv "$M/backup" "$E2E_WORK/backup"
E2E_ARGS='/DIR=C:\NoBackup' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer No
expect-box "List index out of bounds (0)" 120000
expect-box-buttons OK
answer OK
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 4
SCRIPT
# No program of the medium ran: the run is undone (the release information it had copied goes too).
e2e_assert_no_file "$C/NoBackup/ReleaseInfo"
e2e_assert_no_file "$C/NoBackup/regtype.dta"
if ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1; then e2e_fail "a shortcut was made by a run that ended early"; fi
mv "$E2E_WORK/backup" "$M/backup"

# 3. No updater folder.
mv "$M/Updater" "$E2E_WORK/Updater"
E2E_ARGS='/DIR=C:\NoUpdater' e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer No
expect-box "Release info file does not exist" 120000
expect-box-buttons OK
answer OK
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 4
SCRIPT
e2e_assert_file "$C/NoUpdater/backup/rel_010523/Install.ran"
e2e_assert_no_file "$C/NoUpdater/ReleaseInfo"
if ls "$C"/users/*/Desktop/*.lnk >/dev/null 2>&1; then e2e_fail "a shortcut was made by a run that ended early"; fi
e2e_pass
