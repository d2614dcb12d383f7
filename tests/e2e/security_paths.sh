#!/bin/sh
# What a run finds in a folder users can change, beyond a link in the last place it looks:
# 1. /LOG=C:\Temp2\logs\setup.log where "logs" is a user's link to another folder that holds a
#    "setup.log": a bad value (code 1), for the installation and for the uninstallation, and the
#    other folder's setup.log stays as it was.
# 2. Temporaries, on a FUSE drive E: in memory (tools/media/powercutfs.py): a first installation killed
#    while its durable write of "Settings\lastnum.dta" waits in the flush of its temporary leaves
#    that temporary ("lastnum.dta.~HolterSetup-<...>.new"); the next complete run leaves no
#    "*.~HolterSetup-*" anywhere in the install folder, and no temporary it makes there is named
#    after its process id (or short enough to be guessed): a user cannot put a link where the next
#    one will be.
# 3. A folder of the installation that cannot be opened or listed, not even by an administrator
#    (its owner denied everybody; Wine, running as root here, ignores permission bits, so the FUSE
#    drive refuses: powercutfs "deny"): the reinstallation cannot check it, so it refuses it with
#    code 2, naming it in /LOG, and writes nothing into it.
# Each case is checked to its end, and every failure is listed at the end.
# Under Wine a Unix symbolic link inside the drive stands for a junction (docs/threat-model.md).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init security_paths
C="$(e2e_c)"
STANDIN="$SOURCE_DIR/tools/drivers/standin-user.py"

# 1. /LOG through a linked folder.
mkdir -p "$C/Temp2" "$C/OtherLogs"
printf 'the other folder'"'"'s log\r\n' >"$C/OtherLogs/setup.log"
ln -s ../OtherLogs "$C/Temp2/logs"
e2e_standin_snapshot "$C/OtherLogs" "$E2E_WORK/otherlogs"
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\Temp2\logs\setup.log'
[ "$E2E_EXIT" = 1 ] || e2e_failed "1: the installation with /LOG through a linked folder ended with $E2E_EXIT, not 1"
e2e_silent_run 'D:\Install.exe' '/UNINSTALL /VERYSILENT /LOG=C:\Temp2\logs\setup.log'
[ "$E2E_EXIT" = 1 ] || e2e_failed "1: the uninstallation with /LOG through a linked folder ended with $E2E_EXIT, not 1"
e2e_unchanged "$C/OtherLogs" "$E2E_WORK/otherlogs" 1

# 2. A first installation into E:\Holter killed in the flush of lastnum.dta's temporary.
e2e_powercut_drive e || e2e_skip "no FUSE drive can be mounted here"
E="$E2E_WORK/drive-e"
e2e_powercut stall '/Holter/Settings/lastnum.dta.~HolterSetup-*' >/dev/null
E2E_DRIVE_COUNT=$((E2E_DRIVE_COUNT + 1))
(printf '%s\n' 'start-line "D:\Install.exe" "/VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\killed.log"' \
    'expect-no-window-until-exit 300000' | e2e_run_driver 330 "$E2E_WORK/killed.txt" >/dev/null 2>&1) &
KILLED=$!
i=0
until e2e_powercut stalled | grep -q 'lastnum.dta'; do
    i=$((i + 1))
    kill -0 "$KILLED" 2>/dev/null || e2e_fail "the first run ended without flushing lastnum.dta's temporary: $(cat "$E2E_WORK/killed.txt")"
    [ $i -lt 1200 ] || e2e_fail "the first run did not get to lastnum.dta within 120 s"
    sleep 0.1
done
e2e_log "2: killed while flushing $(e2e_powercut stalled | tail -n 1)"
WINEPREFIX="$E2E_PREFIX" wineserver -k 2>/dev/null || true
e2e_powercut release >/dev/null
wait "$KILLED" 2>/dev/null || true
WINEPREFIX="$E2E_PREFIX" wineserver -w 2>/dev/null || true
ls "$E/Holter/Settings" | grep -q '^lastnum\.dta\.~HolterSetup-.*\.new$' ||
    e2e_fail "the killed run left no temporary of lastnum.dta: $(ls "$E/Holter/Settings" | tr '\n' ' ')"
#    The next complete run, its temporaries traced by the drive.
from=$(($(wc -l <"$E2E_WORK/powercutfs.log") + 1))
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\rerun.log'
[ "$E2E_EXIT" = 0 ] || e2e_failed "2: the run after the killed one ended with $E2E_EXIT, not 0"
e2e_assert_file "$E/Holter/Settings/lastnum.dta"
(cd "$E/Holter" && find . -name '*.~HolterSetup-*') >"$E2E_WORK/left.txt"
[ ! -s "$E2E_WORK/left.txt" ] || e2e_failed "2: left in the install folder: $(tr '\n' ' ' <"$E2E_WORK/left.txt")"
tail -n "+$from" "$E2E_WORK/powercutfs.log" | sed -n 's/^powercutfs: create \(.*\.~HolterSetup-.*\)$/\1/p' >"$E2E_WORK/temporaries.txt"
e2e_log "2: the run (process id $E2E_PID) made $(wc -l <"$E2E_WORK/temporaries.txt") temporaries, e.g. $(head -n 1 "$E2E_WORK/temporaries.txt")"
[ -s "$E2E_WORK/temporaries.txt" ] || e2e_failed "2: the drive saw no temporary of the run (nothing to check the names of)"
# The part after the marker: not the process id (in decimal or hexadecimal, alone or as one of
# its parts), and long enough not to be guessed.
python3 - "$E2E_PID" "$E2E_WORK/temporaries.txt" >"$E2E_WORK/guessable.txt" <<'PY'
import re, sys
pid = int(sys.argv[1])
forms = {str(pid), "%x" % pid, "%08x" % pid}
for line in open(sys.argv[2], encoding="utf-8", errors="replace"):
    name = line.rstrip("\n")
    found = re.search(r"\.~HolterSetup-(.*)\.[^.]*$", name)
    suffix = found.group(1) if found else ""
    parts = {part.lower() for part in re.split(r"[^0-9A-Za-z]+", suffix)} | {suffix.lower()}
    if parts & forms:
        print("%s is named after the run's process id %d" % (name, pid))
    elif len(suffix) < 8:
        print("%s has a name short enough to be guessed" % name)
PY
[ ! -s "$E2E_WORK/guessable.txt" ] || e2e_failed "2: $(head -n 3 "$E2E_WORK/guessable.txt" | tr '\n' ';')"

# 3. A folder of the installation that nobody may open or list.
e2e_standin_snapshot "$E/Holter/backup" "$E2E_WORK/backup"
e2e_powercut deny /Holter/backup >/dev/null
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=E:\Holter /LOG=C:\denied.log'
e2e_powercut deny off >/dev/null
e2e_log "3: the run ended with $E2E_EXIT"
[ "$E2E_EXIT" = 2 ] || e2e_failed "3: the reinstallation with an unreadable backup folder ended with $E2E_EXIT, not 2"
e2e_log_names "$C/denied.log" 'E:\Holter\backup' 3
e2e_unchanged "$E/Holter/backup" "$E2E_WORK/backup" 3

e2e_end_collected
e2e_pass
