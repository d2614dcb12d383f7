#!/bin/sh
# The power-cut filesystem of the crash tests (tools/media/powercutfs.py) keeps its model. After a cut:
# a flushed file is there whole; an unflushed one is gone (or empty, where its folder was flushed);
# a rename of a flushed file that was not made durable is undone (the old content is back), the
# same rename followed by a flush of its folder or of the renamed file stays; an unflushed unlink
# is undone; an unflushed rewrite in place is undone; a file flushed in new folders keeps them.
# After a cut that follows a journal commit, unflushed files (new, renamed over another, or
# truncated and rewritten in place) are empty under their names. Under Wine: FlushFileBuffers on a
# file reaches the filesystem as fsync, and on a folder handle opened with write access and backup
# semantics as a folder fsync (with read access only it is refused); the flushed and renamed record
# survives a cut, the unflushed one does not (tools/drivers/syncprobe). Needs root and FUSE; skips without.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init powercut_fs
[ -e /dev/fuse ] || e2e_skip "no /dev/fuse"
/usr/bin/python3 -c "import fusepy" 2>/dev/null || e2e_skip "python3-fusepy is not installed"

PC="$SOURCE_DIR/tools/media/powercutfs.py"
M="$E2E_WORK/pc"
CTL="$E2E_WORK/pc.sock"
PCLOG="$E2E_WORK/pc.log"
pc() { /usr/bin/python3 "$PC" --command "$CTL" "$@" >>"$E2E_WORK/pc-commands.txt" || e2e_fail "powercutfs command $* failed"; }
pc_unmount() { /usr/bin/python3 "$PC" --unmount "$M" --pid-file "$E2E_WORK/pc.pid" >/dev/null 2>&1 || true; }
trap 'pc_unmount; e2e_cleanup' EXIT
/usr/bin/python3 "$PC" "$M" --control "$CTL" --daemon --pid-file "$E2E_WORK/pc.pid" --log "$PCLOG" --trace \
    >/dev/null || e2e_skip "the FUSE mount did not come up: $(cat "$PCLOG" 2>/dev/null)"

# Writes a file with Python: "flush" fsyncs it before closing.
put() { # path text flush
    /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
os.write(fd, sys.argv[2].encode())
if sys.argv[3] == "flush":
    os.fsync(fd)
os.close(fd)
PY
}
fsync_path() { /usr/bin/python3 -c "import os,sys; fd=os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd); os.close(fd)" "$1"; }
content() { cat "$1" 2>/dev/null || echo "<missing>"; }
expect() { # path text what
    [ "$(content "$1")" = "$2" ] || e2e_fail "$3: $(basename "$1") holds \"$(content "$1")\", expected \"$2\""
}

# 1. Files and renames on Linux, one case per line: what is done, then the cut, then what is left.
mkdir "$M/d"
fsync_path "$M"
put "$M/d/kept" "old" flush
put "$M/d/lost" "never flushed" no
fsync_path "$M/d"
put "$M/d/kept.tmp" "new" flush
mv "$M/d/kept.tmp" "$M/d/kept"
put "$M/d/gone" "never flushed, its name neither" no
expect "$M/d/kept" "new" "before the cut"
pc cut
expect "$M/d/kept" "old" "an unflushed rename"
expect "$M/d/kept.tmp" "new" "the flushed temporary of an unflushed rename"
[ -f "$M/d/lost" ] && [ ! -s "$M/d/lost" ] || e2e_fail "an unflushed file whose name was made durable is not empty"
[ ! -e "$M/d/gone" ] || e2e_fail "an unflushed file survived the cut"

mv "$M/d/kept.tmp" "$M/d/kept"
fsync_path "$M/d"
rm "$M/d/kept"
pc cut
expect "$M/d/kept" "new" "a rename followed by a folder flush"
[ ! -e "$M/d/kept.tmp" ] || e2e_fail "the old name of a durable rename came back"

put "$M/d/kept.tmp" "newer" flush
mv "$M/d/kept.tmp" "$M/d/kept"
fsync_path "$M/d/kept"
pc cut
expect "$M/d/kept" "newer" "a rename followed by a flush of the renamed file"

put "$M/d/kept" "overwritten in place" no
pc cut
expect "$M/d/kept" "newer" "an unflushed rewrite in place"

# After a journal commit: the names of unflushed changes are durable, their data is not.
put "$M/d/kept.tmp" "unflushed" no
mv "$M/d/kept.tmp" "$M/d/kept"
put "$M/d/fresh" "unflushed" no
pc cut journal
[ -f "$M/d/kept" ] && [ ! -s "$M/d/kept" ] || e2e_fail "an unflushed file renamed over another is not empty after a journal cut"
[ -f "$M/d/fresh" ] && [ ! -s "$M/d/fresh" ] || e2e_fail "an unflushed new file is not empty after a journal cut"
put "$M/d/fresh" "flushed" flush
put "$M/d/fresh" "rewritten in place" no
pc cut journal
[ -f "$M/d/fresh" ] && [ ! -s "$M/d/fresh" ] || e2e_fail "a file truncated and rewritten in place is not empty after a journal cut"

mkdir -p "$M/new/deeper"
put "$M/new/deeper/f" "deep" flush
pc cut
expect "$M/new/deeper/f" "deep" "a flushed file in new folders"

# 2. Under Wine, on a drive of the filesystem.
mkdir "$M/probe"
pc sync
: >"$PCLOG"
ln -sfn "$M" "$E2E_PREFIX/dosdevices/p:"
e2e_wine "$BUILD_DIR/syncprobe.exe" 'P:\probe' >"$E2E_WORK/probe.txt" 2>&1 || e2e_fail "syncprobe failed: $(cat "$E2E_WORK/probe.txt")"
WINEPREFIX="$E2E_PREFIX" wineserver -w
tr -d '\r' <"$E2E_WORK/probe.txt" >"$E2E_WORK/probe-lines.txt"
sed 's/^/  probe: /' "$E2E_WORK/probe-lines.txt"
sed 's/^/  fs: /' "$PCLOG"
grep -qx "file-flush ok" "$E2E_WORK/probe-lines.txt" || e2e_fail "FlushFileBuffers on a file failed"
grep -qx "powercutfs: fsync /probe/flushed.new (16 bytes)" "$PCLOG" || e2e_fail "FlushFileBuffers did not reach fsync"
grep -qx "folder-flush-rw ok" "$E2E_WORK/probe-lines.txt" || e2e_fail "a folder handle with write access cannot be flushed"
grep -qx "powercutfs: fsyncdir /probe" "$PCLOG" || e2e_fail "the folder's flush did not reach the filesystem"
grep -qx "folder-flush-r error 5" "$E2E_WORK/probe-lines.txt" || e2e_fail "a read-only folder handle was flushed"
pc cut
expect "$M/probe/flushed.dat" "$(printf 'flushed record\r\n')" "the record flushed, renamed and its folder flushed under Wine"
[ ! -e "$M/probe/unflushed.dat" ] || e2e_fail "the unflushed record of the Wine program survived the cut"
e2e_pass
