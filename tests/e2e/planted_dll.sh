#!/bin/sh
# A copy of the medium where somebody has left DLLs under the names of system DLLs, beside
# Install.exe and in the folder the installer is started from: neither an interactive run through
# the display-scale page's change nor a /VERYSILENT run may load one of them. Each planted file is
# the marker DLL, which appends its path to MARKER_DLL_LOG when anything loads it; the silent run
# also runs with Wine's load trace, and no DLL may come from outside the Windows folder.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init planted_dll

MARKER="$BUILD_DIR/markerdll.dll"
[ -f "$MARKER" ] || e2e_fail "$MARKER is missing; build the target markerdll"

# The system DLLs that the program, the libraries it uses and the COM servers it creates load
# (what Wine's load trace shows for both kinds of run), the ones the display-scale page and the
# rich text control look for, and the usual names of DLL planting.
PLANTED='Msftedit.dll riched20.dll riched32.dll syssetup.dll msimg32.dll version.dll uxtheme.dll
dwmapi.dll windowscodecs.dll msxml3.dll msxml6.dll propsys.dll usp10.dll userenv.dll mpr.dll
iphlpapi.dll dnsapi.dll actxprxy.dll profapi.dll cryptbase.dll sspicli.dll wtsapi32.dll
winmm.dll dbghelp.dll apphelp.dll linkinfo.dll ntshrui.dll cscapi.dll explorerframe.dll
textshaping.dll textinputframework.dll oleacc.dll msctf.dll'

e2e_private_medium
M="$E2E_MEDIUM"
START="$E2E_WORK/start here"
mkdir -p "$START"
for name in $PLANTED; do
    cp "$MARKER" "$M/$name"
    cp "$MARKER" "$START/$name"
done
e2e_set_dpi 96

MARKERS="$E2E_WORK/markers.txt"
rm -f "$MARKERS"
MARKER_DLL_LOG="$(e2e_winpath "$MARKERS")"
export MARKER_DLL_LOG
START_WIN="$(e2e_winpath "$START")"

# The interactive run, started with another current folder, to the display-scale page and its change.
{
    printf 'start-in "%s" D:\\Install.exe\n' "$START_WIN"
    e2e_walk_to_options --no-start
    cat <<'SCRIPT'
click "Начать установку"
expect-box "Подключите интерфейсный блок" 120000
answer No
wait-visible "Изменить настройки" 300000
click "Изменить настройки"
expect-box "Выполнить перезагрузку сейчас?" 30000
answer No
expect-visible "Изменить настройки" 1
click Выход
wait-exit 20000 0
SCRIPT
} >"$E2E_WORK/interactive.txt"
e2e_drive 600 <"$E2E_WORK/interactive.txt"
e2e_assert_file "$(e2e_c)/Holter/regtype.dta"
if [ -s "$MARKERS" ]; then
    e2e_fail "the interactive run loaded planted DLLs: $(tr '\n' ' ' <"$MARKERS")"
fi

# The silent run into another folder, from the folder with the planted DLLs, with the load trace.
status=0
(cd "$START" && WINEDEBUG=+loaddll timeout -k 5 300 "$E2E_RUN" 'D:\Install.exe' /VERYSILENT /TYPE=1 \
    '/DIR=C:\Holter2' '/LOG=C:\silent.log') >"$E2E_WORK/loaddll.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the silent run ended with exit code $status (trace in $E2E_WORK/loaddll.txt)"
e2e_assert_file "$(e2e_c)/Holter2/regtype.dta"
if [ -s "$MARKERS" ]; then
    e2e_fail "the silent run loaded planted DLLs: $(tr '\n' ' ' <"$MARKERS")"
fi
# No code from outside the Windows folder: every module Wine loads as native code (a file's own
# code, not Wine's built-in replacement) is a program or comes from the Windows folder. (Wine
# resolves the imports of its own system libraries, which Windows takes from the system folder,
# through the program's folder too, and names a built-in library by the planted file it found
# there; that built-in code is Wine's, not the file's, and the marker DLL records nothing.)
grep -o 'Loaded L"[^"]*" at [0-9A-Fa-f]*: [a-z]*' "$E2E_WORK/loaddll.txt" |
    sed 's/^Loaded L"//; s/" at [0-9A-Fa-f]*: / /' | sort -u >"$E2E_WORK/loaded.txt"
[ -s "$E2E_WORK/loaded.txt" ] || e2e_fail "Wine's load trace is empty"
OUTSIDE="$(grep ' native$' "$E2E_WORK/loaded.txt" | grep -Eiv '^C:\\\\windows\\\\' | grep -Eiv '\.exe native$' || true)"
[ -z "$OUTSIDE" ] || e2e_fail "the silent run loaded DLLs from outside the Windows folder: $OUTSIDE"
e2e_log "$(wc -l <"$E2E_WORK/loaded.txt") modules loaded; native code only from the Windows folder and programs"
e2e_pass
