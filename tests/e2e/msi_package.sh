#!/bin/sh
# The Windows Installer package of a medium (tools/media/make-msi.sh) under Wine's msiexec, as Group
# Policy and deployment tools run it: quietly (/qn), its properties on the command line.
# 1. A missing or bad property fails the package before any change (1603); with the basic UI the
#    message names the property.
# 2. The package installs what Install.exe /VERYSILENT installs from the same medium (the same
#    files with the same content), and the complex has one entry in the list of installed
#    programs: the package's, DisplayVersion the medium's release. The run's /LOG (beside the MSI
#    log, or in %WINDIR%\Temp where msiexec does not tell where its log is, as Wine's) says the
#    run registered no entry of its own.
# 3. Install.exe started by hand over the package's installation refuses with 13, the package's
#    product code in its /LOG (the wizard: in a box), and changes nothing.
# 4. A newer release's package upgrades it (one entry, the newer release); an older release's
#    package is refused and changes nothing.
# 5. Removing the package runs the uninstaller's removal (the clinic's data kept) and removes the
#    package's files, its record and its entry.
# 6. A package whose medium lacks a runtime file fails (1603): its own changes roll back, and the
#    run's /LOG ends with the run's failure.
# Wine's shell sees only the low byte of msiexec's exit code (1603 is 67).
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init msi_package
command -v wixl >/dev/null 2>&1 && command -v msibuild >/dev/null 2>&1 ||
    e2e_fail "wixl and msibuild are missing: tools/build/bootstrap.sh installs them (Debian packages wixl, msitools)"

C="$(e2e_c)"
# The package's folder: in the 32-bit Program Files ("Program Files (x86)" on 64-bit Windows).
PF="$C/Program Files (x86)"
PFWIN='C:\Program Files (x86)'
if [ ! -d "$PF" ]; then
    PF="$C/Program Files"
    PFWIN='C:\Program Files'
fi
PKGDIR="$PF/TorveinVozireHolter"
H="$C/Program Files/Холтер Пакет"
MARKER='HKLM\Software\TorveinVozireHolter'
RUNLOG="$C/windows/temp/TorveinVozireHolter-Install.log"
REMOVELOG="$C/windows/temp/TorveinVozireHolter-Uninstall.log"
mkdir -p "$C/pkg" "$C/logs"

# The packages: the sample medium's (23.05.01), a newer release's (a backup subfolder of 15.06.23
# added, and a Cyrillic file name and an empty folder), an older one's (22.12.31: the newest subfolder left out), and one whose medium lacks
# gds32.dll.
variant() { # name
    rm -rf "$E2E_WORK/$1"
    cp -a "$E2E_MEDIUM" "$E2E_WORK/$1"
    chmod -R u+w "$E2E_WORK/$1"
    echo "$E2E_WORK/$1"
}
sh "$SOURCE_DIR/tools/media/make-msi.sh" "$E2E_MEDIUM" "$C/pkg/current.msi"
NEWER="$(variant newer)"
cp -a "$NEWER/backup/rel_010523" "$NEWER/backup/rel_150623"
# Names outside ASCII and an empty folder are carried too.
mkdir -p "$NEWER/Документы" "$NEWER/Updater/Пусто"
printf 'Справка к выпуску\r\n' >"$NEWER/Документы/Справка.txt"
sh "$SOURCE_DIR/tools/media/make-msi.sh" "$NEWER" "$C/pkg/newer.msi"
OLDER="$(variant older)"
rm -rf "$OLDER/backup/rel_010523"
sh "$SOURCE_DIR/tools/media/make-msi.sh" "$OLDER" "$C/pkg/older.msi"
BROKEN="$(variant broken)"
rm -f "$BROKEN/Firebird/gds32.dll"
sh "$SOURCE_DIR/tools/media/make-msi.sh" "$BROKEN" "$C/pkg/broken.msi"
product() { msiinfo export "$C/pkg/$1.msi" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'; }
CURRENT="$(product current)"
NEWERCODE="$(product newer)"
[ -n "$CURRENT" ] && [ "$CURRENT" != "$NEWERCODE" ] || e2e_fail "product codes: $CURRENT, $NEWERCODE"

# msiexec with its arguments; the low byte of its exit code must be that of WANT (one of them:
# a custom action that fails ends Windows Installer with 1603, Wine's msiexec with 1627).
msi() { # "want..." args...
    want="$1"
    shift
    rm -f "$RUNLOG" "$REMOVELOG"
    status=0
    e2e_wine msiexec "$@" >"$E2E_WORK/msiexec.out" 2>&1 || status=$?
    WINEPREFIX="$E2E_PREFIX" wineserver -w
    for code in $want; do
        [ "$status" -eq $((code % 256)) ] && return 0
    done
    e2e_fail "msiexec $* ended with $status (the low byte), not that of $want"
}
# The entries of the complex in the list of installed programs (32-bit view): their key names.
entries() {
    e2e_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:32 2>/dev/null | tr -d '\r' |
        awk '/^HKEY_/ { n = split($0, part, "\\"); key = part[n] } /DisplayName/ && /Vozire/ { print key }' | sort
}
reg_value() { e2e_entry_value "$2" "$1"; }   # key name
# What a folder holds: every file's name and content; of "Settings\lastnum.dta" (the time of the
# run) only the name.
content() { # folder file
    (cd "$1" && find . -type f | LC_ALL=C sort | while IFS= read -r f; do
        case "$f" in
        ./Settings/lastnum.dta) printf '%s  %s\n' "(the time of the run)" "$f" ;;
        *) printf '%s  %s\n' "$(sha256sum <"$f" | cut -d' ' -f1)" "$f" ;;
        esac
    done) >"$2"
}
nothing_installed() { # what
    [ ! -e "$PKGDIR" ] || e2e_fail "$1: $PKGDIR is there: $(find "$PKGDIR" | head -5)"
    [ ! -e "$H" ] || e2e_fail "$1: the install folder was made"
    [ -z "$(entries)" ] || e2e_fail "$1: entries $(entries)"
    [ -z "$(reg_value "$MARKER" Package)" ] || e2e_fail "$1: the package's record is in the registry"
}
last_line() { e2e_log_lines "$1" | tail -n 1; }

