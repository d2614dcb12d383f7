#!/bin/sh
# Fonts for a user without administrator rights: with the system's fonts folder closed (a
# read-only bind mount, as root ignores permission bits), the run installs all seven fonts for the
# current user: the files in "%LOCALAPPDATA%\Microsoft\Windows\Fonts\", their values under
# HKEY_CURRENT_USER with the full path, the same log lines; and a program started afterwards finds
# them by name (this Wine also sees the machine's own Liberation fonts, so that last check cannot
# tell the two apart; the files and values above are the proof).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init user_fonts

C="$(e2e_c)"
FONTS="$C/windows/Fonts"
mkdir -p "$FONTS"
for f in ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF; do rm -f "$FONTS/$f"; done
if ! mount --bind "$FONTS" "$FONTS" 2>"$E2E_WORK/mount.err" || ! mount -o remount,bind,ro "$FONTS" "$FONTS" 2>>"$E2E_WORK/mount.err"; then
    umount "$FONTS" 2>/dev/null || true
    e2e_skip "cannot make the fonts folder read-only: $(cat "$E2E_WORK/mount.err")"
fi
E2E_MOUNT="$FONTS"   # the harness unmounts it whatever happens
release() { e2e_unmount; }
touch "$FONTS/probe" 2>/dev/null && e2e_fail "the fonts folder is still writable"

# Windows 7 (this Wine's own version) has no fonts of one user: the run behaves as it always
# did, the first font fails and the others are skipped, and the installation still completes.
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\fonts7.log
expect-no-window-until-exit 300000 0
SCRIPT
grep -q 'уcтановлен' "$C/fonts7.log" && e2e_fail "a font was installed on Windows 7 with the fonts folder closed"
ls -d "$C"/users/*/AppData/Local/Microsoft/Windows/Fonts >/dev/null 2>&1 && e2e_fail "a fonts folder of the user on Windows 7"

# Windows 10 (build 19043 here) has them.
e2e_wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Holter10 /LOG=C:\fonts.log
expect-no-window-until-exit 300000 0
SCRIPT
release

USERFONTS="$(ls -d "$C"/users/*/AppData/Local/Microsoft/Windows/Fonts 2>/dev/null | head -n 1)"
[ -n "$USERFONTS" ] || e2e_fail "no fonts folder of the user was made"
for f in ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF; do
    cmp -s "$E2E_MEDIUM/fonts/$f" "$USERFONTS/$f" || e2e_fail "$f is not in the user's fonts folder"
    [ -e "$FONTS/$f" ] && e2e_fail "$f is in the system's fonts folder"
done
[ "$(grep -c 'уcтановлен' "$C/fonts.log")" = 7 ] || e2e_fail "not seven font lines in the log"
e2e_wine reg query 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts' >"$E2E_WORK/user-reg.txt" 2>&1 ||
    e2e_fail "no font list of the user: $(cat "$E2E_WORK/user-reg.txt")"
grep -q 'Liberation Sans (TrueType).*REG_SZ.*C:\\users\\.*\\AppData\\Local\\Microsoft\\Windows\\Fonts\\ARIAL.TTF' "$E2E_WORK/user-reg.txt" ||
    e2e_fail "the user's value of ARIAL.TTF is wrong: $(cat "$E2E_WORK/user-reg.txt")"
e2e_drive 120 <<'SCRIPT'
expect-font "Liberation Sans Narrow"
expect-font "Liberation Mono"
expect-font "Liberation Serif"
SCRIPT
e2e_pass
