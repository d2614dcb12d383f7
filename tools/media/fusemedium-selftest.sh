#!/bin/sh
# Checks tools/media/fusemedium.py on this machine: the mirror reads the same bytes and refuses writes,
# --rate holds reads back, --fail-file fails exactly the reads that reach byte N, and --unmount
# clears a live mount and one whose process was killed. Needs root, /dev/fuse and the packages of
# tools/build/bootstrap.sh; prints PASS or the first failure. Run by tools/test.sh (CTest's
# fusemedium_selftest): where root or FUSE is missing it prints SKIPPED with the reason, writes the
# reason to $SKIP_DIR/fusemedium_selftest when SKIP_DIR is set, and ends with exit code 77.
#   tools/media/fusemedium-selftest.sh [WORK_DIR]     (default: a new temporary folder, removed after)
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
FUSE="$ROOT/tools/media/fusemedium.py"
skip() {
    echo "fusemedium-selftest: SKIPPED: $*"
    if [ -n "${SKIP_DIR:-}" ]; then mkdir -p "$SKIP_DIR" && echo "$*" >"$SKIP_DIR/fusemedium_selftest"; fi
    exit 77
}
[ -z "${SKIP_DIR:-}" ] || rm -f "$SKIP_DIR/fusemedium_selftest"
[ "$(id -u)" = 0 ] || skip "not root"
[ -e /dev/fuse ] || skip "no /dev/fuse"
/usr/bin/python3 -c 'import fusepy' 2>/dev/null || skip "no python3-fusepy (tools/build/bootstrap.sh installs it)"
command -v fusermount >/dev/null 2>&1 || command -v fusermount3 >/dev/null 2>&1 || skip "no fusermount (fuse3)"
KEEP=0
[ $# -ge 1 ] && KEEP=1
WORK="${1:-$(mktemp -d)}"
SRC="$WORK/src"
MNT="$WORK/mnt"
PID="$WORK/fuse.pid"
LOG="$WORK/fuse.log"

fail() { echo "fusemedium-selftest: FAIL: $*" >&2; [ -f "$LOG" ] && sed 's/^/  log: /' "$LOG" >&2; exit 1; }
cleanup() {
    "$FUSE" --unmount "$MNT" --pid-file "$PID" >/dev/null 2>&1 || true
    [ "$KEEP" = 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$SRC/sub dir"
head -c 3000000 /dev/urandom >"$SRC/big.bin"
head -c 300000 /dev/urandom >"$SRC/sub dir/bad.bin"
printf 'small\r\n' >"$SRC/sub dir/small.txt"

ms() { echo $(($(date +%s%N) / 1000000)); }
mount_it() { # options...
    rm -f "$LOG"
    "$FUSE" "$SRC" "$MNT" "$@" --daemon --pid-file "$PID" --log "$LOG" >/dev/null || fail "cannot mount with $*"
}
unmount_it() {
    "$FUSE" --unmount "$MNT" --pid-file "$PID" || fail "unmount failed"
    ! mountpoint -q "$MNT" || fail "still mounted after --unmount"
}

# 1. A plain mirror: same bytes, same names, read-only. (A machine that refuses the mount itself,
# a container without the right to mount, cannot run the rest.)
if ! "$FUSE" "$SRC" "$MNT" --daemon --pid-file "$PID" --log "$LOG" >"$WORK/mount.err" 2>&1; then
    skip "the FUSE mount is refused: $(cat "$WORK/mount.err" "$LOG" 2>/dev/null | grep -v 'see .*fuse.log' | tr '\n' ' ')"
fi
cmp "$SRC/big.bin" "$MNT/big.bin" || fail "big.bin differs through the mirror"
cmp "$SRC/sub dir/small.txt" "$MNT/sub dir/small.txt" || fail "a file in a folder with a blank differs"
[ "$(ls "$MNT/sub dir" | tr '\n' ' ')" = "bad.bin small.txt " ] || fail "the folder listing differs"
if (echo x >"$MNT/new.txt") 2>/dev/null; then fail "a write succeeded"; fi
if (echo x >>"$MNT/big.bin") 2>/dev/null; then fail "an append succeeded"; fi
unmount_it

# 2. The rate: 3,000,000 bytes at 10M take at least 0.3 s (and not wildly more).
mount_it --rate 10M
t0="$(ms)"
cat "$MNT/big.bin" >/dev/null
took=$(($(ms) - t0))
[ "$took" -ge 280 ] || fail "3 MB at 10 MB/s read in $took ms"
[ "$took" -le 3000 ] || fail "3 MB at 10 MB/s took $took ms"
unmount_it

# 3. The damaged file: reads below N succeed, a read that reaches N fails with EIO, others unharmed.
mount_it --fail-file "sub dir/bad.bin" --fail-after 100000
dd if="$MNT/sub dir/bad.bin" of="$WORK/head.bin" bs=50000 count=2 2>/dev/null || fail "the bytes below N cannot be read"
head -c 100000 "$SRC/sub dir/bad.bin" | cmp - "$WORK/head.bin" || fail "the bytes below N differ"
if dd if="$MNT/sub dir/bad.bin" of=/dev/null bs=1 skip=100000 count=1 2>"$WORK/dd.err"; then
    fail "byte N was read"
fi
grep -q "Input/output error" "$WORK/dd.err" || fail "the failure is not EIO: $(cat "$WORK/dd.err")"
if dd if="$MNT/sub dir/bad.bin" of=/dev/null bs=4096 skip=24 count=1 2>/dev/null; then
    fail "a read from below N across N succeeded"
fi
cmp "$SRC/big.bin" "$MNT/big.bin" || fail "another file suffered from the damaged one"
unmount_it

# 4. A mount whose process was killed is cleared by --unmount and by the next mount.
mount_it
kill -9 "$(cat "$PID")"
sleep 0.3
mount_it
cmp "$SRC/big.bin" "$MNT/big.bin" || fail "the mount over a dead one does not read"
kill -9 "$(cat "$PID")"
sleep 0.3
unmount_it

echo "fusemedium-selftest: PASS"
