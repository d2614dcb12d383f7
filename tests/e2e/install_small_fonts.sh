#!/bin/sh
# A complete installation on a display with small fonts (96 logical pixels per inch): the run ends
# on the display-scale page instead of its final question. "Изменить настройки" answered "No" keeps
# the page ("Yes" would ask Windows to restart), and "Выход" ends the program. Checks what the run
# left in the system: the desktop link to the complex's main program, and the fonts of the medium
# that the Windows fonts folder lacked, copied byte for byte and registered.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init install_small_fonts

# Wine adds the fonts of the Linux system to the registry's font list as "external" fonts and
# removes such values again when a font of that name turns up in the Windows fonts folder, which
# it notices when the installer announces its new fonts. The medium's fonts are copies of the
# system's Liberation fonts, so Wine would remove exactly the values the installer writes. Here
# Wine sees only the DejaVu fonts of the system (Windows has no such bookkeeping).
cat >"$E2E_WORK/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$E2E_WORK/fontconfig-cache</cachedir>
</fontconfig>
EOF
export FONTCONFIG_FILE="$E2E_WORK/fonts.conf"
e2e_set_dpi 96

C="$(e2e_c)"
M="$E2E_MEDIUM"
FONTS="$C/windows/Fonts"
mkdir -p "$FONTS"

# The seven fonts of the medium in the order they are installed, and the name each one reports.
FONT_TABLE='ARIAL.TTF|Liberation Sans
ARIALN.TTF|Liberation Sans Narrow
COUR.TTF|Liberation Mono
MICROSS.TTF|Liberation Sans Bold
TAHOMA.TTF|Liberation Sans Narrow Bold
TIMES.TTF|Liberation Serif
verdana.TTF|Liberation Sans Italic'

# A font counts as present when the fonts folder has a file of that name in any letter case (the
# file system of Windows ignores case). Those missing now are the ones the run must install.
present() { [ -n "$(find "$FONTS" -maxdepth 1 -iname "$1" 2>/dev/null)" ]; }
: >"$E2E_WORK/missing.txt"
echo "$FONT_TABLE" | while IFS='|' read -r file name; do
    present "$file" || echo "$file|$name" >>"$E2E_WORK/missing.txt"
done
MISSING_COUNT="$(wc -l <"$E2E_WORK/missing.txt")"
e2e_log "fonts missing before the run: $(cut -d'|' -f1 "$E2E_WORK/missing.txt" | tr '\n' ' ')"

# The log's font lines come right after the 26 lines of the settings and database steps.
FONT_CHECKS="$(
    i=26
    while IFS='|' read -r file name; do
        echo "expect-item $i \"Шрифт <$name> уcтановлен\""
        i=$((i + 1))
    done <"$E2E_WORK/missing.txt"
    echo "expect-item-count $((26 + MISSING_COUNT))"
)"