# 1. Properties missing or bad: refused before any change.
msi 1603 /i 'C:\pkg\current.msi' /qn /l*v 'C:\logs\notype.log' 'INSTALLDIR=C:\Program Files\Холтер Пакет'
nothing_installed "no RECORDERTYPE"
for bad in RECORDERTYPE=9 "RECORDERTYPE=1 DRIVER=2" "RECORDERTYPE=1 PROGRAMTIMEOUT=0" \
           "RECORDERTYPE=1 PROGRAMTIMEOUT=soon" "RECORDERTYPE=1 CLOSEAPPLICATIONS=yes" "RECORDERTYPE=1 INSTALLDIR="; do
    # shellcheck disable=SC2086 # the properties are separate words
    msi 1603 /i 'C:\pkg\current.msi' /qn $bad
    nothing_installed "$bad"
done
e2e_drive 300 <<'SCRIPT'
start C:\windows\system32\msiexec.exe /i C:\pkg\current.msi /qb RECORDERTYPE=5
expect-box "Свойство RECORDERTYPE не задано или неверно: тип регистратора от 1 до 4" 60000
answer OK
wait-exit 60000 1603
SCRIPT
nothing_installed "RECORDERTYPE=5 with the basic UI"

# 2. Install.exe /VERYSILENT from the medium as the reference, removed again; then the package
# into the same folder.
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=2 /NODRIVER "/DIR=C:\Program Files\Холтер Пакет"' 600
[ "$E2E_EXIT" = 0 ] || e2e_fail "the reference run ended with $E2E_EXIT"
content "$H" "$E2E_WORK/exe-content.txt"
[ "$(entries)" = "TorveinVozireHolter" ] || e2e_fail "the reference run's entries: $(entries)"
e2e_silent_run "$PFWIN\\TorveinVozireHolter\\Uninstall.exe" '/UNINSTALL /VERYSILENT' 300
[ "$E2E_EXIT" = 0 ] || e2e_fail "the reference's removal ended with $E2E_EXIT"
rm -rf "$H" "$PKGDIR"
nothing_installed "the reference removed"

msi 0 /i 'C:\pkg\current.msi' /qn /l*v 'C:\logs\install.log' RECORDERTYPE=2 DRIVER=0 'INSTALLDIR=C:\Program Files\Холтер Пакет'
content "$H" "$E2E_WORK/msi-content.txt"
diff "$E2E_WORK/exe-content.txt" "$E2E_WORK/msi-content.txt" >"$E2E_WORK/content.diff" ||
    e2e_fail "the package's installation differs from Install.exe's: $(head -8 "$E2E_WORK/content.diff")"
