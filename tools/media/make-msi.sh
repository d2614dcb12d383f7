#!/bin/sh
# Builds a per-machine Windows Installer package (.msi) of a medium folder, for Group Policy's
# software installation and other deployment tools that take a package.
#
# Usage: tools/media/make-msi.sh MEDIUM_FOLDER OUT.msi
#
# The package carries every file of the medium and installs them into
# "<Program Files>\TorveinVozireHolter\Medium\" (the 32-bit Program Files; only administrators can
# change it), then runs that copy's Install.exe as a deferred custom action without impersonation
# (with the system's rights, as Group Policy installs at start-up) in the silent mode:
#   Install.exe /VERYSILENT /TYPE=<RECORDERTYPE> /DIR=<INSTALLDIR> [/NODRIVER] [/CLOSEAPPLICATIONS]
#               /PROGRAMTIMEOUT=<PROGRAMTIMEOUT> /MSIPRODUCT=<ProductCode> /LOG=<log>
# /MSIPRODUCT makes the run register no entry of its own (the package's entry is the one) and
# take over an entry an earlier installation by Install.exe made. Removing the package runs
# "Install.exe /UNINSTALL /DIR=<the folder> /VERYSILENT" from there first (the clinic's data is
# kept), then removes the package's files. A run that ends with any code but 0 fails the package
# (1603) and its own changes roll back.
#
# Public properties (upper case, secure: a transform or the command line may set them):
#   INSTALLDIR         the install folder (default C:\Holter)
#   RECORDERTYPE       the recorder type, 1 to 4: required
#   DRIVER             1 (default) runs the USB driver installer, 0 does not (/NODRIVER)
#   CLOSEAPPLICATIONS  1 asks the complex's programs that hold files to close (default 0)
#   PROGRAMTIMEOUT     seconds a program of the medium is waited for (default 600, 1 to 86400)
# A missing or bad value fails the package with a message naming the property, before any change.
#
# The run's /LOG: "<MSI log>.Install.log" (removal: ".Uninstall.log") beside the MSI log when
# msiexec logs (/l*v file), otherwise %WINDIR%\Temp\TorveinVozireHolter-Install.log (and
# -Uninstall.log).
#
# Every file and folder of the medium is carried (empty folders too); names may be in code page
# 1251 (Cyrillic), as the package's database is.
#
# ProductVersion is the medium's release, YY.MM.DD, from the date (DDMMYY) at the end of the newest
# subfolder of backup\ (WithOutAnswer aside), as Install.exe reads it: a newer release's package
# upgrades an older one (MajorUpgrade, one UpgradeCode for the complex), an older one is refused.
# Needs wixl and msibuild (Debian packages wixl and msitools) and python3.
set -eu

UPGRADE_CODE="19C295C4-57AD-41D0-9343-4D2FD49B2368"

