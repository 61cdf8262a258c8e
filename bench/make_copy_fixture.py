#!/usr/bin/env python3
"""Builds a copy benchmark fixture: a source tree only (the copy goes into an empty
destination). "large": 1,000 files of about 2 MB (2 GB) in 10 directories; "small":
50,000 files of 0 to 8 KB in 500 directories. Deterministic: the same arguments give the
same tree."""

import argparse
import os
import random
import shutil


def build(src, dirs, files_per_dir, min_size, max_size, seed):
    rng = random.Random(seed)
    if os.path.exists(src):
        shutil.rmtree(src)
    # One block of noise, sliced at a different offset per file, so that no file is all
    # zeros or a copy of another (a file system could otherwise share or skip blocks).
    noise = rng.randbytes(max_size + 65536)
    base = 1_600_000_000
    for d in range(dirs):
        rel = os.path.join(f"d{d // 100:03d}", f"sub{d % 100:02d}")
        os.makedirs(os.path.join(src, rel))
        for i in range(files_per_dir):
            size = rng.randrange(min_size, max_size + 1)
            start = rng.randrange(0, 65536)
            path = os.path.join(src, rel, f"File_{d}_{i}.dat")
            with open(path, "wb") as f:
                f.write(noise[start:start + size])
            mtime = base + rng.randrange(0, 10_000_000) * 2 + rng.random()
            os.utime(path, (mtime, mtime))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("src")
    parser.add_argument("kind", choices=["large", "small"])
    parser.add_argument("--seed", type=int, default=20261221)
    args = parser.parse_args()
    if args.kind == "large":
        build(args.src, 10, 100, 1_900_000, 2_300_000, args.seed)
    else:
        build(args.src, 500, 100, 0, 8192, args.seed)


if __name__ == "__main__":
    main()
