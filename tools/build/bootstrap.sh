#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are missing.
# Runs as root, or through sudo when started by another user.
set -eu

# python3-fusepy and fuse3: the FUSE medium of the end-to-end scenarios (tools/media/fusemedium.py).
PKGS="g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb imagemagick cmake ninja-build g++ \
googletest fonts-liberation fonts-wine locales python3 x11-utils xauth \
python3-fusepy fuse3"
# Signing a release (tools/signing/sign.sh) and its test's throwaway certificates.
PKGS="$PKGS osslsigncode openssl"
# The Windows Installer package of a medium (tools/media/make-msi.sh: wixl, and msibuild of msitools).
PKGS="$PKGS wixl msitools"
# The equal-work NSIS peer of the benchmarks (tools/bench/peer/peer.nsi, built by tools/bench/bench-install.sh).
PKGS="$PKGS nsis"

SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "bootstrap: installing$missing"
    if ! dpkg --print-foreign-architectures | grep -q i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# The end-to-end tests run as a Russian Windows does: Wine takes its code pages from the locale.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
    echo "bootstrap: generating ru_RU.UTF-8"
    if [ -f /etc/locale.gen ]; then
        $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi
