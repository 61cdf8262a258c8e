#!/usr/bin/env python3
"""Times the copy of 10,000 small files in 100 directories onto an exFAT image (exfat-fuse
on a loop device) and an NTFS image (ntfs-3g on a loop device) by bramblequist-copy, with
its default keeping (the trash on) and its default thread count, beside `cp -r` and
`rsync -r` onto the same image, in one run; ours also with BRAMBLEQUIST_THREADS 1, 2, 4
and 8 (--threads), an older build (--baseline) and two floors (drive_floor.py). It prints each median (and the median of the processor seconds, user and kernel,
that the tool's own process spent) and ours / min(cp, rsync).

Every timed run, of every tool, begins on a drive made anew (mkfs) and mounted afresh:
so the target and the drive's trash are empty, the file system's free space lies as it
lies for every other tool, and nothing that the FUSE driver or the kernel cached of an
earlier run (names, attributes, the driver's own cluster and index caches, which dropping
the page cache does not reach) is left for the next. The tools take turns run by run, and
the source, on local disk, is read into the page cache before each. Dirty pages are
written back (sync) before the clock starts; each tool's time ends when it exits, with
what it wrote in the driver's hands, as a user sees it. A run that exits non-zero or
leaves the target unlike the source ends the benchmark. Needs root."""

import argparse
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGE_BYTES = 512 << 20


def build_source(src, seed=20270102):
    """100 directories of 100 files of 1 to 8 KiB, varied, deterministic."""
    import random
    rng = random.Random(seed)
    if os.path.isdir(src):
        return
    part = src + ".part"
    shutil.rmtree(part, ignore_errors=True)
    noise = rng.randbytes(8192 + 65536)
    for d in range(100):
        rel = os.path.join(part, f"dir{d // 10:02d}", f"sub{d % 10}")
        os.makedirs(rel)
        for i in range(100):
            start = rng.randrange(0, 65536)
            path = os.path.join(rel, f"File_{d}_{i}.dat")
            with open(path, "wb") as f:
                f.write(noise[start:start + rng.randrange(1024, 8193)])
            mtime = 1_600_000_000 + rng.randrange(0, 10_000_000) * 2
            os.utime(path, (mtime, mtime))
    os.rename(part, src)


def tree_summary(root):
    """Files and bytes below `root`, the drive's trash left out."""
    files = size = 0
    for here, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".Trash")]
        for name in names:
            files += 1
            size += os.lstat(os.path.join(here, name)).st_size
    return files, size


def warm(src):
    for here, _, names in os.walk(src):
        for name in names:
            with open(os.path.join(here, name), "rb") as f:
                f.read()


