#!/usr/bin/python3
"""Mirrors a folder read-only through FUSE, as a distribution medium that is slow or damaged.

    tools/media/fusemedium.py SOURCE MOUNTPOINT [--rate BYTES_PER_S] [--seek-ms MS]
                        [--fail-file RELPATH --fail-after N] [--daemon] [--pid-file FILE] [--log FILE]
    tools/media/fusemedium.py --unmount MOUNTPOINT [--pid-file FILE]

Mounting (as root; needs /dev/fuse):
  Without --daemon the filesystem runs in the foreground until it is unmounted (`--unmount`,
  `fusermount -u MOUNTPOINT`), or the process gets SIGINT or SIGTERM, which unmount it too.
  With --daemon the command returns once the mount answers, and the filesystem runs on in a
  process of its own (its id in --pid-file; its messages in --log, else discarded).
  As root the mount is made with `allow_other`, so that programs of other users see it too.

  --rate BYTES_PER_S  reads are served no faster than this (suffixes k, M: powers of 1000; Ki,
                      Mi: powers of 1024). A CD read at 48x gives about 7.37M. The medium behaves as
                      one serial device: a read waits for the ones before it, and an idle device
                      saves no credit for later (but see --readahead).
  --readahead BYTES   the drive's read-ahead buffer (default 0: none): while nobody reads, the
                      drive reads on, so a read that continues where the previous one ended counts
                      the idle time since as already spent, up to this many bytes' worth (a
                      CD drive's buffer holds about 2 MiB)
  --seek-ms MS        extra time for a read that does not continue where the previous one ended
                      (another file or another offset), as a drive's seek
  --fail-file RELPATH a file of the medium (path relative to SOURCE, as spelt on disk) whose reads
  --fail-after N      fail with EIO from byte offset N on, as a damaged sector would: a read that
                      reaches byte N or beyond fails whole, reads below N succeed. That file is
                      opened without the page cache (direct I/O), so every read of the program
                      comes through and the failure shows exactly at the first read that crosses N.

Every other file is read through the page cache as usual; `sync; echo 3 > /proc/sys/vm/drop_caches`
empties it. Writes fail with EROFS. File modes and times are those of SOURCE.

Unmounting: `--unmount MOUNTPOINT` unmounts (fusermount -u, else umount), waits for the filesystem's
process to end when --pid-file names it (and ends it if it does not), and also clears a mount
whose process has died ("Transport endpoint is not connected"). It succeeds when nothing is mounted.

Example, a CD-speed medium for Wine's drive D: of a prefix:
    tools/media/fusemedium.py build/medium /tmp/cd --rate 7M --daemon --pid-file /tmp/cd.pid
    ln -sfn /tmp/cd "$WINEPREFIX/dosdevices/d:"
    ...
    tools/media/fusemedium.py --unmount /tmp/cd --pid-file /tmp/cd.pid

Needs Debian's python3-fusepy (module `fusepy`) and, for unmounting, fusermount (fuse3), both
installed by tools/build/bootstrap.sh; when they are missing the script says so and fails (nothing is
installed in the middle of a test).
tools/media/fusemedium-selftest.sh checks these behaviours on a machine.
"""
import argparse
import errno
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

SYSTEM_PYTHON = "/usr/bin/python3"


def ensure_packages():
    """Imports fusepy and finds fusermount; ends with exit code 1 and what is missing otherwise."""
    try:
        import fusepy  # noqa: F401
    except ImportError:
        # Debian's module lives in the system Python; another python3 first in PATH does not see it.
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
        sys.exit("fusemedium: the module fusepy is missing: install Debian's python3-fusepy (tools/build/bootstrap.sh)")
    if not (shutil.which("fusermount") or shutil.which("fusermount3")):
        sys.exit("fusemedium: fusermount is missing: install Debian's fuse3 (tools/build/bootstrap.sh)")


def parse_rate(text):
    units = {"": 1, "k": 1000, "K": 1000, "M": 1000 ** 2, "G": 1000 ** 3, "Ki": 1024, "Mi": 1024 ** 2, "Gi": 1024 ** 3}
    for suffix in sorted(units, key=len, reverse=True):
        if suffix and text.endswith(suffix):
            number, factor = text[: -len(suffix)], units[suffix]
            break
    else:
        number, factor = text, 1
    try:
        rate = float(number) * factor
    except ValueError:
        raise argparse.ArgumentTypeError("not a rate: %r" % text)
    if rate <= 0:
        raise argparse.ArgumentTypeError("the rate must be positive")
    return rate


