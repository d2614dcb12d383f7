#!/bin/sh
# The installer is killed in the middle of the database copy, then started again (unattended
# runs, /VERYSILENT: the kill stands for a crash or a switched-off machine, which no window can
# refuse). The medium is slow (tools/media/fusemedium.py --rate), so the copy is caught half done; the
# program is ended with TerminateProcess. The half-written copy is only ever under its temporary
# name; the second run does not take it for the clinic's database: it completes and
# "DTAfb\Q12.FDB" equals the template, and the killed run's partial copy is gone. Needs root and FUSE; skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_killed_copy
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"

e2e_private_medium
head -c $((12 * 1024 * 1024)) /dev/urandom >"$E2E_MEDIUM/DTAfb/Q12.FDB"
e2e_fuse_medium --rate 2M || e2e_skip "no FUSE medium"

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\killed.log
wait-file C:\Holter\DTAfb\Q12.FDB.~HolterSetup-*.part 120000
sleep 2000
kill
SCRIPT
WINEPREFIX="$E2E_PREFIX" wineserver -k 2>/dev/null || true
WINEPREFIX="$E2E_PREFIX" wineserver -w 2>/dev/null || true
e2e_assert_no_file "$H/DTAfb/Q12.FDB"
# The half-done copy is there under its temporary name only, and holds the template's first bytes.
PART="$(e2e_part_of "$H/DTAfb/Q12.FDB")"
[ -n "$PART" ] || e2e_fail "no partial copy of the template after the kill"
part_size="$(stat -c %s "$PART")"
full_size="$(stat -c %s "$E2E_MEDIUM/DTAfb/Q12.FDB")"
e2e_log "killed with $part_size of $full_size bytes copied"
[ "$part_size" -gt 0 ] || e2e_fail "nothing was copied before the kill"
[ "$part_size" -lt "$full_size" ] || e2e_fail "the copy was not caught half done"
cmp -s -n "$part_size" "$E2E_MEDIUM/DTAfb/Q12.FDB" "$PART" ||
    e2e_fail "the temporary file does not hold the template's first $part_size bytes"
grep -q "^Результат" "$C/killed.log" && e2e_fail "the killed run logged a result"

# Started again (from the same slow medium): the run completes with the template in place.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\again.log
expect-no-window-until-exit 400000 0
SCRIPT
cmp -s "$E2E_MEDIUM/DTAfb/Q12.FDB" "$H/DTAfb/Q12.FDB" || e2e_fail "DTAfb/Q12.FDB differs from the template"
e2e_assert_no_part "$H/DTAfb/Q12.FDB"
grep -q "Копирование файла Q12.FDB....Завершено" "$C/again.log" || e2e_fail "the second run did not copy the template"
e2e_pass
