#!/bin/sh
# Generates the sample distribution medium from a build: the installer, its settings and language
# files, and small stand-ins for everything the installation run copies or starts.
# The layout is described in docs/medium.md. The medium is generated, never committed.
#
# Usage: tools/media/make-medium.sh [--size MiB] [--db-mib MiB] OUTDIR BUILD_DIR
#   BUILD_DIR  the Windows build whose Install.exe and FTDIDriverInstall.exe go on the medium
#   --size     pads the medium to about this many MiB with filler data in files the run copies
#              (the database template, the backup subfolders and the updater), for benchmarks
#   --db-mib   makes the database template DTAfb\Q12.FDB exactly this many MiB (after --size's
#              padding; a template already larger stays as it is), for the crash sweep
set -eu

SIZE_MIB=0
DB_MIB=0
while [ $# -gt 0 ]; do
    case "$1" in
        --size) SIZE_MIB="${2:?--size needs a number of MiB}"; shift 2 ;;
        --db-mib) DB_MIB="${2:?--db-mib needs a number of MiB}"; shift 2 ;;
        *) break ;;
    esac
done
if [ $# -ne 2 ]; then
    echo "usage: $0 [--size MiB] [--db-mib MiB] OUTDIR BUILD_DIR" >&2
    exit 2
fi
case "$SIZE_MIB" in *[!0-9]*) echo "make-medium: --size takes a whole number of MiB" >&2; exit 2 ;; esac
case "$DB_MIB" in *[!0-9]*) echo "make-medium: --db-mib takes a whole number of MiB" >&2; exit 2 ;; esac
OUT="$1"
BUILD="$2"
FONT_DIR="${FONT_DIR:-/usr/share/fonts/truetype/liberation}"
MARKER=".sample-medium"

for exe in Install.exe FTDIDriverInstall.exe; do
    if [ ! -f "$BUILD/$exe" ]; then
        echo "make-medium: $BUILD/$exe is missing; build it first" >&2
        exit 1
    fi
done

# Only a folder that is empty, missing, or an earlier medium is replaced.
if [ -e "$OUT" ]; then
    if [ ! -d "$OUT" ]; then echo "make-medium: $OUT is not a folder" >&2; exit 1; fi
    if [ -n "$(ls -A "$OUT")" ] && [ ! -f "$OUT/$MARKER" ]; then
        echo "make-medium: $OUT is not empty and holds no earlier medium; not touching it" >&2
        exit 1
    fi
    chmod -R u+w "$OUT"
    find "$OUT" -mindepth 1 -delete
fi
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
echo "sample distribution medium made by tools/media/make-medium.sh" >"$OUT/$MARKER"

# Text with CRLF line ends, as the files on a real medium have.
crlf() { sed 's/$/\r/'; }

# A small text file standing in for a binary of the medium.
standin() { # path what
    mkdir -p "$(dirname "$OUT/$1")"
    printf 'Sample medium stand-in for %s.\r\nThis is not the real file; the installer only copies it.\r\n' "$2" >"$OUT/$1"
}

# --- the installer and its files read at start-up
cp "$BUILD/Install.exe" "$OUT/Install.exe"
mkdir -p "$OUT/Settings"
crlf >"$OUT/Settings/holter.ini" <<'EOF'
[options]
LanguageSetting=RUS
FilterType=3
HardwareType=2
DefaultRegType=0
doformshow=1
Channel1Gain=1.0
Channel2Gain=1.0
NurseMode=1
DoctorMode=1

[Print]
Copies=1
Orientation=0
EOF
crlf >"$OUT/Settings/EngView.lng" <<'EOF'
[TH_Messages]
Normo=Normosthenic
Giper=Hypersthenic
Asten=Asthenic
Gip=Hypertension
IBS=Ischaemic heart disease
Ste=Angina pectoris
SGl=cardiac glycosides
Diu=diuretics
Norm=Normal
BLN=LBBB
BPN=RBBB
nOp=Not determined

[TH_Common_Proc]
Sbo=FAULT
Met=MARK
nnn=n
sss=s
EOF

# --- database template and engine runtime (both runtime sets)
standin "DTAfb/Q12.FDB" "the database template Q12.FDB"
for f in aliases.conf firebird.conf fbclient.Dll ib_util.Dll icudt30.Dll icuin30.Dll icuuc30.Dll \
         msvcp80.Dll msvcr80.Dll msvcp71.Dll msvcr71.Dll firebird.msg gbak.exe gds32.dll; do
    standin "Firebird/$f" "the database engine runtime file $f"
done
for f in fbintl.conf fbintl.dll; do standin "Firebird/intl/$f" "the database engine file intl\\$f"; done
for f in fbudf.dll ib_udf.dll fbudf.sql ib_udf.sql ib_udf2.sql; do
    standin "Firebird/udf/$f" "the database engine file udf\\$f"
