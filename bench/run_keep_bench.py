#!/usr/bin/env python3
"""Times keeping in the trash and the undo beside what a user would do instead, in one run:

- mirror: a master synchronise that deletes the 100,000 files of the flat fixture, with
  keeping on (each file renamed into the trash, journalled) and with --no-trash (unlinked);
- copy: the wide fixture's source (200,000 files) copied into an empty destination with
  the journal written, beside the same copy by an older headless copy (--baseline, the
  copy from before keeping existed), interleaved run by run;
- undo: bramblequist-undo of that copy (every file back out to the trash), beside rm -rf
  of the same tree.

Each timed run starts from the same state: its trees laid anew (hard links of a template
for the mirror, so that laying them costs no data), the trash and journals emptied,
dirty pages written back and the trees read into the page cache. A run that exits
non-zero or leaves the wrong tree ends the benchmark: its time would mean nothing."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def walk_stat(root):
    for here, dirs, files in os.walk(root):
        for name in files:
            os.lstat(os.path.join(here, name))


def count_files(root):
    return sum(len(files) for _, _, files in os.walk(root))


def settle(*trees):
    subprocess.run(["sync"], check=True)
    for tree in trees:
        walk_stat(tree)


def timed(command, env):
    start = time.monotonic()
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} exited {done.returncode}: {done.stderr.decode()[-2000:]}")
    return elapsed


class Place:
    """A scratch directory on the fixtures' file system: a data home (its trash) and a
    log directory (its journals)."""

    def __init__(self, fixtures):
        self.root = tempfile.mkdtemp(prefix="bq-keep-bench-", dir=fixtures)
        self.data = os.path.join(self.root, "data")
        self.logs = os.path.join(self.root, "logs")

    def reset(self):
        for path in (self.data, self.logs):
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)

    def env(self):
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = self.data
        env["BRAMBLEQUIST_THREADS"] = env.get("BRAMBLEQUIST_THREADS", str(os.cpu_count()))
        return env


def mirror(binary, flat, place, runs):
    """Master synchronise of a one-file source onto the flat fixture's files."""
    template = os.path.join(flat, "src")
    src = os.path.join(place.root, "mirror-src")
    dst = os.path.join(place.root, "mirror-dst")
    os.makedirs(src, exist_ok=True)
    with open(os.path.join(src, "keep"), "wb") as f:
        f.write(b"k")
    files = count_files(template)
    times = {"keep": [], "no-trash": []}
    for _ in range(runs):
        for mode in times:
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["cp", "-al", template, dst], check=True)
            place.reset()
            settle(src, dst)
            extra = ["--no-trash"] if mode == "no-trash" else []
            times[mode].append(timed([binary, "--method", "master", "--log-dir", place.logs] +
                                     extra + [src, dst], place.env()))
            if count_files(dst) != 1:
                sys.exit(f"mirror ({mode}) left {count_files(dst)} files")
            kept = count_files(os.path.join(place.data, "Trash", "files"))
            if kept != (files if mode == "keep" else 0):
                sys.exit(f"mirror ({mode}) kept {kept} of {files} files")
    shutil.rmtree(dst, ignore_errors=True)
    return files, times