class Device:
    """The timing of one serial reading device: throughput and seek time."""

    def __init__(self, rate, seek_s, readahead=0):
        self.rate = rate
        self.seek_s = seek_s
        # A drive reads on into its buffer while nobody asks: a read that continues where the last
        # one ended may take up to this many bytes' worth of the idle time as done already.
        self.readahead_s = readahead / rate if rate else 0.0
        self.free_at = time.monotonic()
        self.head = None
        self.lock = threading.Lock()

    def transfer(self, key, offset, size):
        """Waits until a read of `size` bytes at `offset` of file `key` would have been done."""
        if not self.rate and not self.seek_s:
            return
        with self.lock:
            now = time.monotonic()
            cost = size / self.rate if self.rate else 0.0
            sequential = self.head == (key, offset)
            if self.seek_s and not sequential:
                cost += self.seek_s
            start = max(now, self.free_at)
            if sequential and self.readahead_s and now > self.free_at:
                start = max(self.free_at, now - self.readahead_s)
            self.free_at = start + cost
            self.head = (key, offset + size)
            done = self.free_at
        delay = done - time.monotonic()
        if delay > 0:
            time.sleep(delay)


def make_operations(fusepy, source, device, fail_file, fail_after):
    FuseOSError = fusepy.FuseOSError

    class Medium(fusepy.Operations):
        use_ns = True

        def __init__(self):
            self.bytes_read = 0
            self.started = time.monotonic()
            self.on_ready = None

        def _real(self, path):
            return os.path.join(source, path.lstrip("/"))

        def init(self, path):
            if self.on_ready:
                self.on_ready()

        def destroy(self, path):
            took = time.monotonic() - self.started
            print("fusemedium: %d bytes read in %.1f s" % (self.bytes_read, took), file=sys.stderr, flush=True)

        def getattr(self, path, fh=None):
            try:
                st = os.lstat(self._real(path))
            except OSError as e:
                raise FuseOSError(e.errno)
            attrs = {key: getattr(st, key) for key in (
                "st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_blocks", "st_ino")}
            for key in ("st_atime", "st_mtime", "st_ctime"):
                attrs[key] = getattr(st, key + "_ns") if self.use_ns else getattr(st, key)
            return attrs

        def readdir(self, path, fh):
            try:
                return [".", ".."] + os.listdir(self._real(path))
            except OSError as e:
                raise FuseOSError(e.errno)

        def readlink(self, path):
            try:
                return os.readlink(self._real(path))
            except OSError as e:
                raise FuseOSError(e.errno)

        def statfs(self, path):
            st = os.statvfs(self._real(path))
            return {key: getattr(st, key) for key in (
                "f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree", "f_favail",
                "f_flag", "f_namemax")}

        def access(self, path, amode):
            if amode & os.W_OK:
                raise FuseOSError(errno.EROFS)
            if not os.path.lexists(self._real(path)):
                raise FuseOSError(errno.ENOENT)
            return 0

        def open(self, path, fi):
            if fi.flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC | os.O_APPEND):
                raise FuseOSError(errno.EROFS)
            try:
                fi.fh = os.open(self._real(path), os.O_RDONLY)
            except OSError as e:
                raise FuseOSError(e.errno)
            if fail_file is not None and path == fail_file:
                fi.direct_io = 1
            return 0

        def read(self, path, size, offset, fi):
            try:
                data = os.pread(fi.fh, size, offset)
            except OSError as e:
                raise FuseOSError(e.errno)
            device.transfer(path, offset, len(data))
            if fail_file is not None and path == fail_file and offset + len(data) > fail_after:
                print("fusemedium: read of %s at %d (%d bytes): input/output error" % (path, offset, size),
                      file=sys.stderr, flush=True)
                raise FuseOSError(errno.EIO)
            self.bytes_read += len(data)
            return data

        def release(self, path, fi):
            os.close(fi.fh)
            return 0

    return Medium()


def is_mounted(mountpoint):
    """True for a mount at MOUNTPOINT, also a dead one (whose process has gone)."""
    target = os.path.realpath(mountpoint)
    try:
        with open("/proc/self/mounts") as mounts:
            for line in mounts:
                fields = line.split()
                if len(fields) > 1 and fields[1].replace("\\040", " ") == target:
                    return True
    except OSError:
        pass
    return False


def read_pid(pid_file):
    try:
        with open(pid_file) as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def alive(pid):
    if pid <= 0:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A child of ours that ended but was not yet waited for is gone too.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def unmount(mountpoint, pid_file=None, timeout=20.0):
    pid = read_pid(pid_file) if pid_file else 0
    deadline = time.monotonic() + timeout
    while is_mounted(mountpoint):
        commands = [[tool, "-u", mountpoint] for tool in ("fusermount", "fusermount3") if shutil.which(tool)]
        commands.append(["umount", mountpoint])
        for command in commands:
            if subprocess.run(command, capture_output=True).returncode == 0:
                break
        if not is_mounted(mountpoint):
            break
        if time.monotonic() >= deadline:
            # Still busy: detach it, so that the folder is free; it goes when its last user closes it.
            subprocess.run(["umount", "-l", mountpoint], capture_output=True)
            print("fusemedium: %s was busy; detached it lazily" % mountpoint, file=sys.stderr)
            break
        time.sleep(0.2)
    if pid:
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if alive(pid):
            os.kill(pid, signal.SIGKILL)
        try:
            os.remove(pid_file)
        except OSError:
            pass
    if is_mounted(mountpoint):
        print("fusemedium: %s is still mounted" % mountpoint, file=sys.stderr)
        return 1
    return 0


