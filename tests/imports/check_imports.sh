#!/bin/sh
# Every DLL that a shipped program imports (its import and delay-import tables, read with objdump
# -p) is one that Windows always takes from its own folder: a KnownDLL. Any other import is looked
# for beside the program first, before the program's first instruction could restrict the search,
# so a DLL planted there would run.
# Usage: check_imports.sh OBJDUMP PROGRAM...
set -eu
OBJDUMP="$1"
shift
[ $# -gt 0 ] || { echo "usage: $0 OBJDUMP PROGRAM..." >&2; exit 2; }

# The KnownDLLs that Windows 7 and Windows 10 have in common (HKLM\SYSTEM\CurrentControlSet\
# Control\Session Manager\KnownDLLs), with ntdll and kernelbase that are always loaded first.
# comctl32 is not among them: the program loads it after restricting the search (what it loads in
# turn would otherwise be looked for beside the program).
KNOWN="advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 kernelbase msctf msvcrt normaliz
nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32"

status=0
for program in "$@"; do
    [ -f "$program" ] || { echo "check_imports: $program is missing" >&2; exit 1; }
    names="$("$OBJDUMP" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr 'A-Z' 'a-z' | sort -u)"
    [ -n "$names" ] || { echo "check_imports: no import table read from $program" >&2; exit 1; }
    for dll in $names; do
        base="${dll%.dll}"
        found=0
        for known in $KNOWN; do
            [ "$base" = "$known" ] && found=1
        done
        if [ "$found" -eq 0 ]; then
            echo "check_imports: $(basename "$program") imports $dll, which is not a KnownDLL" >&2
            status=1
        fi
    done
    echo "check_imports: $(basename "$program"): $(echo $names)"
done
exit "$status"