def run(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit(f"{' '.join(cmd)} exited {done.returncode}: {done.stdout.decode()[-2000:]}")
    return done.stdout.decode().strip()


def server_of(mountpoint):
    """The pid of the FUSE driver whose command line names `mountpoint`."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if os.fsencode(mountpoint) in words:
            return int(pid)
    return None


class Drive:
    """An image on a loop device of its own, made anew and mounted for each timed run."""

    def __init__(self, kind, place):
        self.kind = kind
        self.image = os.path.join(place, f"{kind}.img")
        self.top = os.path.join(place, kind)
        os.makedirs(self.top)
        with open(self.image, "wb") as f:
            f.truncate(IMAGE_BYTES)
        self.loop = run(["losetup", "--find", "--show", self.image])
        self.server = None

    def fresh(self):
        """An empty file system, mounted; returns the target directory on it."""
        self.unmount()
        if self.kind == "exfat":
            run(["mkfs.exfat", self.loop])
            run(["mount.exfat-fuse", self.loop, self.top])
        else:
            run(["mkfs.ntfs", "-F", "-f", "-q", self.loop])
            run(["ntfs-3g", self.loop, self.top])
        self.server = server_of(self.top)
        target = os.path.join(self.top, "target")
        os.mkdir(target)
        return target

    def unmount(self):
        if os.path.ismount(self.top):
            run(["umount", self.top])
        # The driver may still be writing what it held when umount returns: the next mkfs
        # must not race it.
        while self.server is not None and os.path.exists(f"/proc/{self.server}"):
            time.sleep(0.01)
        self.server = None

    def close(self):
        if os.path.ismount(self.top):
            subprocess.run(["umount", "-l", self.top])
        self.unmount()
        subprocess.run(["losetup", "-d", self.loop])


def tools(binary, baseline, threads, src, logs, data):
    """name -> (command for a target, environment): "ours" with the default thread count,
    "ours-N" with BRAMBLEQUIST_THREADS=N (a count chosen), "before" (the build given as
    --baseline, with its default count), and the floors of drive_floor.py, on one thread:
    "floor-direct" (each file under its own name) and "floor-staged" (under a temporary
    name, the target's name looked up, then renamed)."""
    ours = [binary, "--log-dir", logs, src]
    env = dict(os.environ, XDG_DATA_HOME=data)
    env.pop("BRAMBLEQUIST_THREADS", None)
    found = {"ours": (lambda t: ours + [t], env)}
    for count in threads:
        found[f"ours-{count}"] = (lambda t: ours + [t], dict(env, BRAMBLEQUIST_THREADS=count))
    if baseline:
        found["before"] = (lambda t: [baseline, "--log-dir", logs, src, t], env)
    found["cp -r"] = (lambda t: ["cp", "-r", src + "/.", t], env)
    found["rsync -r"] = (lambda t: ["rsync", "-r", src + "/", t], env)
    floor = [sys.executable, os.path.join(HERE, "drive_floor.py")]
    for way in ("direct", "staged"):
        found[f"floor-{way}"] = (lambda t, way=way: floor + [way, src, t], env)
    return found


def processor_seconds():
    """User and kernel seconds of the children waited for so far."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def bench_drive(drive, named, src, expected, logs, data, runs):
    times = {name: [] for name in named}
    cpu = {name: [] for name in named}
    for turn in range(runs):
        # Each tool in its turn, the order rotated run by run.
        names = list(named)
        names = names[turn % len(names):] + names[:turn % len(names)]
        for name in names:
            command, env = named[name]
            target = drive.fresh()
            for path in (logs, data):
                shutil.rmtree(path, ignore_errors=True)
                os.makedirs(path)
            warm(src)
            subprocess.run(["sync"], check=True)
            used = processor_seconds()
            start = time.perf_counter()
            done = subprocess.run(command(target), env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
            elapsed = time.perf_counter() - start
            cpu[name].append(processor_seconds() - used)
            if done.returncode != 0:
                sys.exit(f"{drive.kind}, {name} exited {done.returncode}: "
                         f"{done.stderr.decode()[-2000:]}")
            if tree_summary(target) != expected:
                sys.exit(f"{drive.kind}, {name} left {tree_summary(target)} (files, bytes), "
                         f"not {expected}")
            times[name].append(elapsed)
            print(f"  {drive.kind} run {turn + 1}: {name} {elapsed:.3f} s "
                  f"(processor {cpu[name][-1]:.3f} s)", flush=True)
    drive.unmount()
    return times, cpu


def main():
    # A run stopped from outside (a timeout, a terminal's hang-up) still unmounts its drives
    # and detaches their loop devices on the way out.
    for stop in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, lambda number, frame: sys.exit(128 + number))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="bramblequist-copy, built Release")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--drives", default="exfat,ntfs")
    parser.add_argument("--threads", default="1,2,4,8",
                        help="the counts of BRAMBLEQUIST_THREADS that ours is timed with too")
    parser.add_argument("--baseline", help="an older bramblequist-copy, timed as \"before\"")
    parser.add_argument("--tools", help="a comma-separated subset of the tools, e.g. ours,cp -r")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("the drive benchmark mounts images: run it as root")
    src = os.path.join(args.fixtures, "drive-small", "src")
    os.makedirs(os.path.dirname(src), exist_ok=True)
    build_source(src)
    expected = tree_summary(src)
    place = tempfile.mkdtemp(prefix="bq-drive-bench-")
    logs, data = os.path.join(place, "logs"), os.path.join(place, "data")
    print(f"{expected[0]:,} files ({expected[1]:,} bytes) in 100 directories; ours keeps what "
          "it replaces or deletes in the trash (the default: no --no-trash) and writes its "
          f"journal; median of {args.runs}, each run on a drive made anew", flush=True)
    named = tools(args.binary, args.baseline, args.threads.split(","), src, logs, data)
    if args.tools:
        unknown = [name for name in args.tools.split(",") if name not in named]
        if unknown:
            shutil.rmtree(place)
            sys.exit(f"no such tool: {', '.join(unknown)}; the tools: {', '.join(named)}")
        named = {name: named[name] for name in args.tools.split(",")}
    drives = []
    try:
        for kind in args.drives.split(","):
            drives.append(Drive(kind, place))
            times, cpu = bench_drive(drives[-1], named, src, expected, logs, data, args.runs)
            medians = {name: statistics.median(values) for name, values in times.items()}
            line = ", ".join(f"{name} {value:.3f} s (processor {statistics.median(cpu[name]):.3f} s)"
                             for name, value in medians.items())
            print(f"{kind}: {line}", flush=True)
            others = [medians[name] for name in ("cp -r", "rsync -r") if name in medians]
            if others:
                faster = min(others)
                for name, value in medians.items():
                    if name.startswith("ours") or name == "before":
                        print(f"  {kind}: {name} / min(cp, rsync) {value / faster:.2f} "
                              "(target at most 1.0)", flush=True)
            if "floor-direct" in medians and "floor-staged" in medians:
                print(f"  {kind}: the temporary name, the look at the target's name and the "
                      f"rename cost {medians['floor-staged'] / medians['floor-direct']:.2f} "
                      "times the direct copy (floors, one thread)", flush=True)
    finally:
        for drive in drives:
            drive.close()
        shutil.rmtree(place, ignore_errors=True)


if __name__ == "__main__":
    main()
