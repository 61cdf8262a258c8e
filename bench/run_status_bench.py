#!/usr/bin/env python3
"""Times the status preview against a plain metadata walk (find) and rsync's dry run on
the same fixtures, warm cache, in one run, and prints medians, ratios and peak RSS.

With --floors it also times our own floors (bench-floors): readdir + fstatat of every
entry on one thread and over a pool of threads (all cores, at most 32, or --threads), and
the status preview pinned to one core, and prints the status run's ratio to each. Both
walks must count the same entries, as many as find lists below the two roots.

With --gui-binary it also times the status run of the window program, unattended
without a display, against the status preview on the same pair. So that the window
program plans and copies nothing, that pair is the fixture's source and its twin: a
copy of the source in which 3% of the files are an hour newer, which one way lists as
"Older" and, under the default copy option, leaves alone. A run that exits non-zero, or
lists or logs other than expected, ends the benchmark."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_copy_bench import WindowProgram  # noqa: E402

TWIN_SHARE = 33  # every 33rd file of the twin is newer


def timed(cmd, env=None, rows=None):
    start = time.perf_counter()
    out = subprocess.PIPE if rows is not None else subprocess.DEVNULL
    with tempfile.TemporaryFile() as errors:
        proc = subprocess.Popen(cmd, stdout=out, stderr=errors, env=env)
        listed = proc.stdout.read().count(b"\n") if rows is not None else None
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        # Every tool must have seen the whole of both trees: the preview's 1 (a directory
        # it could not read) is a partial, faster scan, and no figure to compare.
        if code != 0:
            errors.seek(0)
            sys.exit(f"{cmd[0]} failed with {code}: "
                     f"{errors.read().decode(errors='replace')[-500:]}")
    if rows is not None and listed != rows:
        sys.exit(f"{cmd[0]} listed {listed} rows instead of {rows}")
    return elapsed, usage.ru_maxrss / 1024.0


def measure(cmd, runs, env=None, rows=None, after=None):
    timed(cmd, env, rows)  # warm the page cache and the binary
    samples = []
    for _ in range(runs):
        samples.append(timed(cmd, env, rows))
        if after is not None:
            after()
    return statistics.median(s[0] for s in samples), max(s[1] for s in samples)


def measure_interleaved(tools, runs):
    """Each command once to warm, then `runs` rounds of every command in turn, so that a
    drift of the machine reaches them alike: for two builds side by side."""
    for cmd in tools.values():
        timed(cmd)
    samples = {name: [] for name in tools}
    for _ in range(runs):
        for name, cmd in tools.items():
            samples[name].append(timed(cmd))
    return {name: (statistics.median(s[0] for s in got), max(s[1] for s in got))
            for name, got in samples.items()}


def make_twin(src, twin):
    """The twin of `src`, built once; answers how many of its files are newer."""
    newer = 0
    marker = os.path.join(os.path.dirname(twin), "twin.done")
    if not os.path.exists(marker):
        shutil.rmtree(twin, ignore_errors=True)
        subprocess.run(["cp", "-a", src, twin], check=True)
    index = 0
    for root, dirs, files in os.walk(twin):
        dirs.sort()
        for name in sorted(files):
            index += 1
            if index % TWIN_SHARE:
                continue
            newer += 1
            if not os.path.exists(marker):
                path = os.path.join(root, name)
                mtime = os.lstat(path).st_mtime + 3600
                os.utime(path, (mtime, mtime), follow_symlinks=False)
    with open(marker, "w") as f:
        f.write(f"{newer}\n")
    return newer


def floor_tools(floors, threads, src, dst):
    """The floor walks of the pair, after a check that both count what find lists."""
    check = subprocess.run([floors, "--threads", str(threads), "--walk", "both", src, dst],
                           stdout=subprocess.PIPE, text=True)
    if check.returncode != 0:
        sys.exit(f"{floors} failed with {check.returncode}")
    counts = {int(line.split(": ")[1].split()[0]) for line in check.stdout.splitlines()}
    listed = subprocess.run(["find", src, dst], stdout=subprocess.PIPE, check=True).stdout
    expected = listed.count(b"\n") - 2  # find lists the two roots too
    if counts != {expected}:
        sys.exit(f"{floors} counted {sorted(counts)} entries, find {expected}")
    tools = {
        "one-thread walk": [floors, "--walk", "one", src, dst],
        f"pool walk ({threads} threads)": [floors, "--threads", str(threads), "--walk", "pool",
                                           src, dst],
    }
    return tools


def print_floor_ratios(kind, results, threads):
    ours = results["bramblequist-status"][0]
    pool = results[f"pool walk ({threads} threads)"][0]
    one = results["one-thread walk"][0]
    print(f"  {kind}: status run / pool walk ({threads} threads) {ours / pool:.2f}"
          + (" (target at most 3)" if kind == "wide" else ""))
    print(f"  {kind}: status run / one-thread walk {ours / one:.2f}")
    if "bramblequist-status, 1 core" in results:
        pinned = results["bramblequist-status, 1 core"][0]
        print(f"  {kind}: status run on one core / one-thread walk {pinned / one:.2f}")
        pinnedWalk = results["one-thread walk, 1 core"][0]
        print(f"  {kind}: status run on one core / one-thread walk on that core "
              f"{pinned / pinnedWalk:.2f}" + (" (target at most 1.1)" if kind == "wide" else ""))


def print_own_ratios(kind, results):
    """The ratios of the status run that need no floors."""
    ours = results["bramblequist-status"][0]
    print(f"  {kind}: status run / find {ours / results['find'][0]:.2f}"
          + (" (target at most 1.0)" if kind == "flat" else ""))
    if kind == "wide":
        print(f"  {kind}: peak RSS of the status run {results['bramblequist-status'][1]:.1f} MB"
              " (target below 100)")
    if "earlier build" in results:
        single = results["bramblequist-status, 1 thread"][0]
        print(f"  {kind}: one thread / the earlier build {single / results['earlier build'][0]:.2f}"
              " (target at most 1.05)")


def print_results(title, results, ours_name):
    ours = results[ours_name][0]
    print(title)
    for name, (secs, rss) in results.items():
        print(f"  {name:28s} {secs:8.3f} s  peak RSS {rss:8.1f} MB  "
              f"{ours_name}/this {ours / secs:5.2f}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="bramblequist-status")
    parser.add_argument("--gui-binary", help="bramblequist, the window program")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--floors", help="bench-floors, the metadata walks of our own")
    parser.add_argument("--baseline",
                        help="the bramblequist-status of an earlier build, timed beside ours "
                             "on one thread (BRAMBLEQUIST_THREADS=1)")
    parser.add_argument("--threads", type=int,
                        default=min(len(os.sched_getaffinity(0)), 32),
                        help="the pool walk's threads (default: the cores, at most 32)")
    parser.add_argument("--before", metavar="BINARY",
                        help="the bramblequist-status of the build before a change, timed "
                             "interleaved with ours on all cores and on one thread")
    parser.add_argument("--kinds", default="wide,flat")
    args = parser.parse_args()
    for kind in args.kinds.split(","):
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
            "bramblequist-status, 1 thread": ["env", "BRAMBLEQUIST_THREADS=1", args.binary,
                                              "--method", "master", src, dst],
        }
        if args.baseline:
            tools["earlier build"] = ["env", "BRAMBLEQUIST_THREADS=1", args.baseline,
                                      "--method", "master", src, dst]
        if args.floors:
            tools.update(floor_tools(args.floors, args.threads, src, dst))
            if shutil.which("taskset"):
                tools["bramblequist-status, 1 core"] = ["taskset", "-c", "0"] + \
                    tools["bramblequist-status"]
                tools["one-thread walk, 1 core"] = ["taskset", "-c", "0"] + \
                    tools["one-thread walk"]
        if args.before:
            ours = tools["bramblequist-status"]
            side = {"bramblequist-status": ours,
                    "before": [args.before] + ours[1:],
                    "bramblequist-status, 1 thread": ["env", "BRAMBLEQUIST_THREADS=1"] + ours,
                    "before, 1 thread": ["env", "BRAMBLEQUIST_THREADS=1", args.before] + ours[1:]}
            side = measure_interleaved(side, args.runs)
            print_results(f"\n{kind}: beside the build before, interleaved, median of "
                          f"{args.runs} warm runs", side, "bramblequist-status")
            for threads in ("", ", 1 thread"):
                ratio = side["bramblequist-status" + threads][0] / side["before" + threads][0]
                print(f"  {kind}{threads or ', all cores'}: this / before {ratio:.3f}", flush=True)
        results = {name: measure(cmd, args.runs) for name, cmd in tools.items()}
        print_results(f"\n{kind}: median of {args.runs} warm runs", results, "bramblequist-status")
        print_own_ratios(kind, results)
        if args.floors:
            print_floor_ratios(kind, results, args.threads)

        if not args.gui_binary:
            continue
        twin = os.path.join(root, "twin")
        rows = make_twin(src, twin)
        program = WindowProgram(args.gui_binary, src, twin)
        log = os.path.join(program.home, "log.txt")

        def check_log():
            with open(log, "rb") as f:
                text = f.read()
            os.remove(log)
            if not text.endswith(b"Status: All files are uptodate.\r\nNothing was done.\r\n"):
                sys.exit(f"{args.gui_binary} did something: {text[-300:]!r}")

        window = {
            "bramblequist-status": measure([args.binary, "--method", "oneway", src, twin],
                                           args.runs, rows=rows),
            "bramblequist (offscreen)": measure(program.command(), args.runs,
                                                env=program.environment(), after=check_log),
        }
        program.close()
        print_results(f"{kind}, one way against its twin ({rows} rows \"Older\"): "
                      f"median of {args.runs} warm runs", window, "bramblequist (offscreen)")


if __name__ == "__main__":
    main()