e2e_drive_from_options 600 <<SCRIPT
click "Начать установку"
# the fonts are in the log before the driver question; "No" skips the driver
expect-box "Подключите интерфейсный блок" 120000
list-items
expect-item 25 "Копирование файла Quelby.Dll....Завершено"
$FONT_CHECKS
answer No
# the display-scale page, and no final question
wait-visible "Изменить настройки" 300000
expect-no-box 2000
expect-visible "Изменить настройки" 1
expect-enabled "Изменить настройки" 1
expect-visible Выход 1
expect-enabled Выход 1
expect-visible "Начать установку" 0
expect-text-has Edit 0 "В настройках операционной системы Вашего компьютера выбрано использование "
expect-text-has Edit 0 """мелкого"" размера шрифта."
expect-text-has Edit 0 "нажмите кнопку ""Выход""."
# the restart question, answered "No": the page stays
click "Изменить настройки"
expect-box "Выполнить перезагрузку сейчас?" 30000
expect-box "Изменения в настройки внесены, для того чтобы они" 1000
expect-box-buttons Yes No
answer No
expect-running 500
expect-visible "Изменить настройки" 1
expect-visible Выход 1
expect-no-box 500
click Выход
wait-exit 20000 0
SCRIPT

H="$C/Holter"
# no driver question answered "Yes": the driver installer did not run
e2e_assert_no_file "$(e2e_driver_dir)/FTDIDriverInstall.ran"

# The desktop link "Торвейн - Vozire.lnk" points to the complex's main program in the install folder.
LINK="$(ls "$C"/users/*/Desktop/*.lnk 2>/dev/null | head -n 1)"
[ -n "$LINK" ] || e2e_fail "no shortcut on the desktop"
[ "$(basename "$LINK")" = "Торвейн - Vozire.lnk" ] || e2e_fail "the shortcut is named $(basename "$LINK")"
# The link's fields, read from the shell link file (its header, the target's location, and the
# counted strings that follow; Wine counts a string's terminating null, which is dropped here).
PYTHONIOENCODING=utf-8 python3 - "$LINK" >"$E2E_WORK/link.txt" <<'PY' || e2e_fail "cannot read the shortcut"
import struct, sys
data = open(sys.argv[1], 'rb').read()
flags = struct.unpack_from('<I', data, 0x14)[0]
pos = 0x4C
if flags & 0x1:                                  # the target's item list
    pos += 2 + struct.unpack_from('<H', data, pos)[0]
target = ''
if flags & 0x2:                                  # the target's location
    size, header, info_flags = struct.unpack_from('<III', data, pos)
    if info_flags & 1:
        base = struct.unpack_from('<I', data, pos + 0x10)[0]
        target = data[pos + base:data.index(b'\0', pos + base)].decode('cp1251')
        if header >= 0x24 and struct.unpack_from('<I', data, pos + 0x1C)[0]:
            start = end = pos + struct.unpack_from('<I', data, pos + 0x1C)[0]
            while data[end:end + 2] != b'\0\0':
                end += 2
            target = data[start:end].decode('utf-16-le')
    pos += size
print('target=' + target)
wide = flags & 0x80
for bit, name in ((0x4, 'description'), (0x8, 'relative'), (0x10, 'workdir'), (0x20, 'arguments')):
    if flags & bit:
        n = struct.unpack_from('<H', data, pos)[0]
        pos += 2
        text = data[pos:pos + (2 * n if wide else n)].decode('utf-16-le' if wide else 'cp1251')
        pos += 2 * n if wide else n
        print(name + '=' + text.rstrip('\0'))
PY
link_field() { grep "^$1=" "$E2E_WORK/link.txt" | head -n 1 | cut -d= -f2-; }
[ "$(link_field target)" = 'C:\Holter\HolterView.exe' ] || e2e_fail "the shortcut's target is $(link_field target)"
[ "$(link_field description)" = 'Комплекс суточного мониторирования электрокардиограмм "Торвейн - Vozire"' ] ||
    e2e_fail "the shortcut's description is $(link_field description)"
[ "$(link_field workdir)" = 'C:\Holter\' ] || e2e_fail "the shortcut starts in $(link_field workdir)"
[ -z "$(link_field arguments)" ] || e2e_fail "the shortcut has arguments $(link_field arguments)"

# Every font that was missing is now in the fonts folder, byte for byte the medium's, and
# registered under its name with " (TrueType)".
e2e_wine reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' >"$E2E_WORK/fonts-reg.txt" 2>&1 ||
    e2e_fail "cannot read the registry's font list"
tr -d '\r' <"$E2E_WORK/fonts-reg.txt" >"$E2E_WORK/fonts-reg-lf.txt"
while IFS='|' read -r file name; do
    cmp -s "$M/fonts/$file" "$FONTS/$file" || e2e_fail "$file in the fonts folder is not the medium's file"
    grep -Eq "^ *$name \\(TrueType\\) +REG_SZ +$file\$" "$E2E_WORK/fonts-reg-lf.txt" ||
        e2e_fail "no registry value \"$name (TrueType)\" = \"$file\""
done <"$E2E_WORK/missing.txt"
# the names keep their case: "verdana.TTF" in lower case
if grep -q '^verdana.TTF|' "$E2E_WORK/missing.txt"; then
    ls "$FONTS" | grep -qx 'verdana.TTF' || e2e_fail "verdana.TTF was not written with its own letter case"
fi
e2e_pass
