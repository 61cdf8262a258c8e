#!/usr/bin/env python3
"""Times the full-synchronise status run of the wide fixture without and with the pair's
memory of its last run (read, matched and stored again by every run), beside the pool
walk floor, warm cache, the runs with and without taking turns, and prints medians and the ratio (target at most 1.15). Then
prints the memory file's size beside the listing's, and times bench-memory: a million
records saved and read."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_status_bench import measure, timed  # noqa: E402


def measure_alternately(commands, runs, env):
    """Median time and peak RSS of each command, their runs taking turns, so that a
    shared machine's load drifting over the benchmark weighs on each alike."""
    samples = {name: [] for name in commands}
    for cmd in commands.values():
        timed(cmd, env)  # warm the page cache and the binary
    for _ in range(runs):
        for name, cmd in commands.items():
            samples[name].append(timed(cmd, env))
    return {name: (statistics.median(s[0] for s in taken), max(s[1] for s in taken))
            for name, taken in samples.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build-bench directory")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files", type=int, default=1000000)
    parser.add_argument("--before", metavar="STATUS",
                        help="the bramblequist-status of the build before a change, its runs "
                             "with and without its own memory taking turns with ours")
    args = parser.parse_args()
    status = os.path.join(args.build, "src", "tools", "bramblequist-status")
    floors = os.path.join(args.build, "bench", "bench-floors")
    root = os.path.join(args.fixtures, "wide")
    if not os.path.isdir(os.path.join(root, "src")):
        print("building fixture wide ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_fixture.py"), root, "wide"],
                       check=True)
    src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as earlier:
        env = dict(os.environ, BRAMBLEQUIST_HOME=home)
        plain = [status, "--method", "full", src, dst]
        remembered = [status, "--method", "full", "--remember-last-run", src, dst]
        commands = {"full, no memory": plain, "full, with its memory": remembered}
        if args.before:
            # Each build keeps its own memory, in its own home: their forms may differ.
            for name, cmd in (("before, no memory", plain), ("before, with its memory", remembered)):
                commands[name] = ["env", f"BRAMBLEQUIST_HOME={earlier}", args.before] + cmd[1:]
        # The first remembered run makes the memory; each timed one reads and stores it.
        subprocess.run(remembered, env=env, stdout=subprocess.DEVNULL, check=True)
        if args.before:
            subprocess.run(commands["before, with its memory"], stdout=subprocess.DEVNULL,
                           check=True)
        results = measure_alternately(commands, args.runs, env)
        print(f"wide, full synchronise: median of {args.runs} warm runs")
        for name, (secs, rss) in results.items():
            print(f"  {name:24s} {secs:8.3f} s  peak RSS {rss:8.1f} MB")
        ratio = results["full, with its memory"][0] / results["full, no memory"][0]
        print(f"  with its memory / without {ratio:.2f} (target at most 1.15)")
        if args.before:
            before = results["before, with its memory"][0] / results["before, no memory"][0]
            print(f"  the build before: with its memory / without {before:.2f}")
        memories = os.path.join(home, "memories")
        size = sum(os.path.getsize(os.path.join(memories, f)) for f in os.listdir(memories))
        listing = subprocess.run(["find", src, "-type", "f", "-printf", "%P\n"],
                                 stdout=subprocess.PIPE, check=True).stdout
        print(f"  memory file {size} bytes, listing of the source's files {len(listing)} bytes: "
              f"{size / len(listing):.2f} of it")
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([os.path.join(args.build, "bench", "bench-memory"), "--files",
                        str(args.files), scratch], check=True)


if __name__ == "__main__":
    main()
