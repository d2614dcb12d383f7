#!/bin/sh
# A user of the PC changes the install folder while an administrator's run is under way: after the
# run's checks at its start, a folder the run will write into, or delete from, becomes a link to
# another folder. The stand-in user (tools/drivers/standin-user.py) watches the folder beside the run and
# acts the moment the run gets somewhere, as a real one would with a change notification or an
# opportunistic lock; it needs nothing but what any user may do in C:\ (rename a folder, make one,
# put a link in its place).
# 1. A reinstallation: once the run has written its first file, the installed
#    "backup\rel_311222" is moved away and a link to C:\Target1 (a folder with files of its own,
#    one of them named as a file of the tree) takes its place. The run ends with 2, its /LOG names
#    the link, and nothing in C:\Target1 is written, created or deleted.
# 2. The quiet uninstallation: once the first recorded file is gone, the install folder itself is
#    moved away and becomes a link to C:\Target2, which holds files named as the installation's
#    (an "Uninstall.lst" among them). Nothing in C:\Target2 is deleted or written; the removal
#    ends with 0 (what it removed, it removed in the folder it holds) or 9 (it found the link).
# 3. A first installation into C:\Fresh: while the database template is being copied (a slow
#    medium), "Settings" becomes a link to C:\Target3, where the user plants a file named as the
#    run's next durable write would name its temporary (guessed from the temporary names seen so
#    far). The run ends with 2, its /LOG names the link, C:\Target3 stays as the user left it (the
#    planted file too).
# Each case is checked to its end, and every failure is listed at the end.
# Under Wine a Unix symbolic link inside the drive stands for a junction (docs/threat-model.md).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init security_swap
C="$(e2e_c)"
H="$C/Holter"
STANDIN="$SOURCE_DIR/tools/drivers/standin-user.py"
# The stand-in user beside the run: standin NAME ROOT ARGS... (tools/drivers/standin-user.py watch).
standin() {
    name="$1"
    root="$2"
    shift 2
    rm -f "$E2E_WORK/$name.ready"
    python3 "$STANDIN" watch "$root" --ready "$E2E_WORK/$name.ready" --names "$E2E_WORK/$name.names" \
        --report "$E2E_WORK/$name.report" --timeout 500 "$@" >"$E2E_WORK/$name.out" 2>&1 &
    STANDIN_PID=$!
    i=0
    until [ -f "$E2E_WORK/$name.ready" ]; do
        i=$((i + 1))
        [ $i -lt 200 ] || e2e_fail "the stand-in user did not start: $(cat "$E2E_WORK/$name.out")"
        sleep 0.05
    done
}
# Ends the stand-in user; fails the scenario when it never acted (then the case shows nothing).
standin_end() { # name
    kill "$STANDIN_PID" 2>/dev/null || true
    wait "$STANDIN_PID" 2>/dev/null || true
    e2e_log "the stand-in user: $(tr '\n' ';' <"$E2E_WORK/$1.report")"
    grep -q "swapped" "$E2E_WORK/$1.report" || e2e_fail "the stand-in user did not swap the folder: $(cat "$E2E_WORK/$1.report")"
}

# A medium whose database template (8 MiB, read at 2 MB/s) takes seconds to copy.
sh "$SOURCE_DIR/tools/media/make-medium.sh" --db-mib 8 "$E2E_WORK/medium" "$BUILD_DIR" >/dev/null
e2e_map_drive "$E2E_WORK/medium"
e2e_fuse_medium --rate 2M || e2e_skip "a slow medium cannot be made here"

# An installation for the next cases.
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Holter /LOG=C:\install.log'
[ "$E2E_EXIT" = 0 ] || e2e_fail "the installation ended with $E2E_EXIT"
e2e_assert_file "$H/backup/rel_311222/Install.cmd"

# 1. An installed backup subfolder swapped after the reinstallation's first write.
mkdir -p "$C/Target1"
printf 'rem the other folder'"'"'s script\r\n' >"$C/Target1/Install.cmd"
printf 'the other folder'"'"'s own\r\n' >"$C/Target1/own.txt"
e2e_standin_snapshot "$C/Target1" "$E2E_WORK/target1"
standin swap1 "$H" --when 'create:*' --swap backup/rel_311222 --aside "$C/rel_311222-moved" --link ../../Target1
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Holter /LOG=C:\swap1.log'
standin_end swap1
e2e_log "1: the run ended with $E2E_EXIT"
[ "$E2E_EXIT" = 2 ] || e2e_failed "1: the reinstallation with backup\\rel_311222 swapped after its first write ended with $E2E_EXIT, not 2"
e2e_log_names "$C/swap1.log" 'C:\Holter\backup\rel_311222' 1
e2e_unchanged "$C/Target1" "$E2E_WORK/target1" 1
rm "$H/backup/rel_311222"
mv "$C/rel_311222-moved" "$H/backup/rel_311222"

# 2. The install folder swapped during the removal.
mkdir -p "$C/Target2/backup/rel_010523"
printf 'F fbclient.Dll\r\n' >"$C/Target2/Uninstall.lst"
printf 'the other folder'"'"'s library\r\n' >"$C/Target2/fbclient.Dll"
printf 'the other folder'"'"'s script\r\n' >"$C/Target2/backup/rel_010523/Install.cmd"
printf 'the other folder'"'"'s own\r\n' >"$C/Target2/own.txt"
e2e_standin_snapshot "$C/Target2" "$E2E_WORK/target2"
standin swap2 "$H" --when 'delete:*' --swap . --aside "$C/Holter-moved" --link Target2
e2e_silent_run 'D:\Install.exe' '/UNINSTALL /VERYSILENT /DIR=C:\Holter /LOG=C:\swap2.log'
standin_end swap2
e2e_log "2: the removal ended with $E2E_EXIT"
case "$E2E_EXIT" in
    0 | 9) ;;
    *) e2e_failed "2: the removal with the install folder swapped ended with $E2E_EXIT, not 0 or 9" ;;
esac
e2e_unchanged "$C/Target2" "$E2E_WORK/target2" 2
[ -L "$H" ] || e2e_failed "2: the link in the install folder's place is gone"

# 3. Settings swapped during the template's copy of a first installation.
mkdir -p "$C/Fresh" "$C/Target3"
printf 'the other folder'"'"'s settings\r\n' >"$C/Target3/holter.ini"
printf 'the other folder'"'"'s notes\r\n' >"$C/Target3/notes.txt"
standin swap3 "$C/Fresh" --when 'create:DTAfb/?*' --swap Settings --aside "$C/Settings-moved" --link ../Target3 \
    --plant "$C/Target3/lastnum.dta.~HolterSetup-{suffix}.new" --snapshot "$C/Target3" --snapshot-out "$E2E_WORK/target3"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Fresh /LOG=C:\swap3.log'
standin_end swap3
e2e_log "3: the run ended with $E2E_EXIT"
[ "$E2E_EXIT" = 2 ] || e2e_failed "3: the run with Settings swapped during the template's copy ended with $E2E_EXIT, not 2"
e2e_log_names "$C/swap3.log" 'C:\Fresh\Settings' 3
e2e_unchanged "$C/Target3" "$E2E_WORK/target3" 3

e2e_end_collected
e2e_pass