if [ $# -ne 2 ]; then
    echo "usage: $0 MEDIUM_FOLDER OUT.msi" >&2
    exit 2
fi
MEDIUM="$1"
OUT="$2"
[ -d "$MEDIUM" ] || { echo "make-msi: $MEDIUM is not a folder" >&2; exit 1; }
[ -f "$MEDIUM/Install.exe" ] || { echo "make-msi: $MEDIUM holds no Install.exe" >&2; exit 1; }
command -v wixl >/dev/null 2>&1 || { echo "make-msi: wixl is missing (Debian package wixl)" >&2; exit 1; }
command -v msibuild >/dev/null 2>&1 || { echo "make-msi: msibuild is missing (Debian package msitools)" >&2; exit 1; }
MEDIUM="$(cd "$MEDIUM" && pwd)"

# The medium's release: the greatest key YYMMDD among the backup subfolders' names (DDMMYY at
# their end). A subfolder whose name does not end in six digits makes the release unknown, as
# Install.exe finds it: no package can be ordered by it.
release=""
for dir in "$MEDIUM"/backup/*/; do
    [ -d "$dir" ] || continue
    name="$(basename "$dir")"
    [ "$name" = "WithOutAnswer" ] && continue
    tail="$(printf '%s' "$name" | sed -n 's/.*\([0-9][0-9]\)\([0-9][0-9]\)\([0-9][0-9]\)$/\3\2\1/p')"
    if [ -z "$tail" ]; then
        echo "make-msi: backup\\$name does not end in a date (DDMMYY): the medium's release is unknown" >&2
        exit 1
    fi
    if [ -z "$release" ] || [ "$tail" -gt "$release" ]; then
        release="$tail"
    fi
done
[ -n "$release" ] || { echo "make-msi: $MEDIUM has no dated backup subfolder: the release is unknown" >&2; exit 1; }
VERSION="$(printf '%s' "$release" | sed 's/^\(..\)\(..\)\(..\)$/\1.\2.\3/')"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The medium's files under the names wixl reads them by (relative to the work folder).
ln -s "$MEDIUM" "$WORK/medium"
# One product code for each release: a package of the same release again is the same product.
PRODUCT_CODE="$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), "release " + sys.argv[2])).upper())' "$UPGRADE_CODE" "$VERSION")"

python3 - "$MEDIUM" "$VERSION" "$UPGRADE_CODE" "$PRODUCT_CODE" "$WORK/names.sql" >"$WORK/package.wxs" <<'PYTHON'
import hashlib
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

medium, version, upgrade_code, product_code, names_sql = sys.argv[1:6]

def ident(prefix, path):
    return prefix + hashlib.sha1(path.encode("utf-8")).hexdigest()[:24].upper()

# wixl drops names outside ASCII (it writes the database without a code page): such a file or
# folder gets a short name of its own here ("N" and seven hexadecimal digits, the extension kept
# where it is ASCII), and its long name is set afterwards, once the database has its code page.
names = []
def msi_name(name, relpath, table, key):
    if name.isascii():
        return name
    if "'" in name or "|" in name:
        sys.exit(f"make-msi: the name {relpath!r} has a quote or a bar, which a package's name cannot hold")
    base, dot, ext = name.rpartition(".")
    short = "N" + hashlib.sha1(relpath.encode("utf-8")).hexdigest()[:7].upper()
    if dot and base and ext.isascii() and ext.isalnum() and len(ext) <= 3:
        short += "." + ext.upper()
    if not name.encode("cp1251", "ignore").decode("cp1251") == name:
        sys.exit(f"make-msi: the name {relpath!r} has characters outside code page 1251")
    column = "FileName" if table == "File" else "DefaultDir"
    names.append(f"UPDATE `{table}` SET `{column}`='{short}|{name}' WHERE `{table}`='{key}'")
    return short

out = []
components = []
def walk(folder, rel, depth):
    pad = "  " * depth
    entries = sorted(os.listdir(folder))
    if not entries and rel:
        # An empty folder of the medium is made as well.
        comp = ident("c", rel + "/")
        components.append(comp)
        guid = str(uuid.uuid5(uuid.UUID(upgrade_code), "folder " + rel)).upper()
        out.append(f'{pad}<Component Id="{comp}" Guid="{guid}"><CreateFolder/></Component>')
        # Removed with the files, so that the folders above it can go too.
        names.append(f"INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, `InstallMode`) "
                     f"VALUES ('{ident('r', rel)}', '{comp}', '{ident('d', rel)}', 2)")
    for name in entries:
        path = os.path.join(folder, name)
        relpath = os.path.join(rel, name) if rel else name
        if os.path.isdir(path):
            dir_id = ident("d", relpath)
            out.append(f'{pad}<Directory Id="{dir_id}" Name={quoteattr(msi_name(name, relpath, "Directory", dir_id))}>')
            walk(path, relpath, depth + 1)
            out.append(f'{pad}</Directory>')
        elif os.path.isfile(path):
            file_id = "InstallExe" if relpath == "Install.exe" else ident("f", relpath)
            comp = ident("c", relpath)
            components.append(comp)
            out.append(f'{pad}<Component Id="{comp}" Guid="*">')
            out.append(f'{pad}  <File Id="{file_id}" Name={quoteattr(msi_name(name, relpath, "File", file_id))} '
                       f'KeyPath="yes" Source={quoteattr("medium/" + relpath)}/>')
            out.append(f'{pad}</Component>')

walk(medium, "", 6)
files_xml = "\n".join(out)
with open(names_sql, "w", encoding="utf-8") as sql:
    sql.write("".join(line + "\n" for line in names))
refs_xml = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in components)

# Texts outside ASCII are set afterwards (wixl writes the database without a code page).
print(f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product_code}" Name="TorveinVozireHolter" Language="1049" Version="{version}"
           Manufacturer="Manufacturer" UpgradeCode="{upgrade_code}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Comments="Release {version}"/>
    <Media Id="1" Cabinet="medium.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="downgrade"/>

    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Property Id="ARPHELPTELEPHONE" Value="+7 (000) 000-00-00"/>
    <Property Id="ARPURLINFOABOUT" Value="http://www.example.org"/>
    <Property Id="INSTALLDIR" Value="C:\\Holter"/>
    <Property Id="DRIVER" Value="1"/>
    <Property Id="CLOSEAPPLICATIONS" Value="0"/>
    <Property Id="PROGRAMTIMEOUT" Value="600"/>
    <!-- The install folder the package installed into, read back for its removal. -->
    <Property Id="PACKAGEDIR">
      <RegistrySearch Id="PackageDirSearch" Root="HKLM" Key="Software\\TorveinVozireHolter" Name="InstallDir" Type="raw"/>
    </Property>

    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="COMPLEXDIR" Name="TorveinVozireHolter">
          <Directory Id="MEDIUMDIR" Name="Medium">
{files_xml}
          </Directory>
          <!-- Which package manages the installation, and its folder: Install.exe started by hand
               refuses to run over it, and the removal finds the folder here. -->
          <Component Id="PackageMarker" Guid="*">
            <RegistryKey Root="HKLM" Key="Software\\TorveinVozireHolter">
              <RegistryValue Name="Package" Type="string" Value="[ProductCode]" KeyPath="yes"/>
              <RegistryValue Name="InstallDir" Type="string" Value="[INSTALLDIR]"/>
            </RegistryKey>
          </Component>
        </Directory>
      </Directory>
    </Directory>

    <Feature Id="Complex" Level="1">
{refs_xml}
      <ComponentRef Id="PackageMarker"/>
    </Feature>
  </Product>
</Wix>""")
PYTHON

wixl -a x86 -o "$WORK/package.msi" "$WORK/package.wxs"

# What wixl does not write: the database's code page (Cyrillic texts), the properties a transform
# or the command line may set for the deferred actions (SecureCustomProperties), the checks of
# the properties (launch conditions with their messages), and the custom actions in their places.
sql() { msibuild "$WORK/package.msi" -q "$1"; }
printf '\r\n\r\n1251\t_ForceCodepage\r\n' >"$WORK/_ForceCodepage.idt"
msibuild "$WORK/package.msi" -i "$WORK/_ForceCodepage.idt"
# The names outside ASCII, one statement a line.
while IFS= read -r statement; do sql "$statement"; done <"$WORK/names.sql"
sql "UPDATE Property SET Value='Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"' WHERE Property='ProductName'"
sql "UPDATE Property SET Value='ООО «Образец-Мед»' WHERE Property='Manufacturer'"
sql "UPDATE Property SET Value='WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;INSTALLDIR;RECORDERTYPE;DRIVER;CLOSEAPPLICATIONS;PROGRAMTIMEOUT' WHERE Property='SecureCustomProperties'"
NOTHING="Установка не выполнена, ничего не изменено."
sql "UPDATE LaunchCondition SET Description='На компьютере установлен более новый выпуск комплекса \"Торвейн-Vozire\", чем выпуск этого пакета ($VERSION). $NOTHING' WHERE Condition='NOT WIX_DOWNGRADE_DETECTED'"
condition() { # condition message
    sql "INSERT INTO LaunchCondition (Condition, Description) VALUES ('$1', '$2 $NOTHING')"
}
condition 'Installed OR RECORDERTYPE="1" OR RECORDERTYPE="2" OR RECORDERTYPE="3" OR RECORDERTYPE="4"' \
    'Свойство RECORDERTYPE не задано или неверно: тип регистратора от 1 до 4 (например, RECORDERTYPE=1).'
condition 'Installed OR DRIVER="0" OR DRIVER="1"' \
    'Свойство DRIVER неверно: 1 (драйвер устанавливается) или 0 (не устанавливается).'
condition 'Installed OR CLOSEAPPLICATIONS="0" OR CLOSEAPPLICATIONS="1"' \
    'Свойство CLOSEAPPLICATIONS неверно: 0 или 1.'
condition 'Installed OR (PROGRAMTIMEOUT >= 1 AND PROGRAMTIMEOUT <= 86400)' \
    'Свойство PROGRAMTIMEOUT неверно: число секунд от 1 до 86400.'
condition 'Installed OR INSTALLDIR' 'Свойство INSTALLDIR не задано: папка установки комплекса.'

action() { # name type source target sequence condition
    sql "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('$1', $2, '$3', '$4')"
    sql "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('$1', '$6', $5)"
}
# Type 51 sets a property; 3090 runs an installed file (18), deferred (1024), without impersonation
# (2048), its exit code checked. Deferred actions get their command line formatted when they are
# scheduled, so the properties set before them are in it.
# The removal removes the folder the package installed into.
action KeepPackageDir 51 INSTALLDIR '[PACKAGEDIR]' 1001 'Installed AND PACKAGEDIR'
# "/DIR=folder" in quotes; a trailing backslash is doubled, or it would escape the quote.
action SetDirArg 51 SETUPDIRARG '"/DIR=[INSTALLDIR]"' 1002 'NOT (INSTALLDIR >> "\")'
action SetDirArgSlash 51 SETUPDIRARG '"/DIR=[INSTALLDIR]\"' 1003 'INSTALLDIR >> "\"'
action SetNoDriverArg 51 SETUPDRIVERARG '/NODRIVER' 1004 'DRIVER="0"'
action SetCloseArg 51 SETUPCLOSEARG '/CLOSEAPPLICATIONS' 1005 'CLOSEAPPLICATIONS="1"'
action SetLogArg 51 SETUPLOGARG '"/LOG=[MsiLogFileLocation].Install.log"' 1006 'MsiLogFileLocation'
action SetTempLogArg 51 SETUPLOGARG '"/LOG=[WindowsFolder]Temp\TorveinVozireHolter-Install.log"' 1007 'NOT MsiLogFileLocation'
action SetRemoveLogArg 51 REMOVELOGARG '"/LOG=[MsiLogFileLocation].Uninstall.log"' 1008 'MsiLogFileLocation'
action SetTempRemoveLogArg 51 REMOVELOGARG '"/LOG=[WindowsFolder]Temp\TorveinVozireHolter-Uninstall.log"' 1009 'NOT MsiLogFileLocation'
# The removal runs before the package's files go (the medium's Install.exe is one of them); not
# when a newer release's package replaces this one.
action RunRemoval 3090 InstallExe '/UNINSTALL [SETUPDIRARG] /VERYSILENT [REMOVELOGARG]' 3490 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
# An older release's package is removed inside this installation's transaction (after
# InstallInitialize), so that a failed upgrade keeps it where Windows Installer rolls back.
sql "UPDATE InstallExecuteSequence SET Sequence=1501 WHERE Action='RemoveExistingProducts'"
# The log the installer's shared units write beside the program ("TestHolter.log") goes with the
# package's files, so that its folders can go too.
sql "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('SharedUnitsLog', 'PackageMarker', 'TestHolter.log', 'MEDIUMDIR', 2)"
# The installation runs once the files and the package's record are in place; not in the
# package's maintenance (the same package again, a removal): its properties are not kept, and it
# neither modifies nor repairs.
action RunSetup 3090 InstallExe '/VERYSILENT /TYPE=[RECORDERTYPE] [SETUPDIRARG] [SETUPDRIVERARG] [SETUPCLOSEARG] /PROGRAMTIMEOUT=[PROGRAMTIMEOUT] /MSIPRODUCT=[ProductCode] [SETUPLOGARG]' 6500 'NOT Installed'

mv -f "$WORK/package.msi" "$OUT"
echo "make-msi: $OUT (release $VERSION, ProductCode {$PRODUCT_CODE}, UpgradeCode {$UPGRADE_CODE})"
