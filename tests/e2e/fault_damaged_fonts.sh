#!/bin/sh
# Damaged fonts on the medium (unattended run, /VERYSILENT): "ARIAL.TTF" cut after 100 bytes,
# "ARIALN.TTF" empty, "COUR.TTF" whose table directory puts the name table past the end of the
# file, "MICROSS.TTF" whose name records claim lengths and offsets far outside their table. No
# crash; the run completes; every font is still copied and registered, with an empty name where
# none can be read ("Шрифт <> уcтановлен"); the intact fonts keep their names.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init fault_damaged_fonts
e2e_set_dpi 120
C="$(e2e_c)"
FONTS="$C/windows/Fonts"
for f in ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF; do rm -f "$FONTS/$f"; done
e2e_private_medium
M="$E2E_MEDIUM/fonts"
python3 - "$M" <<'PY'
import struct, sys, os
d = sys.argv[1]
def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        at = 12 + 16 * i
        yield at, data[at:at + 4], struct.unpack(">II", data[at + 8:at + 16])
path = lambda n: os.path.join(d, n)
data = open(path("ARIAL.TTF"), "rb").read()
open(path("ARIAL.TTF"), "wb").write(data[:100])
open(path("ARIALN.TTF"), "wb").write(b"")
data = bytearray(open(path("COUR.TTF"), "rb").read())
for at, tag, (offset, length) in tables(data):
    if tag == b"name":
        data[at + 8:at + 12] = struct.pack(">I", len(data) + 4096)
open(path("COUR.TTF"), "wb").write(data)
data = bytearray(open(path("MICROSS.TTF"), "rb").read())
for at, tag, (offset, length) in tables(data):
    if tag == b"name":
        count = struct.unpack(">H", data[offset + 2:offset + 4])[0]
        for i in range(count):
            record = offset + 6 + 12 * i
            data[record + 8:record + 12] = struct.pack(">HH", 0xFFFF, 0xFFF0)
open(path("MICROSS.TTF"), "wb").write(data)
PY

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER /LOG=C:\fonts.log
expect-no-window-until-exit 300000 0
SCRIPT
e2e_log_lines "$C/fonts.log" | grep '^Шрифт' >"$E2E_WORK/fonts.txt" || true
cat "$E2E_WORK/fonts.txt"
[ "$(grep -c '^Шрифт <> уcтановлен$' "$E2E_WORK/fonts.txt")" = 4 ] || e2e_fail "not four fonts without a name"
[ "$(grep -c '^Шрифт <Liberation .*> уcтановлен$' "$E2E_WORK/fonts.txt")" = 3 ] || e2e_fail "not three named fonts"
for f in ARIAL.TTF ARIALN.TTF COUR.TTF MICROSS.TTF TAHOMA.TTF TIMES.TTF verdana.TTF; do
    cmp -s "$M/$f" "$FONTS/$f" || e2e_fail "$f was not copied"
done
e2e_wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' >"$E2E_WORK/reg.txt" 2>&1 || true
# The four nameless fonts share the value " (TrueType)"; the last one written holds it.
grep -q '^ *(TrueType) *REG_SZ *MICROSS.TTF' "$E2E_WORK/reg.txt" || e2e_fail "no nameless value: $(grep -i ttf "$E2E_WORK/reg.txt")"
grep -q 'Liberation Serif (TrueType) *REG_SZ *TIMES.TTF' "$E2E_WORK/reg.txt" || e2e_fail "TIMES.TTF is not registered"
e2e_pass
