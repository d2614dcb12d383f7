#!/usr/bin/python3
"""A stand-in for a user of the PC who changes the install folder while an installation runs.

    tools/drivers/standin-user.py watch ROOT --ready FILE [--when EVENT:GLOB]... [--swap REL --aside PATH --link TARGET]
                                [--plant PATH]... [--snapshot DIR --snapshot-out FILE]
                                [--names FILE] [--report FILE] [--timeout S]
    tools/drivers/standin-user.py snapshot DIR

A user who may change a folder cannot stop an administrator's program, but can watch the folder (on
Windows with a directory change notification or an opportunistic lock on a file the program is
about to open) and act the moment the program gets there. This does that with Linux's inotify on
the folder that Wine's drive maps:

watch   watches ROOT and every folder below it (folders created later too), writes FILE given by
        --ready once it watches, and at the first event that matches one --when acts at once:
          --when create:GLOB   a name that appears (created, or moved there) whose path relative to
                               ROOT matches GLOB (fnmatch: "*" also matches "/")
          --when delete:GLOB   a name that goes (deleted, or moved away)
          --when write:GLOB    a file closed after writing, or a name a rename put there
        The actions, in this order:
          --swap REL --aside PATH --link TARGET
                               moves the folder ROOT/REL to PATH (as a user renames a folder) and
                               puts a symbolic link to TARGET (as written: relative or absolute) in
                               its place, as a user puts a junction there ("." swaps ROOT itself)
          --plant PATH         creates the file PATH (several may be given) with a line of text; in
                               PATH "{suffix}" stands for what followed ".~HolterSetup-" up to the
                               last dot in the first temporary name seen before (a user who saw the
                               program's temporary names guesses the next one from them)
          --snapshot DIR --snapshot-out FILE
                               then writes the snapshot of DIR (as the "snapshot" command prints
                               it) to FILE: what the folder held once the user was done with it
        Without --when it acts on nothing and only records. Every name that appeared under ROOT is
        written to --names (one relative path a line, as it appears); what happened (the event
        that set it off, the actions, their errors) to --report. Ends at --timeout (default 600 s)
        or SIGTERM, writing both files.
snapshot
        prints one line per folder, file and link below DIR: the relative path, the kind, and for a
        file its inode, size, modification time and SHA-256, for a link its target; a file written
        again, or deleted and made anew with the same bytes, shows as a change.
"""
import ctypes
import ctypes.util
import fnmatch
import hashlib
import os
import re
import signal
import struct
import sys
import time

IN_MODIFY = 0x002
IN_CLOSE_WRITE = 0x008
IN_MOVED_FROM = 0x040
IN_MOVED_TO = 0x080
IN_CREATE = 0x100
IN_DELETE = 0x200
IN_DELETE_SELF = 0x400
IN_ISDIR = 0x40000000
IN_Q_OVERFLOW = 0x4000
WATCHED = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF
MARKER = re.compile(r"\.~HolterSetup-(.+)\.[^.]*$")


def snapshot(top):
    lines = []
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, top)
            if os.path.islink(path):
                lines.append("%s link %s" % (rel, os.readlink(path)))
            elif os.path.isdir(path):
                lines.append("%s folder" % rel)
            else:
                st = os.stat(path)
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                lines.append("%s file ino=%d size=%d mtime=%d sha256=%s" % (rel, st.st_ino, st.st_size,
                                                                            st.st_mtime_ns, digest))
    return lines


class Watcher:
    def __init__(self, root):
        libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        self.libc = libc
        self.fd = libc.inotify_init1(0)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.root = root
        self.paths = {}  # watch descriptor -> relative folder path ("" for ROOT)
        self.add(root, "")

    def add(self, path, rel):
        wd = self.libc.inotify_add_watch(self.fd, os.fsencode(path), WATCHED)
        if wd >= 0:
            self.paths[wd] = rel
        return wd >= 0

    def add_tree(self, path, rel, seen):
        """Watches a folder that just appeared and reports what is already in it."""
        if not self.add(path, rel):
            return
        try:
            names = sorted(os.listdir(path))
        except OSError:
            return
        for name in names:
            child_rel = rel + "/" + name if rel else name
            seen(child_rel, "create")
            child = os.path.join(path, name)
            if os.path.isdir(child) and not os.path.islink(child):
                self.add_tree(child, child_rel, seen)

    def events(self):
        data = os.read(self.fd, 65536)
        at = 0
        while at + 16 <= len(data):
            wd, mask, _cookie, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].split(b"\0", 1)[0].decode("utf-8", "surrogateescape")
            at += 16 + length
            yield wd, mask, name


