#!/usr/bin/python3
"""A read-only FUSE file system that shows a folder and sleeps in every read, as a stalled
network share or a busy FUSE mount does: the stall benchmark (bench/SlowMount.sh) watches a file
on it.

    SlowMount.py MOUNTPOINT -o backing=FOLDER,delay=SECONDS[,serial=1][,statdelay=SECONDS] [-f]

Every read of a file waits delay seconds before it answers; looking up, listing and stat answer
at once (the kernel keeps what they found for a second anyway), unless serial=1: then requests
are answered one at a time, as by a busy server, and a stat waits behind a sleeping read. With
statdelay, every stat (getattr) waits that long too, as on a share whose server is slow to answer
at all. The folder's files may be
rewritten or grown underneath; the mount shows them as they are. Needs Debian's python3-fuse
(the binding of libfuse, not pip's fusepy), hence the system interpreter.
"""

import errno
import os
import time

import fuse

fuse.fuse_python_api = (0, 2)


class SlowMount(fuse.Fuse):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.backing = "."
        self.delay = "0.1"
        self.serial = "0"
        self.statdelay = "0"

    def _real(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def getattr(self, path):
        if float(self.statdelay) > 0:
            time.sleep(float(self.statdelay))
        try:
            return os.lstat(self._real(path))
        except OSError as error:
            return -error.errno

    def readdir(self, path, offset):
        for name in [".", ".."] + os.listdir(self._real(path)):
            yield fuse.Direntry(name)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            return -errno.EROFS
        return 0 if os.access(self._real(path), os.R_OK) else -errno.EACCES

    def read(self, path, size, offset):
        time.sleep(float(self.delay))
        try:
            fd = os.open(self._real(path), os.O_RDONLY)
        except OSError as error:
            return -error.errno
        try:
            return os.pread(fd, size, offset)
        except OSError as error:
            return -error.errno
        finally:
            os.close(fd)

    def statfs(self):
        return os.statvfs(self.backing)


def main():
    server = SlowMount(version="%prog " + fuse.__version__, usage=__doc__, dash_s_do="setsingle")
    server.parser.add_option(mountopt="backing", metavar="FOLDER", help="the folder shown")
    server.parser.add_option(mountopt="delay", metavar="SECONDS", help="the wait of every read")
    server.parser.add_option(mountopt="serial", metavar="0|1", help="answer one request at a time")
    server.parser.add_option(mountopt="statdelay", metavar="SECONDS", help="the wait of every stat")
    server.parse(values=server, errex=1)
    server.backing = os.path.abspath(server.backing)
    server.multithreaded = server.serial != "1"
    server.main()


if __name__ == "__main__":
    main()
