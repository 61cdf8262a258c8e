#!/usr/bin/env python3
"""Times the status preview against a plain metadata walk (find) and rsync's dry run on
the same fixtures, warm cache, in one run, and prints medians, ratios and peak RSS."""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    # Every tool must have seen the whole of both trees: the preview's 1 (a directory it
    # could not read) is a partial, faster scan, and no figure to compare.
    if code != 0:
        sys.exit(f"{cmd[0]} failed with {code}: {errors.decode(errors='replace')[-500:]}")
    return elapsed, usage.ru_maxrss / 1024.0


def measure(name, cmd, runs):
    timed(cmd)  # warm the page cache and the binary
    samples = [timed(cmd) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), max(s[1] for s in samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    for kind in ("wide", "flat"):
        root = os.path.join(args.fixtures, kind)
        if not os.path.isdir(os.path.join(root, "src")):
            print(f"building fixture {kind} ...", flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "make_fixture.py"), root, kind],
                           check=True)
        src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
        tools = {
            "bramblequist-status": [args.binary, "--method", "master", src, dst],
            "find": ["find", src, dst, "-printf", "%s %T@ %p\n"],
            "rsync -n": ["rsync", "-a", "-n", "--delete", "--itemize-changes", src + "/", dst + "/"],
        }
        results = {name: measure(name, cmd, args.runs) for name, cmd in tools.items()}
        ours = results["bramblequist-status"][0]
        print(f"\n{kind}: median of {args.runs} warm runs")
        for name, (secs, rss) in results.items():
            print(f"  {name:20s} {secs:8.3f} s  peak RSS {rss:8.1f} MB  ours/this {ours / secs:5.2f}")


if __name__ == "__main__":
    main()
