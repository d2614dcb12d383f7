#!/bin/sh
# The window keeps answering while the driver installer works, and a close request meanwhile waits
# for the installer's end (nothing is left running unseen); then the program ends, before the
# backup step, with the exit code of a stopped run (5). The driver installer had started, so the run
# is not undone. The stand-in driver installer takes 4 s here.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init close_during_driver
e2e_private_medium
printf 4000 >"$E2E_MEDIUM/FTDIDriverInstall/FTDIDriverInstall.hold"
H="$(e2e_c)/Holter"
rm -rf "$H"

e2e_drive_from_options 300 <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок и нажмите ""Yes""?" 120000
answer Yes
wait-item "Началась установка драйверов устройства..." 20000
sys-close
# the window still answers and is still there while the installer works
expect-running 1500
expect-visible "Выход" 1
wait-exit 30000 5
SCRIPT
e2e_assert_file "$(e2e_driver_dir)/FTDIDriverInstall.ended"
# the run stopped after the driver step: the backup script never ran and no release level was
# written (the trees and the release information were copied from the medium before the driver
# installer started: every read of the medium comes before the first program of the medium; the
# release information is the medium's as it was)
e2e_assert_no_file "$H/backup/rel_010523/Install.ran"
cmp -s "$E2E_MEDIUM/Updater/ReleaseInfo" "$H/ReleaseInfo" || e2e_fail "the release information was changed"
e2e_pass