[ "$(od -An -tu1 "$H/regtype.dta" | tr -d ' \n')" = "2" ] || e2e_fail "regtype.dta does not hold the byte 2"
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries after the package: $(entries) (want $CURRENT alone)"
UNINSTALL_KEY="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$CURRENT"
[ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "23.05.01" ] ||
    e2e_fail "DisplayVersion is $(reg_value "$UNINSTALL_KEY" DisplayVersion)"
[ "$(reg_value "$MARKER" Package)" = "$CURRENT" ] || e2e_fail "the package's record names $(reg_value "$MARKER" Package)"
e2e_assert_file "$PKGDIR/Medium/Install.exe"
e2e_assert_file "$PKGDIR/Uninstall.exe"
e2e_assert_file "$PKGDIR/Uninstall.lst"
e2e_log_lines "$RUNLOG" >"$E2E_WORK/install.txt"
grep -qxF "Регистрация в списке установленных программ: запись пакета установки $CURRENT; своя запись не создаётся" \
    "$E2E_WORK/install.txt" || e2e_fail "the run's /LOG does not say it left the entry to the package"
head -n 1 "$E2E_WORK/install.txt" | grep -qF 'Параметры: папка C:\Program Files\Холтер Пакет\, тип регистратора 2, драйвер не устанавливается (/NODRIVER)' ||
    e2e_fail "the run's first line: $(head -n 1 "$E2E_WORK/install.txt")"
[ "$(tail -n 1 "$E2E_WORK/install.txt")" = "Результат: установка завершена; код завершения 0" ] ||
    e2e_fail "the run's last line: $(tail -n 1 "$E2E_WORK/install.txt")"

# The same package again is its maintenance: nothing runs, nothing changes.
e2e_snapshot "$H" "$E2E_WORK/before-exe.txt"
msi 0 /i 'C:\pkg\current.msi' /qn
e2e_assert_unchanged "$H" "$E2E_WORK/before-exe.txt" "$E2E_WORK/after-again.txt" "the same package again"
[ ! -e "$RUNLOG" ] || e2e_fail "the same package again ran Install.exe"
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries after the same package again: $(entries)"

# 3. Install.exe by hand over the package's installation: refused with 13, nothing changed.
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=2 /NODRIVER "/DIR=C:\Program Files\Холтер Пакет" /LOG=C:\logs\byhand.log' 300
[ "$E2E_EXIT" = 13 ] || e2e_fail "Install.exe over the package's installation ended with $E2E_EXIT, not 13"
e2e_assert_unchanged "$H" "$E2E_WORK/before-exe.txt" "$E2E_WORK/after-exe.txt" "Install.exe over the package"
e2e_log_lines "$C/logs/byhand.log" | grep -qF "установлен пакетом установки Windows Installer $CURRENT" ||
    e2e_fail "the refusal does not name the package: $(e2e_log_lines "$C/logs/byhand.log" | head -3)"
[ "$(last_line "$C/logs/byhand.log")" = "Результат: установка не выполнялась; код завершения 13" ] ||
    e2e_fail "the refusal's last line: $(last_line "$C/logs/byhand.log")"
# The wizard says so in a box before it opens.
e2e_drive 300 <<'SCRIPT'
start D:\Install.exe
expect-box "установлен пакетом установки Windows Installer" 60000
answer OK
wait-exit 60000 13
SCRIPT
e2e_assert_unchanged "$H" "$E2E_WORK/before-exe.txt" "$E2E_WORK/after-wizard.txt" "the wizard over the package"
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries after the refused Install.exe: $(entries)"

