#!/usr/bin/env python3
"""Times the headless copy (a status run of the pair, then the copy) against cp -a and
rsync -a, each copying the same fixture into an empty destination, in one run, and
prints medians and ratios. Before every timed run the destination is removed, dirty
pages are written back and the source is read back into the page cache, so that every
tool starts from the same state and the figures do not measure the disk's reads."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def warm(src):
    for root, _, files in os.walk(src):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                while f.read(1 << 20):
                    pass


def manifest(root):
    """Every file below root by relative path, with its size."""
    files = {}
    for path, _, names in os.walk(root):
        for name in names:
            full = os.path.join(path, name)
            files[os.path.relpath(full, root)] = os.lstat(full).st_size
    return files


def timed(cmd, src, dst, expected):
    if os.path.exists(dst):
        shutil.rmtree(dst)
    os.makedirs(dst)
    os.sync()
    warm(src)
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed with {proc.returncode}: {proc.stderr.decode()[-500:]}")
    # A run that left the destination short copied less and is no figure to compare.
    got = manifest(dst)
    if got != expected:
        missing = sorted(set(expected) - set(got))
        wrong = sorted(k for k in expected if k in got and got[k] != expected[k])
        sys.exit(f"{cmd[0]} left the destination incomplete: {len(missing)} files missing, "
                 f"{len(wrong)} of another size (first: {(missing + wrong)[:3]})")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--kinds", default="large,small")
    args = parser.parse_args()
    logdir = tempfile.mkdtemp(prefix="bq-copy-bench-")
    for kind in args.kinds.split(","):
        root = os.path.join(args.fixtures, "copy-" + kind)
        src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
        if not os.path.isdir(src):
            print(f"building fixture copy-{kind} ...", flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "make_copy_fixture.py"), src, kind],
                           check=True)
        tools = {
            "bramblequist-copy": [args.binary, "--log-dir", logdir, src, dst],
            "cp -a": ["cp", "-a", src + "/.", dst],
            "rsync -a": ["rsync", "-a", src + "/", dst + "/"],
        }
        expected = manifest(src)
        samples = {name: [] for name in tools}
        # Interleaved, so that a drift of the machine affects every tool alike.
        for _ in range(args.runs):
            for name, cmd in tools.items():
                samples[name].append(timed(cmd, src, dst, expected))
        shutil.rmtree(dst)
        os.remove(os.path.join(logdir, "log.txt"))
        medians = {name: statistics.median(s) for name, s in samples.items()}
        ours = medians["bramblequist-copy"]
        print(f"\ncopy-{kind}: median of {args.runs} runs into an empty destination, warm source")
        for name, secs in medians.items():
            print(f"  {name:20s} {secs:8.3f} s  ours/this {ours / secs:5.2f}")
    shutil.rmtree(logdir)


if __name__ == "__main__":
    main()