def serve(args, ready_fd=None):
    """Mounts and serves until unmounted; writes one byte to ready_fd once the mount answers."""
    import fusepy
    fail_file = None
    if args.fail_file is not None:
        fail_file = "/" + args.fail_file.replace(os.sep, "/").strip("/")
    device = Device(args.rate or 0.0, (args.seek_ms or 0.0) / 1000.0, args.readahead or 0)
    operations = make_operations(fusepy, os.path.realpath(args.source), device, fail_file, args.fail_after)

    def ready():
        if ready_fd is not None:
            os.write(ready_fd, b"1")
            os.close(ready_fd)

    operations.on_ready = ready
    options = dict(foreground=True, nothreads=True, ro=True, raw_fi=True, fsname="fusemedium",
                   subtype="fusemedium")
    if os.geteuid() == 0:
        options["allow_other"] = True
    # One thread: the medium is one serial device, and signals end the loop cleanly.
    fusepy.FUSE(operations, args.mountpoint, **options)
    return 0


def main():
    parser = argparse.ArgumentParser(description="A read-only FUSE mirror of a folder, slow or damaged.")
    parser.add_argument("source", nargs="?")
    parser.add_argument("mountpoint", nargs="?")
    parser.add_argument("--unmount", metavar="MOUNTPOINT")
    parser.add_argument("--rate", type=parse_rate)
    parser.add_argument("--readahead", type=parse_rate)
    parser.add_argument("--seek-ms", type=float)
    parser.add_argument("--fail-file", metavar="RELPATH")
    parser.add_argument("--fail-after", type=int, metavar="N")
    parser.add_argument("--daemon", action="store_true")
    parser.add_argument("--pid-file")
    parser.add_argument("--log")
    parser.add_argument("--ready-timeout", type=float, default=30.0)
    args = parser.parse_args()

    if args.unmount:
        if args.source or args.mountpoint:
            parser.error("--unmount takes no SOURCE or MOUNTPOINT")
        return unmount(args.unmount, args.pid_file)
    if not args.source or not args.mountpoint:
        parser.error("SOURCE and MOUNTPOINT are needed")
    if (args.fail_file is None) != (args.fail_after is None):
        parser.error("--fail-file and --fail-after go together")
    if args.fail_after is not None and args.fail_after < 0:
        parser.error("--fail-after must not be negative")
    if not os.path.isdir(args.source):
        parser.error("%s is not a folder" % args.source)
    if args.fail_file is not None and not os.path.isfile(os.path.join(args.source, args.fail_file)):
        parser.error("%s is not a file of %s" % (args.fail_file, args.source))

    ensure_packages()
    # A mount left by a process that died is cleared first.
    if is_mounted(args.mountpoint):
        if unmount(args.mountpoint) != 0:
            return 1
    os.makedirs(args.mountpoint, exist_ok=True)
    return mount(args, serve, "fusemedium", "%s mounted at %s" % (args.source, args.mountpoint))


def mount(args, serve, name, mounted_text):
    """Serves the filesystem (serve(args, ready_fd)) at args.mountpoint: in this process, or with
    args.daemon in a process of its own, returning once the mount answers. The daemon writes one
    byte once the kernel's first request was served; an early end means failure. Shared by the
    filesystems of the tools folder."""
    if not args.daemon:
        if args.pid_file:
            with open(args.pid_file, "w") as f:
                f.write("%d\n" % os.getpid())
        return serve(args)

    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDONLY)
        os.dup2(devnull, 0)
        out = os.open(args.log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644) if args.log else \
            os.open(os.devnull, os.O_WRONLY)
        os.dup2(out, 1)
        os.dup2(out, 2)
        try:
            serve(args, write_end)
        except BaseException as e:  # noqa: B902 - the daemon reports whatever ended it
            print("%s: %s" % (name, e), file=sys.stderr, flush=True)
            os._exit(1)
        os._exit(0)

    os.close(write_end)
    if args.pid_file:
        with open(args.pid_file, "w") as f:
            f.write("%d\n" % pid)
    import select
    deadline = time.monotonic() + args.ready_timeout
    got = b""
    while time.monotonic() < deadline:
        readable, _, _ = select.select([read_end], [], [], 0.2)
        if readable:
            got = os.read(read_end, 1)
            break
    os.close(read_end)
    if got != b"1" or not is_mounted(args.mountpoint):
        print("%s: the mount at %s did not come up%s" %
              (name, args.mountpoint, "; see " + args.log if args.log else ""), file=sys.stderr)
        if alive(pid):
            os.kill(pid, signal.SIGTERM)
        unmount(args.mountpoint, args.pid_file, timeout=5.0)
        return 1
    print("%s: %s (process %d)" % (name, mounted_text, pid))
    return 0


if __name__ == "__main__":
    sys.exit(main())
