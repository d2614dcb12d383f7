#!/bin/sh
# A damaged "ReleaseInfo" in the medium's Updater folder (unattended runs, /VERYSILENT: exit code 4
# and the box's text in the log): not XML, empty, 50 MiB of text, Version 2, an element nested
# 100 000 deep, a document type with entities that expand a billionfold, an external entity naming
# a local file. Each run ends with "Cannot get release information, error: ..." within seconds;
# the installed file keeps the medium's bytes; the local file's text appears nowhere.
# (tests/win/install/ReleaseInfoTest.cpp times the operation itself on the same forms.)
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_damaged_release_info
e2e_set_dpi 120
C="$(e2e_c)"
e2e_private_medium
M="$E2E_MEDIUM"
F="$E2E_WORK/forms"
mkdir -p "$F"
printf 'SECRET-TEXT-OF-THE-MACHINE\r\n' >"$C/secret.txt"
python3 - "$F" <<'PY'
import sys, os
d = sys.argv[1]
def put(name, text):
    open(os.path.join(d, name), "wb").write(text if isinstance(text, bytes) else text.encode())
head = '<?xml version="1.0" encoding="UTF-8"?>\r\n'
put("not-xml", "Version=1\r\nLevel=initial\r\n")
put("empty", b"")
put("50mib", b"x" * (50 << 20))
put("version2", head + "<ROOT><Version>2</Version><Level>initial</Level></ROOT>\r\n")
put("deep", head + "<ROOT><Version>1</Version><Level>initial</Level>" + "<a>" * 100000 + "</a>" * 100000 + "</ROOT>\r\n")
laughs = head + '<!DOCTYPE ROOT [\r\n<!ENTITY l0 "lol">\r\n'
for i in range(1, 10):
    laughs += '<!ENTITY l%d "%s">\r\n' % (i, ("&l%d;" % (i - 1)) * 10)
put("laughs", laughs + "]>\r\n<ROOT><Version>1</Version><Level>&l9;</Level></ROOT>\r\n")
put("external", head + '<!DOCTYPE ROOT [<!ENTITY s SYSTEM "file:///C:/secret.txt">]>\r\n'
    "<ROOT><Version>1</Version><Level>&s;</Level></ROOT>\r\n")
PY

n=0
for form in not-xml empty 50mib version2 deep laughs external; do
    n=$((n + 1))
    cp "$F/$form" "$M/Updater/ReleaseInfo"
    chmod a-w "$M/Updater/ReleaseInfo"
    started=$(date +%s)
    e2e_drive 600 <<SCRIPT
start D:\\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\\R$n /LOG=C:\\r$n.log
expect-no-window-until-exit 300000 4
SCRIPT
    took=$(($(date +%s) - started))
    e2e_log_lines "$C/r$n.log" >"$E2E_WORK/r$n.txt"
    message="$(grep '^Ошибка: ' "$E2E_WORK/r$n.txt" || true)"
    e2e_log "$form: $took s: $message"
    case "$message" in
    "Ошибка: Cannot get release information, error: "?*) ;;
    *) e2e_fail "$form: not the release information error: $(tail -n 3 "$E2E_WORK/r$n.txt")" ;;
    esac
    [ "$form" != version2 ] || [ "$message" = "Ошибка: Cannot get release information, error: unknown release file version" ] ||
        e2e_fail "version2: $message"
    cmp -s "$F/$form" "$C/R$n/ReleaseInfo" || e2e_fail "$form: the installed ReleaseInfo was changed"
    grep -q SECRET "$E2E_WORK/r$n.txt" && e2e_fail "$form: the local file was read"
    [ "$took" -lt 60 ] || e2e_fail "$form: the run took $took s"
    rm -rf "$C/R$n"
done
e2e_pass