done
for f in Varsel.Dll Tekmo.Dll Orvant.Dll Quelby.Dll; do
    standin "UDF/$f" "the complex's function library $f"
done

# --- the driver installer (our own stand-in program)
mkdir -p "$OUT/FTDIDriverInstall"
cp "$BUILD/FTDIDriverInstall.exe" "$OUT/FTDIDriverInstall/FTDIDriverInstall.exe"
standin "FTDIDriverInstall/ftdibus.inf" "the USB driver description"

# --- backup tree: dated subfolders (names end in DDMMYY) and the never-chosen WithOutAnswer
for rel in rel_311222 rel_010523; do
    mkdir -p "$OUT/backup/$rel"
    crlf >"$OUT/backup/$rel/Install.cmd" <<'EOF'
@echo off
rem Sample medium stand-in for the release script: records that it ran and where, and how its
rem command processor looks for the commands it names.
echo %CD%> "%~dp0Install.ran"
set NoDefaultCurrentDirectoryInExePath>> "%~dp0Install.ran"
exit /b 0
EOF
    standin "backup/$rel/Holter.pak" "the programs of release $rel"
done
mkdir -p "$OUT/backup/WithOutAnswer"
crlf >"$OUT/backup/WithOutAnswer/Install.cmd" <<'EOF'
@echo off
rem Never chosen by the installer.
echo %CD%> "%~dp0Install.ran"
exit /b 0
EOF

# --- updater tree: its content lands in the install folder itself
mkdir -p "$OUT/Updater/UpdaterData"
crlf >"$OUT/Updater/ReleaseInfo" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ROOT><Version>1</Version><Level>initial</Level></ROOT>
EOF
crlf >"$OUT/Updater/Updater.exe.cfg" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <appSettings>
    <add key="UpdateSource" value="D:\Update"/>
    <add key="CheckInterval" value="24"/>
  </appSettings>
</configuration>
EOF
standin "Updater/Updater.exe" "the updater program"
standin "Updater/UpdaterData/Updater.lng" "the updater's texts"
# Read-only as on a CD: Wine shows a file without the write bit as read-only.
chmod a-w "$OUT/Updater/ReleaseInfo" "$OUT/Updater/Updater.exe.cfg"

# --- fonts: free look-alikes under the file names the installer expects
mkdir -p "$OUT/fonts"
font() { # medium-name liberation-file
    if [ ! -f "$FONT_DIR/$2" ]; then
        echo "make-medium: $FONT_DIR/$2 is missing (Debian package fonts-liberation)" >&2
        exit 1
    fi
    cp "$FONT_DIR/$2" "$OUT/fonts/$1"
}
font ARIAL.TTF LiberationSans-Regular.ttf
font ARIALN.TTF LiberationSansNarrow-Regular.ttf
font COUR.TTF LiberationMono-Regular.ttf
font MICROSS.TTF LiberationSans-Bold.ttf
font TAHOMA.TTF LiberationSansNarrow-Bold.ttf
font TIMES.TTF LiberationSerif-Regular.ttf
font verdana.TTF LiberationSans-Italic.ttf

# --- padding for benchmarks: large files in places the run copies
if [ "$SIZE_MIB" -gt 0 ]; then
    used_kib="$(du -sk "$OUT" | cut -f1)"
    pad_mib=$(( SIZE_MIB - (used_kib + 1023) / 1024 ))
    if [ "$pad_mib" -gt 0 ]; then
        template=$(( pad_mib * 2 / 5 ))
        backup1=$(( pad_mib / 5 ))
        backup2=$(( pad_mib / 5 ))
        updater=$(( pad_mib - template - backup1 - backup2 ))
        fill() { # path MiB
            head -c "$(( $2 * 1024 * 1024 ))" /dev/urandom >>"$OUT/$1"
        }
        fill "DTAfb/Q12.FDB" "$template"
        fill "backup/rel_311222/Holter.pak" "$backup1"
        fill "backup/rel_010523/Holter.pak" "$backup2"
        fill "Updater/UpdaterData/Updater.pak" "$updater"
    fi
fi

# --- a database template of a given size
if [ "$DB_MIB" -gt 0 ]; then
    have="$(stat -c %s "$OUT/DTAfb/Q12.FDB")"
    want=$(( DB_MIB * 1024 * 1024 ))
    if [ "$have" -lt "$want" ]; then
        head -c "$(( want - have ))" /dev/urandom >>"$OUT/DTAfb/Q12.FDB"
    fi
fi

echo "make-medium: $OUT ($(du -sh "$OUT" | cut -f1))"