def mirror_floor(flat, place, runs):
    """What keeping costs the kernel at the least, beside unlinking: for each file an info
    file made with O_EXCL and a rename into the trash, no checks, no journal, no log, from
    Python (about a microsecond of its own a call)."""
    template = os.path.join(flat, "src")
    dst = os.path.join(place.root, "floor-dst")
    times = {"keep": [], "unlink": []}
    for _ in range(runs):
        for mode in times:
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["cp", "-al", template, dst], check=True)
            place.reset()
            files = os.path.join(place.data, "Trash", "files")
            info = os.path.join(place.data, "Trash", "info")
            os.makedirs(files)
            os.makedirs(info)
            settle(dst)
            names = [entry.name for entry in os.scandir(dst) if entry.is_file(follow_symlinks=False)]
            start = time.monotonic()
            for name in names:
                path = os.path.join(dst, name)
                if mode == "unlink":
                    os.unlink(path)
                    continue
                fd = os.open(os.path.join(info, name + ".trashinfo"),
                             os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
                os.write(fd, f"[Trash Info]\nPath={path}\nDeletionDate=2026-12-21T12:00:00\n"
                         .encode())
                os.close(fd)
                os.rename(path, os.path.join(files, name))
            times[mode].append(time.monotonic() - start)
    shutil.rmtree(dst, ignore_errors=True)
    return times


def copy_and_undo(binary, undo, baseline, wide, place, runs):
    src = os.path.join(wide, "src")
    dst = os.path.join(place.root, "copy-dst")
    files = count_files(src)
    times = {"copy": [], "baseline": [], "undo": [], "rm -rf": []}
    # Ours last, so that its journal is the one the undo then walks back.
    tools = (["baseline"] if baseline is not None else []) + ["copy"]
    for _ in range(runs):
        for tool in tools:
            shutil.rmtree(dst, ignore_errors=True)
            os.makedirs(dst)
            place.reset()
            settle(src)
            times[tool].append(timed([baseline if tool == "baseline" else binary, "--log-dir",
                                      place.logs, src, dst], place.env()))
            if count_files(dst) != files:
                sys.exit(f"{tool} copied {count_files(dst)} of {files} files")
        settle(dst)
        times["undo"].append(timed([undo, "--log-dir", place.logs], place.env()))
        if count_files(dst) != 0:
            sys.exit(f"the undo left {count_files(dst)} files")
        kept = count_files(os.path.join(place.data, "Trash", "files"))
        if kept != files:
            sys.exit(f"the undo moved {kept} of {files} files to the trash")
        # rm -rf of the same tree, laid by cp -a as the copy laid it.
        shutil.rmtree(dst, ignore_errors=True)
        place.reset()
        subprocess.run(["cp", "-a", src, dst], check=True)
        settle(dst)
        start = time.monotonic()
        subprocess.run(["rm", "-rf", dst], check=True)
        times["rm -rf"].append(time.monotonic() - start)
    return files, times


def wide_mirror(builds, wide, place, runs):
    """A master synchronise of the wide pair (source onto its destination, which lacks
    some files and holds others) with keeping on, then the undo of it, by each build in
    `builds` (name -> (copy, undo)), interleaved run by run. The destination is laid anew
    from hard links of the fixture's before each run: a copy never writes into a file it
    replaces, so the fixture stays as it is."""
    src, template = os.path.join(wide, "src"), os.path.join(wide, "dst")
    dst = os.path.join(place.root, "wide-mirror-dst")
    files = count_files(template)
    times = {name: {"mirror": [], "undo": []} for name in builds}
    for _ in range(runs):
        for name, (copy, undo) in builds.items():
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["cp", "-al", template, dst], check=True)
            place.reset()
            settle(src, dst)
            times[name]["mirror"].append(timed([copy, "--method", "master", "--log-dir",
                                                place.logs, src, dst], place.env()))
            if count_files(dst) != count_files(src):
                sys.exit(f"{name}: the mirror left {count_files(dst)} files")
            settle(dst)
            times[name]["undo"].append(timed([undo, "--log-dir", place.logs], place.env()))
            if count_files(dst) != files:
                sys.exit(f"{name}: the undo left {count_files(dst)} of {files} files")
    shutil.rmtree(dst, ignore_errors=True)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="bramblequist-copy")
    parser.add_argument("--undo", required=True, help="bramblequist-undo")
    parser.add_argument("--baseline", help="a headless copy from before keeping existed")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--parts", default="mirror,copy",
                        help="mirror, copy, wide-mirror, or several, comma-separated")
    parser.add_argument("--before", nargs=2, metavar=("COPY", "UNDO"),
                        help="bramblequist-copy and bramblequist-undo of the build before a "
                             "change, timed beside ours in wide-mirror")
    args = parser.parse_args()
    parts = args.parts.split(",")
    for kind in ("flat", "wide"):
        if not os.path.isdir(os.path.join(args.fixtures, kind, "src")):
            subprocess.run([sys.executable, os.path.join(HERE, "make_fixture.py"),
                            os.path.join(args.fixtures, kind), kind], check=True)
    place = Place(args.fixtures)
    try:
        if "mirror" in parts:
            flat = os.path.join(args.fixtures, "flat")
            files, times = mirror(args.binary, flat, place, args.runs)
            keep, off = statistics.median(times["keep"]), statistics.median(times["no-trash"])
            print(f"mirror deleting {files:,} files: keeping {keep:.3f} s, --no-trash {off:.3f} s, "
                  f"ratio {keep / off:.2f} (target at most 2)", flush=True)
            times = mirror_floor(flat, place, args.runs)
            keep, off = statistics.median(times["keep"]), statistics.median(times["unlink"])
            print(f"  floor: info file and rename {keep:.3f} s, unlink {off:.3f} s, "
                  f"ratio {keep / off:.2f}", flush=True)
        if "wide-mirror" in parts:
            builds = {"this build": (args.binary, args.undo)}
            if args.before:
                builds["before"] = tuple(args.before)
            times = wide_mirror(builds, os.path.join(args.fixtures, "wide"), place, args.runs)
            for step in ("mirror", "undo"):
                ours = statistics.median(times["this build"][step])
                line = f"wide master synchronise, keeping on, {step}: {ours:.3f} s"
                if args.before:
                    before = statistics.median(times["before"][step])
                    line += f", before {before:.3f} s, ratio {ours / before:.3f} (at most 1.05)"
                print(line, flush=True)
        if "copy" not in parts:
            return
        files, times = copy_and_undo(args.binary, args.undo, args.baseline,
                                     os.path.join(args.fixtures, "wide"), place, args.runs)
        copy = statistics.median(times["copy"])
        line = f"copy of {files:,} files into an empty destination: {copy:.3f} s"
        if times["baseline"]:
            base = statistics.median(times["baseline"])
            line += f", before keeping {base:.3f} s, ratio {copy / base:.2f} (target at most 1.05)"
        print(line)
        undo, rm = statistics.median(times["undo"]), statistics.median(times["rm -rf"])
        print(f"undo of that copy: {undo:.3f} s, rm -rf {rm:.3f} s, ratio {undo / rm:.2f} "
              f"(target at most 3)")
    finally:
        shutil.rmtree(place.root, ignore_errors=True)


if __name__ == "__main__":
    main()