def watch(args):
    import argparse
    parser = argparse.ArgumentParser(prog="standin-user.py watch")
    parser.add_argument("root")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--when", action="append", default=[])
    parser.add_argument("--swap")
    parser.add_argument("--aside")
    parser.add_argument("--link")
    parser.add_argument("--plant", action="append", default=[])
    parser.add_argument("--snapshot")
    parser.add_argument("--snapshot-out")
    parser.add_argument("--names")
    parser.add_argument("--report")
    parser.add_argument("--timeout", type=float, default=600.0)
    a = parser.parse_args(args)
    if a.swap and not (a.aside and a.link):
        parser.error("--swap needs --aside and --link")
    triggers = []
    for when in a.when:
        kind, _, glob = when.partition(":")
        if kind not in ("create", "delete", "write") or not glob:
            parser.error("--when takes create:GLOB, delete:GLOB or write:GLOB")
        triggers.append((kind, glob))

    report, names = [], []
    state = {"done": not triggers, "suffix": None}
    start = time.monotonic()

    def note(text):
        report.append("%.3f %s" % (time.monotonic() - start, text))

    def finish(*_):
        if a.names:
            with open(a.names, "w") as f:
                f.write("".join(n + "\n" for n in names))
        if a.report:
            with open(a.report, "w") as f:
                f.write("".join(r + "\n" for r in report))
        sys.exit(0)

    def act(kind, rel):
        state["done"] = True
        note("%s %s: acting" % (kind, rel))
        if a.swap:
            folder = os.path.normpath(os.path.join(a.root, a.swap))
            try:
                os.rename(folder, a.aside)
                os.symlink(a.link, folder)
                note("swapped %s for a link to %s (the folder moved to %s)" % (a.swap, a.link, a.aside))
            except OSError as e:
                note("swap failed: %s" % e)
        for plant in a.plant:
            path = plant.replace("{suffix}", state["suffix"] or "unknown")
            try:
                with open(path, "x") as f:
                    f.write("planted by the stand-in user\n")
                note("planted %s" % path)
            except OSError as e:
                note("plant failed: %s" % e)
        if a.snapshot and a.snapshot_out:
            with open(a.snapshot_out, "w") as f:
                f.write("".join(line + "\n" for line in snapshot(a.snapshot)))

    def seen(rel, kind):
        if kind == "create":
            names.append(rel)
            found = MARKER.search(rel)
            if found and state["suffix"] is None:
                state["suffix"] = found.group(1)
        if not state["done"]:
            for want, glob in triggers:
                if want == kind and fnmatch.fnmatch(rel, glob):
                    act(kind, rel)
                    break

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGALRM, finish)
    signal.setitimer(signal.ITIMER_REAL, a.timeout)
    watcher = Watcher(a.root)
    # Folders that are there already are watched too (what they hold is not reported as new).
    for folder, dirs, _files in os.walk(a.root):
        for d in dirs:
            path = os.path.join(folder, d)
            if not os.path.islink(path):
                watcher.add(path, os.path.relpath(path, a.root))
    with open(a.ready, "w") as f:
        f.write("watching\n")
    note("watching %s" % a.root)
    while True:
        for wd, mask, name in watcher.events():
            if mask & IN_Q_OVERFLOW:
                note("events were lost (queue overflow)")
                continue
            folder = watcher.paths.get(wd)
            if folder is None or not name:
                continue
            rel = folder + "/" + name if folder else name
            if mask & (IN_CREATE | IN_MOVED_TO):
                seen(rel, "create")
                if mask & IN_ISDIR:
                    watcher.add_tree(os.path.join(a.root, rel), rel, seen)
            if mask & (IN_CLOSE_WRITE | IN_MOVED_TO) and not mask & IN_ISDIR:
                seen(rel, "write")
            if mask & (IN_DELETE | IN_MOVED_FROM):
                seen(rel, "delete")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "snapshot":
        print("\n".join(snapshot(sys.argv[2])))
        return 0
    if len(sys.argv) >= 2 and sys.argv[1] == "watch":
        return watch(sys.argv[2:])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
