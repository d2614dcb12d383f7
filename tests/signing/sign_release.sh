#!/bin/sh
# tools/signing/sign.sh on a copy of the built Install.exe, with a throwaway certificate authority and a
# code-signing certificate it issued: the signature verifies against that authority and names the
# product, one changed byte or another authority makes verification fail, no certificate means no
# signature, and the signed program still starts (a /VERYSILENT run with a bad option ends with
# exit code 1 and says why in its log).
# Usage: sign_release.sh INSTALL_EXE WORK_DIR WINE_RUN (exit code 77: cannot run here)
set -eu
EXE="$1"
WORK="$2"
WINE_RUN="$3"
SOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)"

fail() { echo "sign_release: FAIL: $*" >&2; exit 1; }
for tool in openssl osslsigncode; do
    command -v "$tool" >/dev/null 2>&1 || { echo "sign_release: SKIPPED: $tool is missing (tools/build/bootstrap.sh)"; exit 77; }
done
[ -f "$EXE" ] || fail "$EXE is missing"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

# A certificate authority and a code-signing certificate it issued, for this test only.
make_ca() { # name
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null ||
        fail "openssl cannot make the authority $1"
}
make_ca "Test Root CA"
make_ca "Other Root CA"
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Test Code Signing/O=Test" 2>/dev/null ||
    fail "openssl cannot make the signing request"
cat >signer.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
EXT
openssl x509 -req -in signer.csr -CA "Test Root CA.pem" -CAkey "Test Root CA.key" -CAcreateserial -days 1 \
    -extfile signer.ext -out signer.pem 2>/dev/null || fail "openssl cannot issue the signing certificate"
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile "Test Root CA.pem" -out signer.pfx \
    -passout pass:'throwaway pass' || fail "openssl cannot make the .pfx"

# Without a certificate nothing is signed, and the script says why.
cp "$EXE" unsigned.exe
status=0
env -u SIGN_PFX sh "$SOURCE_DIR/tools/signing/sign.sh" unsigned.exe >nosign.txt 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "sign.sh without SIGN_PFX succeeded"
grep -q "SIGN_PFX" nosign.txt || fail "sign.sh without SIGN_PFX does not say so: $(cat nosign.txt)"
cmp -s "$EXE" unsigned.exe || fail "sign.sh without SIGN_PFX changed the file"
# A wrong password signs nothing either.
cp "$EXE" wrongpass.exe
status=0
SIGN_PFX=signer.pfx SIGN_PASS=wrong sh "$SOURCE_DIR/tools/signing/sign.sh" wrongpass.exe >wrongpass.txt 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "sign.sh with a wrong password succeeded"
cmp -s "$EXE" wrongpass.exe || fail "sign.sh with a wrong password changed the file"

# Signed in place.
mkdir -p signed
cp "$EXE" signed/Install.exe
SIGN_PFX=signer.pfx SIGN_PASS='throwaway pass' sh "$SOURCE_DIR/tools/signing/sign.sh" signed/Install.exe ||
    fail "sign.sh failed"
cmp -s "$EXE" signed/Install.exe && fail "sign.sh left the file as it was"
osslsigncode verify -CAfile "Test Root CA.pem" -in signed/Install.exe >verify.txt 2>&1 ||
    fail "the signature does not verify against its authority: $(cat verify.txt)"
grep -q "Signature verification: ok" verify.txt || fail "no successful verification in: $(cat verify.txt)"
grep -qi "sha256" verify.txt || fail "the signature's digest is not SHA-256: $(cat verify.txt)"
grep -q "http://www.example.org" verify.txt || fail "the signature does not name the product's web site"
grep -q "Торвейн - Vozire" verify.txt || fail "the signature does not name the product"

# Another authority does not vouch for it.
if osslsigncode verify -CAfile "Other Root CA.pem" -in signed/Install.exe >other.txt 2>&1; then
    fail "the signature verifies against an authority that did not issue it"
fi

# One changed byte in the program's code breaks the signature.
cp signed/Install.exe changed.exe
python3 - changed.exe <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
data[0x1000] ^= 0x01
open(path, 'wb').write(data)
PY
if osslsigncode verify -CAfile "Test Root CA.pem" -in changed.exe >changed.txt 2>&1; then
    fail "a changed byte still verifies"
fi

# The signed program starts: a silent run with a bad option ends with 1 and its log says why.
LOG_WIN="$(echo "Z:$WORK/bad.log" | sed 's|/|\\|g')"
EXE_WIN="$(echo "Z:$WORK/signed/Install.exe" | sed 's|/|\\|g')"
status=0
timeout -k 5 120 "$WINE_RUN" "$EXE_WIN" /VERYSILENT /NOSUCHOPTION "/LOG=$LOG_WIN" >run.txt 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the signed program ended with exit code $status, not 1: $(cat run.txt)"
[ -f bad.log ] || fail "the signed program wrote no log"
grep -q "неверная командная строка" bad.log || fail "the log does not give the bad command line: $(cat bad.log)"
echo "sign_release: PASS"
