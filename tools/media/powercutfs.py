#!/usr/bin/python3
"""A FUSE filesystem in memory that can lose power: what was not flushed is gone after a cut.

    tools/media/powercutfs.py MOUNTPOINT --control SOCKET [--daemon] [--pid-file FILE] [--log FILE] [--trace]
    tools/media/powercutfs.py --command SOCKET COMMAND
    tools/media/powercutfs.py --unmount MOUNTPOINT [--pid-file FILE]

The filesystem starts empty and keeps everything in memory. Every change a program makes shows at
once (as in any operating system's cache), but only a flush makes it durable, and a "cut" drops
every change that was not made durable and presents the last durable state.

The durability model (a journaling filesystem that journals its metadata but not the data, as
ext4 with data=ordered, without its rename and truncate heuristics):

  1. A file's content, size, mode and times are durable as of the last fsync (or fdatasync) of that
     file, through any of its handles. A file that was never flushed has no durable content: if its
     name survives a cut, it is an empty file (the zero-length file of delayed allocation).
  2. A name (creation, rename, unlink, mkdir, rmdir) is durable once either
       - the directory that holds it is flushed (fsync of a directory handle), or
       - the object it names is flushed: an fsync of a file also commits the file's own current
         name, as a journal commit would; a rename commits as one unit, so the old name of a
         renamed object goes when its new name becomes durable. A name's folders that are not yet
         durable become durable with it (their names, not their other entries).
     Until then a cut restores the directory's last durable entries: a created file vanishes, an
     unlinked one comes back, a rename is undone (the target again names its former file, with
     that file's durable content).
  3. A close is not a flush (FUSE's flush on close does nothing durable), and neither is a kill of
     the writing process.
  The two cuts below bracket what such a filesystem may leave: name changes not yet committed by
  the journal are lost ("cut"), or all of them were committed while the data was not ("cut
  journal"). Both are stricter than ext4 in one way each, deliberately: ext4 commits other files'
  metadata with any fsync, and flushes the data of a file renamed over another (auto_da_alloc),
  which a program must not count on. A program whose records survive both survives the real one.

Commands (--command SOCKET, one per call; the answer is printed):
  cut          power cut before the journal committed: drop everything not durable (rules 1 and 2);
               open handles become stale (EIO)
  cut journal  power cut just after a journal commit: every name change and truncation so far is
               made durable first (the journal commits them every few seconds, and with any fsync),
               but no data that was not flushed: a file created or rewritten and not flushed comes
               back empty or cut short under its name, a rename of an unflushed file leaves the
               name on empty data. This is the worst case for a program's records, and a legal
               outcome of the same filesystem.
  sync         make everything durable (as `sync` followed by a clean shutdown)
  checkpoint   sync, and remember this state
  restore      the remembered state, as the current and the durable one
  clear        empty filesystem, nothing remembered
  stats        counts of operations: fsync, fsyncdir, renames, cuts, ...
  trace on|off log every change and flush to --log
  deny PATH    the folder PATH (as seen from the mount's root, "/Holter/backup") cannot be opened or
               listed, and no name directly in it can be opened, created, removed or renamed (EACCES),
               as a folder whose owner denies everybody, administrators too, the listing; its own
               attributes and what lies further below stay reachable (as with the right to traverse
               that Windows gives administrators)
  deny off     nothing denied
  stall GLOB   an fsync of a file whose path matches GLOB (fnmatch, from the mount's root, e.g.
               "/Holter/Settings/lastnum.dta.~HolterSetup-*") waits until "release" (at most 120 s):
               the program that flushes stops there, so that it can be killed at that very point
  stalled      the paths whose fsync waits now, one per line after "ok:"
  release      lets every waiting fsync go on, and stalls nothing more

What Wine 8 sends here (seen with --trace): FlushFileBuffers on a file is an fsync of it; on a
folder opened with FILE_FLAG_BACKUP_SEMANTICS and write access it is an fsync of the directory
(with read access only, Wine refuses it, as Windows does); MoveFileExW is a plain rename, also with
MOVEFILE_WRITE_THROUGH; ReplaceFileW is two renames (the old file to the backup name, or a name
of its own, then the new file in its place).

Mount options: the kernel's attribute and name caches are off (timeouts of 0), so that a cut shows
at once; writes come in pieces of up to 128 KiB; as root the mount is made with allow_other.
--unmount works as tools/media/fusemedium.py's. Needs Debian's python3-fusepy and fuse3
(tools/build/bootstrap.sh installs them); nothing is installed here. The end-to-end scenario
tests/e2e/powercut_fs.sh checks the model, tools/checks/crash-sweep.sh uses it, and tests/e2e/security_paths.sh
its "deny" and "stall".
"""
import argparse
import errno
import fnmatch
import importlib.util
import os
import socket
import stat
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"


