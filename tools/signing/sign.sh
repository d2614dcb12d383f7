#!/bin/sh
# Signs Windows programs in place with an Authenticode signature (SHA-256), naming the product
# and its web site, so that Windows and software policies can tell who made them.
#
# Usage: SIGN_PFX=certificate.pfx SIGN_PASS=password [SIGN_TIMESTAMP=URL] tools/signing/sign.sh FILE...
#   SIGN_PFX        the code-signing certificate with its private key and chain (PKCS#12)
#   SIGN_PASS       the password of that file (may be empty)
#   SIGN_TIMESTAMP  an RFC 3161 timestamp server; a timestamped signature stays valid after the
#                   certificate expires
# The key is never part of the source tree: keep the .pfx outside it. osslsigncode (a Debian
# package) is installed when missing.
set -eu

PRODUCT_NAME="Торвейн - Vozire"
PRODUCT_URL="http://www.example.org"

if [ $# -eq 0 ]; then
    echo "usage: SIGN_PFX=certificate.pfx SIGN_PASS=password [SIGN_TIMESTAMP=URL] $0 FILE..." >&2
    exit 2
fi
if [ -z "${SIGN_PFX:-}" ]; then
    echo "sign: SIGN_PFX is not set: name the code-signing certificate (a .pfx file with its key); nothing signed" >&2
    exit 1
fi
if [ ! -r "$SIGN_PFX" ]; then
    echo "sign: cannot read the certificate $SIGN_PFX; nothing signed" >&2
    exit 1
fi
for f in "$@"; do
    if [ ! -f "$f" ]; then
        echo "sign: $f is not a file; nothing signed" >&2
        exit 1
    fi
done

if ! command -v osslsigncode >/dev/null 2>&1; then
    echo "sign: installing osslsigncode"
    SUDO=""
    [ "$(id -u)" = "0" ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends osslsigncode ||
        { echo "sign: cannot install osslsigncode" >&2; exit 1; }
fi

# The password goes through a file only this user can read, never through the command line,
# where every user of the machine could see it.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM HUP
( umask 077; printf '%s' "${SIGN_PASS:-}" >"$WORK/pass" )

for f in "$@"; do
    # Signed into a copy beside it, which then replaces the file: a failure leaves it as it was.
    out="$f.signing"
    rm -f "$out"
    if ! osslsigncode sign -pkcs12 "$SIGN_PFX" -readpass "$WORK/pass" -h sha256 \
            -n "$PRODUCT_NAME" -i "$PRODUCT_URL" ${SIGN_TIMESTAMP:+-ts "$SIGN_TIMESTAMP"} \
            -in "$f" -out "$out" >"$WORK/log" 2>&1; then
        cat "$WORK/log" >&2
        rm -f "$out"
        echo "sign: $f could not be signed" >&2
        exit 1
    fi
    chmod --reference="$f" "$out" 2>/dev/null || true
    mv -f "$out" "$f"
    echo "sign: signed $f"
done
