#!/usr/bin/env python3
"""The least that a copy of a tree onto an empty target costs a file system, on one thread,
in two ways, so that the drive benchmark can tell what our copy's safety costs there:

- direct: each file created under its own name (O_EXCL), written, given its time, closed;
- staged: the same under a temporary name, then the target's name looked up (it must be
  free: a file saved there meanwhile is never replaced) and the copy renamed to it, as a
  copy that never leaves a partial file under a target's name does where the file system
  has no unnamed files and no rename that replaces nothing (FUSE).

No modes, no checks of the source, no log: Python's own cost (about a microsecond a call)
is small beside a FUSE round trip."""

import argparse
import errno
import os


def copy_tree(src, dst, staged):
    for here, dirs, names in os.walk(src):
        there = os.path.join(dst, os.path.relpath(here, src))
        for name in dirs:
            os.mkdir(os.path.join(there, name), 0o700)
        for name in names:
            source = os.path.join(here, name)
            with open(source, "rb") as f:
                data = f.read()
                st = os.fstat(f.fileno())
            target = os.path.join(there, name)
            written = os.path.join(there, ".floor-" + name + ".tmp") if staged else target
            fd = os.open(written, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
            os.write(fd, data)
            os.utime(fd, ns=(st.st_atime_ns, st.st_mtime_ns))
            os.close(fd)
            if not staged:
                continue
            try:
                os.lstat(target)
                raise SystemExit(f"{target} appeared meanwhile")
            except OSError as error:
                if error.errno != errno.ENOENT:
                    raise
            os.rename(written, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("way", choices=["direct", "staged"])
    parser.add_argument("src")
    parser.add_argument("dst", help="an existing, empty directory")
    args = parser.parse_args()
    copy_tree(args.src, args.dst, args.way == "staged")


if __name__ == "__main__":
    main()