def fusemedium():
    """The sibling tool, for its mount helpers (is_mounted, unmount, alive)."""
    spec = importlib.util.spec_from_file_location("fusemedium", os.path.join(HERE, "fusemedium.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def now_ns():
    return time.time_ns()


class Node:
    """One file or directory: its content (files) or entries (directories) and its attributes."""
    __slots__ = ("kind", "data", "entries", "mode", "uid", "gid", "atime", "mtime", "ctime", "xattrs",
                 "parent", "name", "floor")

    def __init__(self, kind, mode, uid=0, gid=0):
        self.kind = kind  # "f" or "d"
        self.data = bytearray() if kind == "f" else None
        self.entries = {} if kind == "d" else None
        self.mode = mode
        self.uid, self.gid = uid, gid
        t = now_ns()
        self.atime = self.mtime = self.ctime = t
        self.xattrs = {}
        self.parent = None  # (current state only) the directory's inode number and the name in it
        self.name = None
        self.floor = None  # (current state only) the shortest length a truncation left since the last fsync

    def snapshot(self, with_content=True, empty=False):
        """A copy for the durable state (content as bytes), or a working copy of a durable one."""
        copy = Node.__new__(Node)
        copy.kind = self.kind
        if self.kind == "f":
            copy.data = b"" if empty else (bytes(self.data) if with_content else None)
        else:
            copy.data = None
        copy.entries = {} if self.kind == "d" else None
        if self.kind == "d" and not empty:
            copy.entries = dict(self.entries)
        copy.mode, copy.uid, copy.gid = self.mode, self.uid, self.gid
        copy.atime, copy.mtime, copy.ctime = self.atime, self.mtime, self.ctime
        copy.xattrs = dict(self.xattrs)
        copy.parent, copy.name, copy.floor = None, None, None
        return copy

    def truncated(self, length):
        self.floor = length if self.floor is None else min(self.floor, length)


ROOT = 1


class State:
    """The current state (what programs see) and the durable one (what a cut leaves)."""

    def __init__(self):
        self.lock = threading.RLock()
        self.clear()
        self.saved = None
        self.counts = {}
        self.trace = False
        self.log = sys.stderr
        self.denied = None  # a folder's path nothing may open or list (the "deny" command)
        self.stall = None  # the glob of files whose fsync waits (the "stall" command)
        self.stalled = []
        self.released = threading.Event()

    def clear(self):
        root = Node("d", stat.S_IFDIR | 0o777)
        self.cur = {ROOT: root}
        self.dur = {ROOT: root.snapshot()}
        self.dur_loc = {}  # inode -> (parent inode, name) in the durable state
        self.next_ino = ROOT + 1
        self.handles = {}  # fh -> inode
        self.next_fh = 1
        self.generation = 0

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def note(self, text):
        if self.trace:
            print("powercutfs: " + text, file=self.log, flush=True)

    # --- the current state

    def lookup(self, path):
        ino = ROOT
        for part in [p for p in path.split("/") if p]:
            node = self.cur[ino]
            if node.kind != "d":
                raise OSError(errno.ENOTDIR, path)
            if part not in node.entries:
                raise OSError(errno.ENOENT, path)
            ino = node.entries[part]
        return ino

    def split(self, path):
        parent_path, _, name = path.rstrip("/").rpartition("/")
        parent = self.lookup(parent_path or "/")
        if self.cur[parent].kind != "d":
            raise OSError(errno.ENOTDIR, path)
        return parent, name

    def add(self, parent, name, node):
        ino = self.next_ino
        self.next_ino += 1
        self.cur[ino] = node
        node.parent, node.name = parent, name
        self.cur[parent].entries[name] = ino
        self.touch(parent)
        return ino

    def touch(self, ino):
        node = self.cur[ino]
        node.mtime = node.ctime = now_ns()

    def path_of(self, ino):
        parts = []
        while ino != ROOT:
            node = self.cur[ino]
            parts.append(node.name)
            ino = node.parent
        return "/" + "/".join(reversed(parts))

    # --- durability

    def commit_name(self, ino):
        """Makes the object's current name durable (and its folders' names, where they are not)."""
        if ino == ROOT:
            return
        node = self.cur[ino]
        parent, name = node.parent, node.name
        if parent not in self.dur:
            self.dur[parent] = self.cur[parent].snapshot(empty=True)
        self.commit_name(parent)
        old = self.dur_loc.get(ino)
        if old is not None and old != (parent, name):
            entries = self.dur[old[0]].entries if old[0] in self.dur else {}
            if entries.get(old[1]) == ino:
                del entries[old[1]]
        self.dur[parent].entries[name] = ino
        self.dur_loc[ino] = (parent, name)
        if ino not in self.dur:
            self.dur[ino] = node.snapshot(empty=True)

    def fsync_file(self, ino):
        node = self.cur[ino]
        node.floor = None
        durable = node.snapshot()
        if node.kind == "d":
            durable.entries = dict(self.dur[ino].entries) if ino in self.dur else {}
        self.dur[ino] = durable
        self.commit_name(ino)

    def fsync_dir(self, ino):
        node = self.cur[ino]
        if ino not in self.dur:
            self.dur[ino] = node.snapshot(empty=True)
        self.commit_name(ino)
        for name, child in list(node.entries.items()):
            self.commit_name(child)
        for name, child in list(self.dur[ino].entries.items()):
            if node.entries.get(name) == child:
                continue
            if child in self.cur and self.cur[child].parent is not None and child in self.live():
                self.commit_name(child)  # renamed elsewhere: the rename commits as a whole
            if self.dur[ino].entries.get(name) == child:
                del self.dur[ino].entries[name]
                if self.dur_loc.get(child) == (ino, name):
                    del self.dur_loc[child]
        durable = node.snapshot(empty=True)
        durable.entries = self.dur[ino].entries
        self.dur[ino] = durable

    def commit_journal(self):
        """What a journal commit makes durable: every name and truncation, but no unflushed data."""
        live = self.live()
        for ino in live:
            node = self.cur[ino]
            if node.kind == "f" and node.floor is not None and ino in self.dur:
                self.dur[ino].data = self.dur[ino].data[:node.floor]
                node.floor = None
        for ino in live:
            if self.cur[ino].kind == "d":
                self.fsync_dir(ino)

    def live(self):
        """The inode numbers reachable in the current state."""
        seen, todo = set(), [ROOT]
        while todo:
            ino = todo.pop()
            seen.add(ino)
            node = self.cur[ino]
            if node.kind == "d":
                todo.extend(node.entries.values())
        return seen

    def cut(self):
        """Drops every change that is not durable."""
        cur, loc, todo = {}, {}, [(ROOT, None, None)]
        while todo:
            ino, parent, name = todo.pop()
            if ino not in self.dur:
                continue
            node = self.dur[ino].snapshot()
            if node.kind == "f":
                node.data = bytearray(self.dur[ino].data)
            node.parent, node.name = parent, name
            cur[ino] = node
            if parent is not None:
                loc[ino] = (parent, name)
            if node.kind == "d":
                for child_name, child in list(node.entries.items()):
                    if child in self.dur and child not in cur:
                        todo.append((child, ino, child_name))
                    else:
                        del node.entries[child_name]
        # The durable state keeps only what the new current state reaches.
        self.dur = {ino: self.dur[ino] for ino in cur}
        for ino, node in self.dur.items():
            if node.kind == "d":
                node.entries = dict(cur[ino].entries)
        self.cur = cur
        self.dur_loc = loc
        self.handles = {}
        self.generation += 1
        self.count("cut")

    def sync_all(self):
        self.dur, self.dur_loc = {}, {}
        for ino, node in self.cur.items():
            self.dur[ino] = node.snapshot()
            if node.parent is not None:
                self.dur_loc[ino] = (node.parent, node.name)
        # Objects no longer reachable (unlinked while open) are not durable.
        live = self.live()
        self.dur = {ino: n for ino, n in self.dur.items() if ino in live}
        self.dur_loc = {ino: l for ino, l in self.dur_loc.items() if ino in live}

    def save(self):
        self.sync_all()
        self.saved = ({ino: n.snapshot() for ino, n in self.dur.items()}, dict(self.dur_loc), self.next_ino)

    def restore(self):
        if self.saved is None:
            raise OSError(errno.ENOENT, "nothing remembered")
        dur, loc, next_ino = self.saved
        self.dur = {ino: n.snapshot() for ino, n in dur.items()}
        self.dur_loc = dict(loc)
        self.next_ino = max(self.next_ino, next_ino)
        self.cut()

    def durable_bytes(self):
        return sum(len(n.data) for n in self.dur.values() if n.kind == "f")


def make_operations(fusepy, state):
    FuseOSError = fusepy.FuseOSError

    def op(method):
        def wrapper(self, *args):
            with state.lock:
                try:
                    return method(self, *args)
                except OSError as e:
                    raise FuseOSError(e.errno or errno.EIO)
        wrapper.__name__ = method.__name__
        return wrapper

    def handle(fh):
        ino = state.handles.get(fh)
        if ino is None or ino not in state.cur:
            raise OSError(errno.EIO, "stale handle (the power was cut)")
        return ino

    def deny_listing(path):
        if state.denied is not None and path.rstrip("/") == state.denied:
            state.note("denied the listing of %s" % path)
            raise OSError(errno.EACCES, path)

    def deny_entry(path):
        if state.denied is not None and path.rstrip("/").rpartition("/")[0] == state.denied:
            state.note("denied %s" % path)
            raise OSError(errno.EACCES, path)

    def stall(path):
        """An fsync of a file the "stall" command names waits here, outside the lock."""
        with state.lock:
            glob = state.stall
        if glob is None or not fnmatch.fnmatch(path, glob):
            return
        with state.lock:
            state.stalled.append(path)
        state.note("stalled fsync %s" % path)
        state.released.wait(120)
        with state.lock:
            state.stalled.remove(path)

    class PowerCut(fusepy.Operations):
        use_ns = True

        def __init__(self):
            self.on_ready = None

        def init(self, path):
            if self.on_ready:
                self.on_ready()

        @op
        def getattr(self, path, fh=None):
            ino = state.lookup(path)
            node = state.cur[ino]
            size = len(node.data) if node.kind == "f" else 4096
            return {"st_mode": node.mode, "st_nlink": 2 if node.kind == "d" else 1, "st_size": size,
                    "st_uid": node.uid, "st_gid": node.gid, "st_ino": ino, "st_blocks": (size + 511) // 512,
                    "st_atime": node.atime, "st_mtime": node.mtime, "st_ctime": node.ctime}

        @op
        def access(self, path, amode):
            state.lookup(path)
            return 0

        @op
        def readdir(self, path, fh):
            deny_listing(path)
            node = state.cur[state.lookup(path)]
            if node.kind != "d":
                raise OSError(errno.ENOTDIR, path)
            return [".", ".."] + list(node.entries)

        def opendir(self, path):
            with state.lock:
                try:
                    deny_listing(path)
                    ino = state.lookup(path)
                except OSError as e:
                    raise FuseOSError(e.errno)
                fh = state.next_fh
                state.next_fh += 1
                state.handles[fh] = ino
                return fh

        @op
        def releasedir(self, path, fh):
            state.handles.pop(fh, None)
            return 0

        @op
        def fsyncdir(self, path, datasync, fh):
            ino = handle(fh) if fh in state.handles else state.lookup(path)
            state.count("fsyncdir")
            state.note("fsyncdir %s" % state.path_of(ino))
            state.fsync_dir(ino)
            return 0

        @op
        def mkdir(self, path, mode):
            deny_entry(path)
            parent, name = state.split(path)
            if name in state.cur[parent].entries:
                raise OSError(errno.EEXIST, path)
            state.add(parent, name, Node("d", stat.S_IFDIR | (mode & 0o7777)))
            state.count("mkdir")
            state.note("mkdir %s" % path)
            return 0

        @op
        def rmdir(self, path):
            deny_entry(path)
            parent, name = state.split(path)
            ino = state.lookup(path)
            node = state.cur[ino]
            if node.kind != "d":
                raise OSError(errno.ENOTDIR, path)
            if node.entries:
                raise OSError(errno.ENOTEMPTY, path)
            del state.cur[parent].entries[name]
            node.parent = None
            state.touch(parent)
            state.count("rmdir")
            state.note("rmdir %s" % path)
            return 0

        @op
        def create(self, path, mode, fi=None):
            deny_entry(path)
            parent, name = state.split(path)
            entries = state.cur[parent].entries
            if name in entries:
                ino = entries[name]
                state.cur[ino].data = bytearray()
                state.cur[ino].truncated(0)
            else:
                ino = state.add(parent, name, Node("f", stat.S_IFREG | (mode & 0o7777)))
                state.count("create")
                state.note("create %s" % path)
            fh = state.next_fh
            state.next_fh += 1
            state.handles[fh] = ino
            return fh

        @op
        def open(self, path, flags):
            deny_entry(path)
            ino = state.lookup(path)
            node = state.cur[ino]
            if flags & os.O_TRUNC and node.kind == "f":
                node.data = bytearray()
                node.truncated(0)
                state.touch(ino)
            fh = state.next_fh
            state.next_fh += 1
            state.handles[fh] = ino
            return fh

        @op
        def read(self, path, size, offset, fh):
            node = state.cur[handle(fh)]
            return bytes(node.data[offset:offset + size])

        @op
        def write(self, path, data, offset, fh):
            ino = handle(fh)
            node = state.cur[ino]
            if offset > len(node.data):
                node.data.extend(b"\0" * (offset - len(node.data)))
            node.data[offset:offset + len(data)] = data
            node.mtime = node.ctime = now_ns()
            state.count("write")
            return len(data)

        @op
        def truncate(self, path, length, fh=None):
            ino = handle(fh) if fh is not None and fh in state.handles else state.lookup(path)
            node = state.cur[ino]
            if length < len(node.data):
                del node.data[length:]
                node.truncated(length)
            else:
                node.data.extend(b"\0" * (length - len(node.data)))
            state.touch(ino)
            return 0

        @op
        def flush(self, path, fh):
            return 0  # a close: nothing becomes durable

        @op
        def release(self, path, fh):
            state.handles.pop(fh, None)
            return 0

        def fsync(self, path, datasync, fh):
            stall(path)
            return self.fsync_now(path, datasync, fh)

        @op
        def fsync_now(self, path, datasync, fh):
            ino = handle(fh) if fh in state.handles else state.lookup(path)
            state.count("fsync")
            state.note("fsync %s (%d bytes)" % (state.path_of(ino), len(state.cur[ino].data or b"")))
            state.fsync_file(ino)
            return 0

        @op
        def unlink(self, path):
            deny_entry(path)
            parent, name = state.split(path)
            ino = state.lookup(path)
            if state.cur[ino].kind == "d":
                raise OSError(errno.EISDIR, path)
            del state.cur[parent].entries[name]
            state.cur[ino].parent = None
            state.touch(parent)
            state.count("unlink")
            state.note("unlink %s" % path)
            return 0

        @op
        def rename(self, old, new):
            deny_entry(old)
            deny_entry(new)
            src_parent, src_name = state.split(old)
            ino = state.lookup(old)
            dst_parent, dst_name = state.split(new)
            target = state.cur[dst_parent].entries.get(dst_name)
            if target == ino:
                return 0
            node = state.cur[ino]
            if node.kind == "d":
                walk = dst_parent
                while walk != ROOT:
                    if walk == ino:
                        raise OSError(errno.EINVAL, new)
                    walk = state.cur[walk].parent
            if target is not None:
                tnode = state.cur[target]
                if tnode.kind == "d":
                    if node.kind != "d":
                        raise OSError(errno.EISDIR, new)
                    if tnode.entries:
                        raise OSError(errno.ENOTEMPTY, new)
                elif node.kind == "d":
                    raise OSError(errno.ENOTDIR, new)
                tnode.parent = None
            del state.cur[src_parent].entries[src_name]
            state.cur[dst_parent].entries[dst_name] = ino
            node.parent, node.name = dst_parent, dst_name
            node.ctime = now_ns()
            state.touch(src_parent)
            state.touch(dst_parent)
            state.count("rename")
            state.note("rename %s -> %s%s" % (old, new, " (replacing)" if target is not None else ""))
            return 0

        def link(self, target, source):
            raise FuseOSError(errno.EPERM)

        def symlink(self, target, source):
            raise FuseOSError(errno.EPERM)

        @op
        def chmod(self, path, mode):
            ino = state.lookup(path)
            node = state.cur[ino]
            node.mode = (node.mode & ~0o7777) | (mode & 0o7777)
            node.ctime = now_ns()
            return 0

        @op
        def chown(self, path, uid, gid):
            node = state.cur[state.lookup(path)]
            if uid != -1 and uid != 0xFFFFFFFF:
                node.uid = uid
            if gid != -1 and gid != 0xFFFFFFFF:
                node.gid = gid
            return 0

        @op
        def utimens(self, path, times=None):
            node = state.cur[state.lookup(path)]
            if times:
                node.atime, node.mtime = times
            else:
                node.atime = node.mtime = now_ns()
            return 0

        @op
        def getxattr(self, path, name, position=0):
            node = state.cur[state.lookup(path)]
            if name not in node.xattrs:
                raise OSError(errno.ENODATA, name)
            return node.xattrs[name]

        @op
        def setxattr(self, path, name, value, options, position=0):
            state.cur[state.lookup(path)].xattrs[name] = bytes(value)
            return 0

        @op
        def listxattr(self, path):
            return list(state.cur[state.lookup(path)].xattrs)

        @op
        def removexattr(self, path, name):
            node = state.cur[state.lookup(path)]
            if name not in node.xattrs:
                raise OSError(errno.ENODATA, name)
            del node.xattrs[name]
            return 0

        @op
        def statfs(self, path):
            used = sum(len(n.data) for n in state.cur.values() if n.kind == "f") // 4096
            total = 4 * 1024 * 1024 // 4  # 4 GiB in blocks of 4 KiB
            return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": total, "f_bfree": total - used,
                    "f_bavail": total - used, "f_files": 1000000, "f_ffree": 1000000 - len(state.cur),
                    "f_favail": 1000000 - len(state.cur), "f_namemax": 255}

    return PowerCut()


def control_loop(state, path):
    """Serves the commands on a Unix socket, one command per connection."""
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(4)
    while True:
        conn, _ = server.accept()
        with conn:
            command = conn.recv(256).decode().split()
            try:
                answer = run_command(state, command)
            except OSError as e:
                answer = "error: %s" % (e.strerror or e)
            conn.sendall((answer + "\n").encode())


def run_command(state, command):
    with state.lock:
        if command in (["cut"], ["cut", "journal"]):
            if command == ["cut", "journal"]:
                state.commit_journal()
            state.cut()
            return "ok: power cut; %d objects, %d durable bytes" % (len(state.cur), state.durable_bytes())
        if command == ["sync"]:
            state.sync_all()
            return "ok: synced"
        if command == ["checkpoint"]:
            state.save()
            return "ok: checkpoint of %d objects" % len(state.dur)
        if command == ["restore"]:
            state.restore()
            return "ok: restored"
        if command == ["clear"]:
            state.clear()
            state.saved = None
            return "ok: cleared"
        if command == ["stats"]:
            return "ok: " + " ".join("%s=%d" % kv for kv in sorted(state.counts.items()))
        if command == ["deny", "off"]:
            state.denied = None
            return "ok: nothing denied"
        if len(command) == 2 and command[0] == "deny" and command[1].startswith("/"):
            state.denied = command[1].rstrip("/")
            return "ok: %s denied" % state.denied
        if len(command) == 2 and command[0] == "stall":
            state.released.clear()
            state.stall = command[1]
            return "ok: stalling fsync of %s" % state.stall
        if command == ["stalled"]:
            return "ok:" + "".join("\n" + path for path in state.stalled)
        if command == ["release"]:
            state.stall = None
            state.released.set()
            return "ok: released"
        if command in (["trace", "on"], ["trace", "off"]):
            state.trace = command[1] == "on"
            return "ok: trace " + command[1]
    return "error: unknown command %r" % " ".join(command)


def send_command(path, command):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(60)
    client.connect(path)
    client.sendall(" ".join(command).encode())
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = client.recv(4096)
        if not chunk:
            break
        answer += chunk
    client.close()
    text = answer.decode().strip()
    print(text)
    return 0 if text.startswith("ok") else 1


def serve(args, ready_fd=None):
    import fusepy
    state = State()
    state.trace = args.trace
    operations = make_operations(fusepy, state)

    def ready():
        if ready_fd is not None:
            os.write(ready_fd, b"1")
            os.close(ready_fd)

    operations.on_ready = ready
    threading.Thread(target=control_loop, args=(state, args.control), daemon=True).start()
    options = dict(foreground=True, nothreads=False, fsname="powercutfs", subtype="powercutfs",
                   attr_timeout=0, entry_timeout=0, negative_timeout=0, default_permissions=True,
                   big_writes=True, max_write=131072)
    if os.geteuid() == 0:
        options["allow_other"] = True
    fusepy.FUSE(operations, args.mountpoint, **options)
    return 0


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--command":
        if len(sys.argv) < 4:
            print("usage: powercutfs.py --command SOCKET COMMAND...", file=sys.stderr)
            return 2
        return send_command(sys.argv[2], sys.argv[3:])
    parser = argparse.ArgumentParser(description="A FUSE filesystem in memory whose power can be cut.")
    parser.add_argument("mountpoint", nargs="?")
    parser.add_argument("--control", metavar="SOCKET")
    parser.add_argument("--unmount", metavar="MOUNTPOINT")
    parser.add_argument("--daemon", action="store_true")
    parser.add_argument("--pid-file")
    parser.add_argument("--log")
    parser.add_argument("--trace", action="store_true")
    parser.add_argument("--ready-timeout", type=float, default=30.0)
    args = parser.parse_args()
    medium = fusemedium()
    if args.unmount:
        return medium.unmount(args.unmount, args.pid_file)
    if not args.mountpoint or not args.control:
        parser.error("MOUNTPOINT and --control SOCKET are needed")
    try:
        import fusepy  # noqa: F401
    except ImportError:
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
        print("powercutfs: python3-fusepy is not installed (tools/build/bootstrap.sh installs it)", file=sys.stderr)
        return 2
    if medium.is_mounted(args.mountpoint) and medium.unmount(args.mountpoint) != 0:
        return 1
    os.makedirs(args.mountpoint, exist_ok=True)
    return medium.mount(args, serve, "powercutfs", "mounted at %s, control %s" % (args.mountpoint, args.control))


if __name__ == "__main__":
    sys.exit(main())
