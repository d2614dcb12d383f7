#!/bin/sh
# The interactive uninstall as a clinic's staff start it from the list of installed programs:
# Wine's own `uninstaller --remove KEY` runs the entry's UninstallString. "Uninstall.exe /?" shows
# the uninstaller's own help (a window of its own, a table that fits the screen) and writes nothing
# into the install folder. The uninstaller carries the program's title on the taskbar; the Russian
# question names the folder, what is removed and what is kept and is answered with real key
# presses: "No" first (exit code 7, nothing changes, the entry stays), then "Yes" while a program
# of the complex holds a runtime file (a box names the file and the program and offers to try
# again; the label under the bar names the file; a retry while it is still held leaves one check
# line; "No" then ends with 6 and no further box), then "Yes" again: nothing is deleted until the
# file is free, and after the retry the window lists the stages and what each removed and kept,
# and the last box says what was kept and where. The entry, the program's files and the
# uninstaller are gone; the database and the recording stay byte for byte.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init uninstall_interactive
e2e_set_dpi 120
C="$(e2e_c)"
H="$C/Holter"
KEY=TorveinVozireHolter
listed() { e2e_wine uninstaller --list 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r'; }

e2e_drive 600 <<'SCRIPT'
start D:\Install.exe /VERYSILENT /TYPE=1 /NODRIVER
expect-no-window-until-exit 300000 0
SCRIPT
# The entry's uninstaller lies under the 32-bit Program Files (issue 25).
U="$(ls -d "$C"/Program\ Files*/TorveinVozireHolter 2>/dev/null | head -n 1)/Uninstall.exe"
e2e_assert_file "$U"
mkdir -p "$H/Записи"
head -c 20000 /dev/urandom >"$H/Записи/Петров.ecg"
head -c 10000 /dev/urandom >>"$H/DTAfb/Q12.FDB"
# The stand-in for a program of the complex, started from the install folder later.
cp "$BUILD_DIR/complexprogram.exe" "$H/complexprogram.exe"
sums() { (cd "$H" && sha256sum DTAfb/Q12.FDB Settings/holter.ini "Записи/Петров.ecg") >"$1"; }
sums "$E2E_WORK/kept-before.txt"
snapshot() { (cd "$H" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$1"; }
snapshot "$E2E_WORK/before.txt"

# 0. The uninstaller's own help; nothing is written into the install folder.
(cd "$H" && find . | LC_ALL=C sort) >"$E2E_WORK/help-before.txt"
WU="C:\\$(printf '%s' "${U#"$C"/}" | tr '/' '\\\\')"
e2e_drive 120 <<SCRIPT
start "$WU" /?
wait-window "Параметры программы удаления" 60000
expect-no-box 300
expect-window-within 1024 768
expect-text-has Edit 0 "Параметры программы удаления:"
expect-text-match Edit 0 "\r\n  /DIR=папка +папка комплекса"
expect-text-match Edit 0 "\r\n  1618 +уже выполняется установка или удаление"
key Enter
wait-exit 30000 0
SCRIPT
(cd "$H" && find . | LC_ALL=C sort) >"$E2E_WORK/help-after.txt"
diff "$E2E_WORK/help-before.txt" "$E2E_WORK/help-after.txt" >"$E2E_WORK/help-changed.txt" ||
    e2e_fail "the help changed the install folder: $(cat "$E2E_WORK/help-changed.txt")"

# 1. "No": nothing happens.
e2e_wine uninstaller --remove "$KEY" >"$E2E_WORK/remove1.out" 2>&1 &
e2e_drive 120 <<'SCRIPT'
wait-window "Удаление комплекса ""Торвейн-Vozire""" 60000
expect-box "Удалить комплекс ""Торвейн-Vozire""?" 30000
expect-box "Папка комплекса: C:\Holter\" 1000
expect-box "Будут сохранены: база данных (папка DTAfb), настройки (папка Settings)" 1000
expect-box-buttons Yes No
expect-focus-caption Yes
key Tab
expect-focus-caption No
key Enter
wait-exit 30000 7
SCRIPT
wait
snapshot "$E2E_WORK/after-no.txt"
cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/after-no.txt" || e2e_fail "the folder changed after \"No\""
listed | grep -q "^$KEY|||" || e2e_fail "the entry went after \"No\""

# 2. "Yes" while a program of the complex (started from the install folder) holds the client
# library: the box names the file and the program, the label under the bar names the file; "Yes"
# while it is still held asks again and leaves one check line; "No" ends with 6, no further box.
"$E2E_RUN" 'C:\Holter\complexprogram.exe' 'C:\Holter\fbclient.Dll' 'C:\held.ready' >"$E2E_WORK/holder.out" 2>&1 &
HOLDER=$!
i=0
while [ ! -f "$C/held.ready" ]; do
    i=$((i + 1))
    [ $i -lt 600 ] || e2e_fail "the stand-in did not take the file: $(cat "$E2E_WORK/holder.out")"
    sleep 0.1
done
e2e_wine uninstaller --remove "$KEY" >"$E2E_WORK/remove2.out" 2>&1 &
REMOVER=$!
e2e_drive 120 <<'SCRIPT'
wait-window "Удаление комплекса ""Торвейн-Vozire""" 60000
expect-box "Удалить комплекс" 30000
key Enter
expect-box "Файл C:\Holter\fbclient.Dll используется другой программой" 30000
expect-box "Запущены программы комплекса:" 1000
expect-box "C:\Holter\complexprogram.exe (процесс " 1000
expect-box-buttons Yes No
wait-window "Удаление комплекса" 10000
expect-text-has Static 0 "C:\Holter\fbclient.Dll"
expect-box "используется другой программой" 1000
answer Yes
expect-box "Файл C:\Holter\fbclient.Dll используется другой программой" 30000
wait-window "Удаление комплекса" 10000
list-items
expect-item 2 "Проверка файлов перед удалением....ОШИБКА!!!"
expect-item-count 3
expect-box "используется другой программой" 1000
answer No
expect-no-box 3000
wait-exit 30000 6
SCRIPT
wait "$REMOVER" || true
snapshot "$E2E_WORK/after-held-no.txt"
cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/after-held-no.txt" || e2e_fail "something was deleted after \"No\" to the held file"

# 3. Again "Yes" while the program holds the file; once it has ended, "Yes" tries again and the
# uninstallation completes.
e2e_wine uninstaller --remove "$KEY" >"$E2E_WORK/remove3.out" 2>&1 &
REMOVER=$!
e2e_drive 120 <<'SCRIPT'
wait-window "Удаление комплекса ""Торвейн-Vozire""" 60000
expect-box "Удалить комплекс" 30000
key Enter
expect-box "Файл C:\Holter\fbclient.Dll используется другой программой" 30000
expect-box-buttons Yes No
expect-box "Пока ничего не удалено." 1000
wait-window "Удаление комплекса" 10000
list-items
expect-item 0 "Удаление комплекса из папки C:\Holter\"
expect-item-prefix 1 "Список установленных файлов: C:\Program Files"
expect-item 2 "Проверка файлов перед удалением....ОШИБКА!!!"
SCRIPT
snapshot "$E2E_WORK/while-held.txt"
cmp -s "$E2E_WORK/before.txt" "$E2E_WORK/while-held.txt" || e2e_fail "something was deleted while a file was held"
# The stand-in ends (its Linux process is the Windows process itself).
kill "$HOLDER" 2>/dev/null || true
wait "$HOLDER" 2>/dev/null || true
e2e_drive 120 <<'SCRIPT'
wait-window "Удаление комплекса ""Торвейн-Vozire""" 60000
expect-box "используется другой программой" 10000
expect-focus-caption Yes
key Enter
expect-box "Комплекс ""Торвейн-Vozire"" удалён." 60000
wait-window "Удаление комплекса" 10000
list-items
expect-item 2 "Проверка файлов перед удалением....Завершено"
expect-item-prefix 3 "Удаление файлов и ярлыков комплекса ("
wait-item "Удалён файл C:\Holter\fbclient.Dll" 1000
wait-item "Удалена папка C:\Holter\udf" 1000
wait-item "Удалены сведения о комплексе из списка установленных программ" 1000
wait-item-prefix "Удалён список установленных файлов C:\Program Files" 1000
wait-item "Сохранён файл C:\Holter\Записи\Петров.ecg" 1000
expect-box "В папке C:\Holter\ сохранены файлы:" 1000
expect-box "DTAfb\Q12.FDB" 1000
expect-box "Записи\Петров.ecg" 1000
expect-box-buttons OK
key Enter
wait-exit 30000 0
SCRIPT
wait "$REMOVER" || true
i=0
while [ -e "$U" ]; do
    i=$((i + 1))
    [ $i -lt 300 ] || e2e_fail "the uninstaller did not delete itself"
    sleep 0.1
done
listed | grep -q "^$KEY|||" && e2e_fail "the entry is still listed"
for gone in fbclient.Dll udf intl regtype.dta Uninstall.lst backup ReleaseInfo UpdaterData; do
    e2e_assert_no_file "$H/$gone"
done
sums "$E2E_WORK/kept-after.txt"
cmp -s "$E2E_WORK/kept-before.txt" "$E2E_WORK/kept-after.txt" || e2e_fail "the kept files changed"
e2e_pass
