#!/bin/sh
# Releases in order. The release of a medium is the date at the end of its newest backup
# subfolder's name; the sample medium's is 01.05.23, and an older medium is made from it by
# renaming that subfolder to a date before the other one's (its release is then 31.12.22), with an
# updater of its own.
# 1. An update from the older release: the log names both releases; the entry's DisplayVersion
#    goes from 22.12.31 to 23.05.01 (the form that sorts as releases do).
# 2. The older medium over the newer release (also as an installation made before the entry
#    named its release, which recorded it only in "ReleaseInfo"): /VERYSILENT refuses with exit
#    code 10 and changes nothing; the wizard asks, and Enter (the default button, "No") leaves with 10 and nothing
#    changed; /ALLOWDOWNGRADE installs the older medium's files, and the entry names the release
#    the run recorded.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init update_release
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"
FULL="$E2E_MEDIUM"
e2e_older_medium
OLD="$E2E_MEDIUM"
REGKEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TorveinVozireHolter'
reg_value() { e2e_entry_value "$1" "$REGKEY"; }

# 1. The older release, then the update from it.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\old.log
expect-no-window-until-exit 300000 0
SCRIPT
[ "$(reg_value DisplayVersion)" = "22.12.31" ] || e2e_fail "DisplayVersion of the older release is $(reg_value DisplayVersion)"
e2e_log_lines "$C/old.log" | grep -q '^Обновление' && e2e_fail "a first installation is logged as an update"
e2e_map_drive "$FULL"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\update.log
expect-no-window-until-exit 300000 0
SCRIPT
e2e_log_lines "$C/update.log" >"$E2E_WORK/update.txt"
grep -qx 'Обновление: в папке C:\\Holter\\ установлен выпуск от 31.12.22, выпуск на диске от 01.05.23' "$E2E_WORK/update.txt" ||
    e2e_fail "the log does not name both releases: $(head -5 "$E2E_WORK/update.txt")"
[ "$(reg_value DisplayVersion)" = "23.05.01" ] || e2e_fail "DisplayVersion after the update is $(reg_value DisplayVersion)"
[ "$(reg_value Release)" = "23.05.01" ] || e2e_fail "Release after the update is $(reg_value Release)"
cmp -s "$FULL/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "the update did not install the newer updater"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"

# 2. The older medium over it: refused silently. The entry's value "Release" is removed first, as
# an installation made before the entry named its release has none: the level recorded in
# "ReleaseInfo" names the installed release then.
e2e_wine reg delete "$REGKEY" /v Release /f /reg:32 >/dev/null 2>&1 || e2e_fail "cannot remove the value Release"
[ -z "$(reg_value Release)" ] || e2e_fail "the value Release is still there"
e2e_map_drive "$OLD"
e2e_snapshot "$H" "$E2E_WORK/before.txt"
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /LOG=C:\older.log
expect-no-window-until-exit 120000 10
SCRIPT
e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after-silent.txt" "the refused older medium"
e2e_log_lines "$C/older.log" >"$E2E_WORK/older.txt"
grep -qx 'В папке C:\\Holter\\ установлен выпуск комплекса от 01.05.23. Он новее выпуска на этом диске (от 31.12.22).' \
    "$E2E_WORK/older.txt" || e2e_fail "the releases are not named: $(cat "$E2E_WORK/older.txt")"
[ "$(tail -n 1 "$E2E_WORK/older.txt")" = "Результат: установка не выполнялась; код завершения 10" ] ||
    e2e_fail "the last line is: $(tail -n 1 "$E2E_WORK/older.txt")"
[ "$(reg_value DisplayVersion)" = "23.05.01" ] || e2e_fail "the refused run changed DisplayVersion"

# The wizard asks; Enter takes the default answer "No".
"$E2E_RUN" 'D:\Install.exe' '/LOG=C:\wizard.log' >/dev/null 2>&1 &
WIZARD=$!
e2e_drive_from_options 300 --no-start <<'SCRIPT'
click "Начать установку"
expect-box "установлен выпуск комплекса от 01.05.23. Он новее выпуска на этом диске (от 31.12.22)." 60000
expect-box "Установить более старый выпуск поверх нового?" 1000
expect-box-buttons Yes No
expect-focus-caption No
key Enter
wait-exit 30000 10
SCRIPT
wait "$WIZARD" || true
e2e_assert_unchanged "$H" "$E2E_WORK/before.txt" "$E2E_WORK/after-wizard.txt" "the wizard's \"No\""
[ "$(e2e_log_lines "$C/wizard.log" | tail -n 1)" = "Результат: установка не выполнялась; код завершения 10" ] ||
    e2e_fail "the wizard's last line is: $(e2e_log_lines "$C/wizard.log" | tail -n 1)"

# Told to: the older medium's files are installed.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=2 /NODRIVER /ALLOWDOWNGRADE /LOG=C:\downgrade.log
expect-no-window-until-exit 300000 0
SCRIPT
cmp -s "$OLD/Updater/Updater.exe" "$H/Updater.exe" || e2e_fail "/ALLOWDOWNGRADE did not install the older updater"
e2e_log_lines "$C/downgrade.log" >"$E2E_WORK/downgrade.txt"
grep -qx 'Более старый выпуск устанавливается поверх нового: задан параметр /ALLOWDOWNGRADE' "$E2E_WORK/downgrade.txt" ||
    e2e_fail "the downgrade is not in the log"
# The entry names the release the run recorded in ReleaseInfo (DDMMYY there, YY.MM.DD in the entry).
level="$(sed -n 's/.*<Level>[^<]*\([0-9][0-9]\)\([0-9][0-9]\)\([0-9][0-9]\)<\/Level>.*/\3.\2.\1/p' "$H/ReleaseInfo")"
[ -n "$level" ] && [ "$(reg_value DisplayVersion)" = "$level" ] ||
    e2e_fail "DisplayVersion $(reg_value DisplayVersion) is not the recorded level $level"
e2e_pass