# 4. The newer release's package upgrades; the older one's is refused. Windows Installer removes the
# older release's package first without its removal action (UPGRADINGPRODUCTCODE set), so the run
# updates the folder; Wine's msiexec removes it as a plain removal, whose uninstaller keeps the
# clinic's data: either way the newer release is installed and the data is kept.
printf 'a recording\r\n' >"$H/DTAfb/Patient 1.fdb"
msi 0 /i 'C:\pkg\newer.msi' /qn RECORDERTYPE=2 DRIVER=0 'INSTALLDIR=C:\Program Files\Холтер Пакет'
[ "$(entries)" = "$NEWERCODE" ] || e2e_fail "entries after the upgrade: $(entries) (want $NEWERCODE alone)"
NEWER_KEY="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$NEWERCODE"
[ "$(reg_value "$NEWER_KEY" DisplayVersion)" = "23.06.15" ] || e2e_fail "DisplayVersion is $(reg_value "$NEWER_KEY" DisplayVersion)"
[ "$(reg_value "$MARKER" Package)" = "$NEWERCODE" ] || e2e_fail "the package's record names $(reg_value "$MARKER" Package)"
e2e_assert_contains "$H/ReleaseInfo" "<Level>el_150623</Level>"
e2e_assert_file "$H/backup/rel_150623/Install.ran"
e2e_assert_file "$H/DTAfb/Patient 1.fdb"
[ "$(last_line "$RUNLOG")" = "Результат: установка завершена; код завершения 0" ] ||
    e2e_fail "the upgrade's last line: $(last_line "$RUNLOG")"
cmp -s "$NEWER/Документы/Справка.txt" "$PKGDIR/Medium/Документы/Справка.txt" || e2e_fail "the Cyrillic name is not carried"
[ -d "$PKGDIR/Medium/Updater/Пусто" ] || e2e_fail "the empty folder is not carried"
e2e_assert_file "$PKGDIR/Uninstall.exe"
e2e_snapshot "$H" "$E2E_WORK/before-older.txt"
e2e_snapshot "$PKGDIR" "$E2E_WORK/before-older-pkg.txt"
msi 1603 /i 'C:\pkg\older.msi' /qn RECORDERTYPE=2 DRIVER=0 'INSTALLDIR=C:\Program Files\Холтер Пакет'
e2e_assert_unchanged "$H" "$E2E_WORK/before-older.txt" "$E2E_WORK/after-older.txt" "the older package"
e2e_assert_unchanged "$PKGDIR" "$E2E_WORK/before-older-pkg.txt" "$E2E_WORK/after-older-pkg.txt" "the older package"
[ "$(entries)" = "$NEWERCODE" ] || e2e_fail "entries after the refused older package: $(entries)"
[ ! -e "$RUNLOG" ] || e2e_fail "the older package ran Install.exe"
msiinfo export "$C/pkg/older.msi" LaunchCondition | grep -q 'установлен более новый выпуск комплекса' ||
    e2e_fail "the older package has no message for the refusal"

# 5. Removal: the uninstaller's removal, the clinic's data kept, the package's files and entry gone.
msi 0 /x "$NEWERCODE" /qn
[ -z "$(entries)" ] || e2e_fail "entries after the removal: $(entries)"
[ -z "$(reg_value "$MARKER" Package)" ] || e2e_fail "the package's record is left in the registry"
[ ! -e "$PKGDIR" ] || e2e_fail "left under Program Files: $(find "$PKGDIR" | head -5)"
e2e_assert_file "$H/DTAfb/Patient 1.fdb"
e2e_assert_file "$H/DTAfb/Q12.FDB"
e2e_assert_file "$H/Settings/holter.ini"
e2e_assert_no_file "$H/gds32.dll"
e2e_assert_no_file "$H/backup/rel_150623/Install.cmd"
[ "$(last_line "$REMOVELOG")" = "Результат: удаление завершено; код завершения 0" ] ||
    e2e_fail "the removal's last line: $(last_line "$REMOVELOG")"
rm -rf "$H"

# 6. A medium without gds32.dll: the run fails with 3, the package with 1603 (Wine: 1627), and its
# own changes roll back.
msi "1603 1627" /i 'C:\pkg\broken.msi' /qn RECORDERTYPE=1 DRIVER=0 'INSTALLDIR=C:\Program Files\Холтер Пакет'
[ ! -e "$PKGDIR/Medium" ] || e2e_fail "the failed package's files are left: $(find "$PKGDIR/Medium" | head -3)"
[ -z "$(entries)" ] || e2e_fail "entries after the failed package: $(entries)"
[ -z "$(reg_value "$MARKER" Package)" ] || e2e_fail "the failed package's record is left in the registry"
e2e_log_lines "$RUNLOG" >"$E2E_WORK/broken.txt"
grep -q '^Ошибка: Cannot open file ".*\\Medium\\Firebird\\gds32.dll"' "$E2E_WORK/broken.txt" ||
    e2e_fail "the failed run's /LOG does not name the missing file"
