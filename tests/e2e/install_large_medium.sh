#!/bin/sh
# A complete installation through the wizard from a medium padded to 48 MiB (a large database
# template and large files in the backup and updater trees), with the driver step: on this fast
# medium the trees are copied while the database, runtime, fonts and driver steps go on. The
# progress log is line for line that of the sample medium's run, the log file notes the early copy,
# and every file of the trees and the template arrives whole. The label under the bar ends with
# its total reached ("N из N МБ", though the total is no whole number of megabytes).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_large_medium
e2e_set_dpi 120
sh "$SOURCE_DIR/tools/media/make-medium.sh" --size 48 "$E2E_WORK/medium" "$BUILD_DIR" >/dev/null ||
    e2e_fail "cannot make the padded medium"
e2e_map_drive "$E2E_WORK/medium"

E2E_ARGS='/LOG=C:\large.log'
{ cat <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer Yes
expect-box "Установка завершена. Выйти из программы установки?" 300000
# The label under the full bar: its last figure is the total's (the total is no whole number of MB).
expect-text-match Static 0 "    (\d+) из \1 МБ$"
SCRIPT
e2e_expect_complete_log
cat <<'SCRIPT'
answer Yes
wait-exit 30000 0
SCRIPT
} >"$E2E_WORK/script.txt"
e2e_drive_from_options 600 <"$E2E_WORK/script.txt"

H="$(e2e_c)/Holter"
M="$E2E_MEDIUM"
e2e_assert_contains "$(e2e_c)/large.log" "Папки backup и Updater копируются заранее"
cmp -s "$M/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
diff -r "$M/backup" "$H/backup" | grep -v "^Only in $H/backup/rel_010523: Install.ran" | grep . &&
    e2e_fail "the backup tree differs from the medium's"
for f in $(cd "$M/Updater" && find . -type f ! -name ReleaseInfo); do
    cmp -s "$M/Updater/$f" "$H/$f" || e2e_fail "the updater's $f differs from the medium's"
done
e2e_assert_contains "$H/backup/rel_010523/Install.ran" 'C:\Holter\backup\rel_010523'
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
[ "$(stat -c %A "$H/Updater.exe.cfg" | cut -c3)" = w ] || e2e_fail "Updater.exe.cfg is still read-only"
e2e_pass
