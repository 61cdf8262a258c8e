#!/usr/bin/env python3
"""Builds a benchmark fixture: a source tree and a destination that is a copy of it with
1% of the files missing, 1% with another modification time, 1% extra, and a few empty
directories on each side. Deterministic: the same arguments give the same trees."""

import argparse
import os
import random
import shutil


def write(path, size, mtime):
    with open(path, "wb") as f:
        f.write(b"x" * size)
    os.utime(path, (mtime, mtime))


def build(root, dirs, files_per_dir, seed):
    rng = random.Random(seed)
    src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
    for side in (src, dst):
        if os.path.exists(side):
            shutil.rmtree(side)
        os.makedirs(side)
    base = 1_600_000_000
    for d in range(dirs):
        rel = "" if dirs == 1 else os.path.join(f"d{d // 100:03d}", f"sub{d % 100:02d}")
        for side in (src, dst):
            os.makedirs(os.path.join(side, rel), exist_ok=True)
        for i in range(files_per_dir):
            name = f"File_{d}_{i}.dat"
            size = rng.randrange(0, 2048)
            mtime = base + rng.randrange(0, 10_000_000) * 2
            write(os.path.join(src, rel, name), size, mtime)
            roll = rng.random()
            if roll < 0.01:
                continue  # missing in the destination
            dst_time = mtime + 3600 if roll < 0.02 else mtime
            write(os.path.join(dst, rel, name), size, dst_time)
            if roll > 0.99:
                write(os.path.join(dst, rel, f"extra_{d}_{i}.dat"), size, mtime)
    for k in range(5):
        os.makedirs(os.path.join(src, f"empty_src_{k}"), exist_ok=True)
        os.makedirs(os.path.join(dst, f"empty_dst_{k}"), exist_ok=True)


def build_million(root):
    """A million files in 1,000 directories and an empty destination: a status list of a
    million "Missing" rows."""
    src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
    for side in (src, dst):
        if os.path.exists(side):
            shutil.rmtree(side)
        os.makedirs(side)
    for d in range(1000):
        folder = os.path.join(src, f"dir{d:04d}")
        os.makedirs(folder)
        for i in range(1000):
            open(os.path.join(folder, f"file{i:04d}.dat"), "wb").close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("kind", choices=["wide", "flat", "share", "million"])
    parser.add_argument("--seed", type=int, default=20261221)
    args = parser.parse_args()
    if args.kind == "million":
        build_million(args.root)
    elif args.kind == "wide":
        build(args.root, 20_000, 10, args.seed)
    elif args.kind == "share":  # small enough to walk through a slow mount
        build(args.root, 250, 40, args.seed)
    else:
        build(args.root, 1, 100_000, args.seed)


if __name__ == "__main__":
    main()