[ "$(tail -n 1 "$E2E_WORK/broken.txt")" = "Результат: установка не завершена; код завершения 3" ] ||
    e2e_fail "the failed run's last line: $(tail -n 1 "$E2E_WORK/broken.txt")"

# 6b. The same failure over the package's previous installation. Wine's msiexec removes the older
# product before a MajorUpgrade's run (it does not set UPGRADINGPRODUCTCODE), so the package's own
# upgrade cannot show it here; the installer is started as the package's custom action starts it
# (/MSIPRODUCT) from the medium that lacks gds32.dll: it ends with 3, and the installation is as
# it was, file for file, its entry too.
msi 0 /i 'C:\pkg\current.msi' /qn RECORDERTYPE=1 DRIVER=0 'INSTALLDIR=C:\Program Files\Холтер Пакет'
content "$H" "$E2E_WORK/previous.txt"
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries of the previous installation: $(entries)"
SAMPLE="$E2E_MEDIUM"
e2e_map_drive "$BROKEN"
e2e_silent_run 'D:\Install.exe' "/VERYSILENT /TYPE=1 /NODRIVER \"/DIR=C:\\Program Files\\Холтер Пакет\" /MSIPRODUCT=$CURRENT /LOG=C:\\logs\\broken-update.log" 600
[ "$E2E_EXIT" = 3 ] || e2e_fail "the package's run from the broken medium ended with $E2E_EXIT, not 3"
content "$H" "$E2E_WORK/after-broken.txt"
diff "$E2E_WORK/previous.txt" "$E2E_WORK/after-broken.txt" >"$E2E_WORK/broken-diff.txt" ||
    e2e_fail "the failed run changed the installation: $(head -5 "$E2E_WORK/broken-diff.txt")"
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries after the failed run: $(entries)"
e2e_log_lines "$C/logs/broken-update.log" | grep -q '^Установка отменена: прежняя установка восстановлена' ||
    e2e_fail "the failed run's /LOG does not say it was undone"
e2e_map_drive "$SAMPLE"
msi 0 /x "$CURRENT" /qn
rm -rf "$H"

# 7. An installation made by Install.exe is taken over by the package, in its own folder only.
e2e_silent_run 'D:\Install.exe' '/VERYSILENT /TYPE=1 /NODRIVER /DIR=C:\Holter' 600
[ "$E2E_EXIT" = 0 ] || e2e_fail "Install.exe into C:\Holter ended with $E2E_EXIT"
[ "$(entries)" = "TorveinVozireHolter" ] || e2e_fail "Install.exe's entries: $(entries)"
msi "1603 1627" /i 'C:\pkg\current.msi' /qn RECORDERTYPE=1 DRIVER=0 'INSTALLDIR=C:\Other'
[ "$(entries)" = "TorveinVozireHolter" ] || e2e_fail "entries after the package into another folder: $(entries)"
[ ! -e "$PKGDIR/Medium" ] || e2e_fail "the refused package's files are left"
[ ! -e "$C/Other" ] || e2e_fail "the refused package made C:\Other"
e2e_log_lines "$RUNLOG" | grep -qF 'уже установлен программой установки в папку C:\Holter\' ||
    e2e_fail "the refusal does not name Install.exe's folder: $(e2e_log_lines "$RUNLOG" | head -3)"
[ "$(last_line "$RUNLOG")" = "Результат: установка не выполнялась; код завершения 13" ] ||
    e2e_fail "the refusal's last line: $(last_line "$RUNLOG")"
msi 0 /i 'C:\pkg\current.msi' /qn RECORDERTYPE=1 DRIVER=0 'INSTALLDIR=C:\Holter\'
[ "$(entries)" = "$CURRENT" ] || e2e_fail "entries after the takeover: $(entries) (want $CURRENT alone)"
e2e_log_lines "$RUNLOG" | grep -qF "удалена: установкой управляет пакет $CURRENT" ||
    e2e_fail "the takeover's run does not say it removed Install.exe's entry"
msi 0 /x "$CURRENT" /qn
[ -z "$(entries)" ] || e2e_fail "entries after the taken-over installation's removal: $(entries)"
e2e_assert_file "$C/Holter/DTAfb/Q12.FDB"
e2e_assert_no_file "$C/Holter/gds32.dll"
e2e_pass
