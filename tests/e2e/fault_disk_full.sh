#!/bin/sh
# The install drive fills up during the database copy (interactive run, real boxes answered): a
# small tmpfs is drive E:, with room for the run by its own count when it starts (the check before
# the first change lets it go), and another program fills it from the side once the template's
# copy has begun (the medium is read slowly, at 1 MiB/s, so that the copy is still going). The
# template's line ends with "ОШИБКА!!!", the run ends there, an error box names the file and the
# system's reason, the window stays usable and closes; neither "Q12.FDB" nor a partial copy of it is
# left, and the run is undone.
# With the space freed, a second run (/VERYSILENT) completes and the database equals the template.
# Needs root (mount -t tmpfs) and FUSE; skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_disk_full
e2e_set_dpi 120
C="$(e2e_c)"

e2e_private_medium
head -c $((6 * 1024 * 1024)) /dev/urandom >"$E2E_MEDIUM/DTAfb/Q12.FDB"
e2e_fuse_medium --rate 1Mi || e2e_skip "no FUSE medium"
e2e_tmpfs_drive e 32m || e2e_skip "no tmpfs for drive E:"
E="$E2E_WORK/drive-e"
H="$E/Holter"
# Room for the template, the rest and the margin (16 MiB and 5 %) when the run starts.
[ "$(df -k --output=avail "$E" | tail -n 1)" -gt $(((6 + 1 + 16 + 2) * 1024)) ] || e2e_fail "the drive has too little room"

# The driver runs the wizard meanwhile; once the template's partial copy is there, the drive is
# filled: about nothing stays free, and the rest of the template does not fit.
{ E2E_ARGS='/DIR=E:\Holter /LOG=C:\full1.log' e2e_walk_to_options --expect-folder 'E:\Holter\'; cat <<'SCRIPT'; } >"$E2E_WORK/full-walk.txt"
click "Начать установку"
expect-box "Cannot write file ""E:\Holter\DTAfb\Q12.FDB"". " 120000
expect-box-buttons OK
answer OK
list-items
expect-item 0 "Создание настроечных файлов....Завершено"
expect-item 1 "Каталог <DTAfb> создан..."
expect-item 2 "Копирование файла Q12.FDB....ОШИБКА!!!"
expect-item-count 3
expect-enabled Выход 0
expect-no-box 500
sys-close
wait-exit 20000 3
SCRIPT
e2e_run_driver 300 "$E2E_WORK/driver-full.txt" >/dev/null <"$E2E_WORK/full-walk.txt" &
DRIVER=$!
i=0
while [ -z "$(e2e_part_of "$H/DTAfb/Q12.FDB")" ]; do
    i=$((i + 1))
    [ $i -lt 2400 ] || { kill "$DRIVER" 2>/dev/null; e2e_fail "the template's copy did not begin"; }
    sleep 0.05
done
dd if=/dev/zero of="$E/filler" bs=64k >/dev/null 2>&1 || true
dd if=/dev/zero of="$E/filler2" bs=1k >/dev/null 2>&1 || true
[ "$(df -k --output=avail "$E" | tail -n 1)" -lt 6144 ] || e2e_fail "the drive has too much room left"
status=0
wait "$DRIVER" || status=$?
cat "$E2E_WORK/driver-full.txt"
[ "$status" -eq 0 ] || e2e_fail "the driver script failed (exit code $status)"
e2e_assert_no_file "$H/DTAfb/Q12.FDB"
e2e_assert_no_part "$H/DTAfb/Q12.FDB"
e2e_assert_no_file "$H/fbclient.Dll"
# The run is undone: what it wrote goes (the folder and "Settings", which the wizard's folder page
# made, stay).
e2e_assert_no_file "$H/regtype.dta"
grep -q 'Установка отменена: прежняя установка восстановлена' "$C/full1.log" ||
    e2e_fail "the run log does not say the run was undone: $(cat "$C/full1.log")"
# The box's text, with the system's reason after the file name, as the run log recorded it.
grep -a 'Ошибка: Cannot write file "E:\\Holter\\DTAfb\\Q12.FDB"\. ..*' "$C/full1.log" >"$E2E_WORK/reason.txt" ||
    e2e_fail "the run log has no error with a reason: $(cat "$C/full1.log")"
e2e_log "box: $(sed 's/^[0-9-]* [0-9:]* //' "$E2E_WORK/reason.txt")"

# Space freed: the next run completes.
rm -f "$E/filler" "$E/filler2"
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\full2.log
expect-no-window-until-exit 300000 0
SCRIPT
cmp -s "$E2E_MEDIUM/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_no_part "$H/DTAfb/Q12.FDB"
e2e_assert_file "$H/udf/Quelby.Dll"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_010523</Level>"
e2e_pass
