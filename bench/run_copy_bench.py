#!/usr/bin/env python3
"""Times the copy of a fixture into an empty destination by the headless copy (a status
run of the pair, then the copy), by the window program running the same pair as an
unattended project item, by cp -a and by rsync -a, in one run, and prints medians and
ratios. Before every timed run the destination is removed, dirty pages are written back
and the source is read back into the page cache, so that every tool starts from the
same state and the figures do not measure the disk's reads. A run that exits non-zero
or leaves the destination unlike the source ends the benchmark: its time means nothing.

The window program runs without a display (Qt's offscreen platform, the window hidden
as an unattended run hides it); with --xvfb DISPLAY also on that X server with its
window shown, so that every progress step it shows is painted."""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# make_copy_fixture.py builds these; the status benchmark's make_fixture.py the others,
# whose source trees are copied here.
COPY_KINDS = ("large", "small")
STATUS_KINDS = ("flat", "wide")


def warm(src):
    for root, _, files in os.walk(src):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                while f.read(1 << 20):
                    pass


def tree_summary(root):
    """Directories, files and bytes below `root` (links not followed)."""
    dirs = files = size = 0
    for here, dirnames, filenames in os.walk(root):
        dirs += len(dirnames)
        for name in filenames:
            files += 1
            size += os.lstat(os.path.join(here, name)).st_size
    return dirs, files, size


class WindowProgram:
    """The window program, given a ProgramDir whose projects.txt holds the one pair
    SRC <=> DST as item 1 (project "Bench" is item 0), and its own settings."""

    def __init__(self, binary, src, dst, display=None):
        self.binary = binary
        self.display = display
        self.home = tempfile.mkdtemp(prefix="bq-bench-home-")
        config = os.path.join(self.home, "config", "Tarnhollow")
        os.makedirs(config)
        lines = ["[Total Entries - 3.0 Beta 2]", "2", "Bench", "1", f"{src} <=> {dst}", "*.*", ""]
        with open(os.path.join(self.home, "projects.txt"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        # Shown on a display, so that the window paints what it shows.
        minimise = 1 if display is None else 0
        with open(os.path.join(config, "Bramblequist.conf"), "w") as f:
            f.write("[General]\nBreak%20on%20Automate%20errors=0\n"
                    f"Minimize%20when%20working%20unattended={minimise}\n"
                    "WindowX=246\nWindowY=106\nWindowW=593\nWindowH=426\n")

    def command(self):
        return [self.binary, "oneway", "item", "1"]

    def environment(self):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        if self.display is None:
            env["QT_QPA_PLATFORM"] = "offscreen"
        else:
            env["DISPLAY"] = self.display
        env["BRAMBLEQUIST_HOME"] = self.home
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, "config")
        env["XDG_RUNTIME_DIR"] = self.home
        return env

    def check_log(self, files):
        """The run's log must report every file copied."""
        path = os.path.join(self.home, "log.txt")
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace")
        os.remove(path)
        if f"Total files copied : {files}\r\n" not in text:
            sys.exit(f"{self.binary}: the log does not report {files} files copied:\n"
                     + text[-500:])

    def close(self):
        shutil.rmtree(self.home)


def system_seconds():
    """Kernel time of the children waited for so far."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_stime


def run_timed(cmd, env=None):
    """The process of one run, its seconds and its kernel seconds."""
    system = system_seconds()
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    return proc, time.perf_counter() - start, system_seconds() - system


SYSTEM = {}  # kernel seconds of each tool's runs, by name


def timed(name, cmd, src, dst, expected, env=None, after=None):
    """Seconds of one run of `cmd` into an emptied `dst`."""
    if os.path.exists(dst):
        shutil.rmtree(dst)
    os.makedirs(dst)
    os.sync()
    warm(src)
    proc, elapsed, system = run_timed(cmd, env)
    SYSTEM.setdefault(name, []).append(system)
    if proc.returncode != 0:
        sys.exit(f"{name} failed with {proc.returncode}: {proc.stderr.decode()[-500:]}")
    got = tree_summary(dst)
    if got != expected:
        sys.exit(f"{name} left the destination unlike the source: "
                 f"(dirs, files, bytes) {got} instead of {expected}")
    if after is not None:
        after()
    return elapsed


def start_xvfb(display):
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = f"/tmp/.X11-unix/X{display.lstrip(':')}"
    for _ in range(100):
        if os.path.exists(socket):
            return server
        time.sleep(0.05)
    server.kill()
    sys.exit(f"Xvfb did not start on {display}")


def deletion_bench(args, src, logdir):
    """A master synchronise of a source that holds one file into a copy of `src`, which
    deletes every other file and directory (nothing kept in the trash), beside rm -rf of
    the same copy. Each run starts from a fresh copy made with cp -a, not timed."""
    base = os.path.join(args.fixtures, "delete-run")
    lone = os.path.join(base, "src")
    dst = os.path.join(base, "dst")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(lone)
    with open(os.path.join(lone, "kept"), "w") as f:
        f.write("kept\n")
    mirror = ["--method", "master", "--no-trash", "--log-dir", logdir, lone, dst]
    tools = {"bramblequist-copy --method master": [args.binary] + mirror}
    if args.before:
        tools["before"] = [args.before] + mirror
    tools["rm -rf"] = ["rm", "-rf", dst]
    samples = {name: [] for name in tools}
    system = {name: [] for name in tools}
    for _ in range(args.runs):
        for name, cmd in tools.items():
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["cp", "-a", src, dst], check=True)
            os.sync()
            proc, elapsed, kernel = run_timed(cmd)
            if proc.returncode != 0:
                sys.exit(f"{name} failed with {proc.returncode}: {proc.stderr.decode()[-500:]}")
            left = sorted(os.listdir(dst)) if os.path.exists(dst) else []
            if left not in ([], ["kept"]):
                sys.exit(f"{name} left {len(left)} entries at the top of the destination")
            samples[name].append(elapsed)
            system[name].append(kernel)
    shutil.rmtree(base, ignore_errors=True)
    rm = statistics.median(samples["rm -rf"])
    print(f"\ndeleting the copy of {src}: median of {args.runs} runs")
    for name in tools:
        secs = statistics.median(samples[name])
        print(f"  {name:36s} {secs:8.3f} s  this/rm -rf {secs / rm:5.2f}  "
              f"system {statistics.median(system[name]):7.3f} s", flush=True)


def with_threads(env, count):
    env = dict(os.environ if env is None else env)
    env["BRAMBLEQUIST_THREADS"] = str(count)
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="bramblequist-copy")
    parser.add_argument("--gui-binary", help="bramblequist, the window program")
    parser.add_argument("--baseline", help="an older bramblequist-copy, timed beside ours "
                        "with one thread")
    parser.add_argument("--xvfb", metavar="DISPLAY",
                        help="also time the window program shown on a new Xvfb there")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--kinds", default="large,small,flat,wide")
    parser.add_argument("--cores", default="all", help="all, one, or all,one")
    parser.add_argument("--no-rsync", action="store_true")
    parser.add_argument("--floor", help="bench-floors, whose pool copy is timed beside the "
                        "tools with all cores")
    parser.add_argument("--delete", action="store_true",
                        help="also time a master synchronise that deletes a copy of each "
                        "fixture beside rm -rf of it")
    parser.add_argument("--delete-only", action="store_true",
                        help="--delete without the copies")
    parser.add_argument("--temporary-names", action="store_true",
                        help="also time bramblequist-copy as on a file system without unnamed "
                        "files (BRAMBLEQUIST_NO_UNNAMED_FILES=1), pipelined and with one thread")
    parser.add_argument("--before", metavar="BINARY",
                        help="an earlier bramblequist-copy, timed beside ours with the same "
                        "threads")
    parser.add_argument("--nofile", type=int, metavar="N",
                        help="also time bramblequist-copy, pipelined and with one thread, under "
                        "a descriptor limit of N (prlimit --nofile=N)")
    args = parser.parse_args()
    logdir = tempfile.mkdtemp(prefix="bq-copy-bench-")
    dst = os.path.join(args.fixtures, "copy-out")
    xvfb = start_xvfb(args.xvfb) if args.xvfb and args.gui_binary else None
    try:
        for kind in args.kinds.split(","):
            if kind in COPY_KINDS:
                src = os.path.join(args.fixtures, "copy-" + kind, "src")
                maker = [os.path.join(HERE, "make_copy_fixture.py"), src, kind]
            elif kind in STATUS_KINDS:
                src = os.path.join(args.fixtures, kind, "src")
                maker = [os.path.join(HERE, "make_fixture.py"), os.path.dirname(src), kind]
            else:
                sys.exit(f"unknown fixture {kind}")
            if not os.path.isdir(src):
                print(f"building fixture {kind} ...", flush=True)
                subprocess.run([sys.executable] + maker, check=True)
            expected = tree_summary(src)
            for cores in [] if args.delete_only else args.cores.split(","):
                if cores not in ("all", "one"):
                    sys.exit(f"unknown --cores {cores}")
                pin = ["taskset", "-c", "0"] if cores == "one" else []
                tools = {"bramblequist-copy": (pin + [args.binary, "--log-dir", logdir, src, dst],
                                               None, None)}
                if args.baseline:
                    tools["bramblequist-copy, 1 thread"] = (
                        tools["bramblequist-copy"][0], with_threads(None, 1), None)
                    tools["baseline, 1 thread"] = (
                        pin + [args.baseline, "--log-dir", logdir, src, dst],
                        with_threads(None, 1), None)
                if args.before:
                    tools["before"] = (pin + [args.before, "--log-dir", logdir, src, dst], None,
                                       None)
                if args.temporary_names:
                    env = dict(os.environ)
                    env["BRAMBLEQUIST_NO_UNNAMED_FILES"] = "1"
                    tools["temporary names"] = (tools["bramblequist-copy"][0], env, None)
                    tools["temporary names, 1 thread"] = (tools["bramblequist-copy"][0],
                                                          with_threads(env, 1), None)
                if args.nofile:
                    limit = ["prlimit", f"--nofile={args.nofile}:{args.nofile}"]
                    tools[f"{args.nofile} descriptors"] = (
                        limit + tools["bramblequist-copy"][0], None, None)
                    tools[f"{args.nofile} descriptors, 1 thread"] = (
                        limit + tools["bramblequist-copy"][0], with_threads(None, 1), None)
                windows = []
                if args.gui_binary:
                    displays = [None] + ([args.xvfb] if xvfb else [])
                    for display in displays:
                        program = WindowProgram(args.gui_binary, src, dst, display)
                        windows.append(program)
                        name = "bramblequist" + (" (offscreen)" if display is None else " (Xvfb)")
                        tools[name] = (pin + program.command(), program.environment(),
                                       lambda p=program: p.check_log(expected[1]))
                if args.floor and cores == "all":
                    # Into the destination itself, which the floor makes as cp -a would.
                    tools["copy floor"] = ([args.floor, "--copy", src, dst], None, None)
                tools["cp -a"] = (pin + ["cp", "-a", src + "/.", dst], None, None)
                if not args.no_rsync:
                    tools["rsync -a"] = (pin + ["rsync", "-a", src + "/", dst + "/"], None, None)
                samples = {name: [] for name in tools}
                # Interleaved, so that a drift of the machine affects every tool alike.
                for _ in range(args.runs):
                    for name, (cmd, env, after) in tools.items():
                        samples[name].append(timed(name, cmd, src, dst, expected, env, after))
                shutil.rmtree(dst)
                for program in windows:
                    program.close()
                os.remove(os.path.join(logdir, "log.txt"))
                medians = {name: statistics.median(s) for name, s in samples.items()}
                cp = medians["cp -a"]
                system = {name: statistics.median(SYSTEM.pop(name)) for name in tools}
                where = "all cores" if cores == "all" else "one core (taskset -c 0)"
                print(f"\n{kind}, {where}: {expected[1]} files in {expected[0]} directories; "
                      f"median of {args.runs} runs into an empty destination, warm source")
                for name, secs in medians.items():
                    print(f"  {name:30s} {secs:8.3f} s  this/cp -a {secs / cp:5.2f}  "
                          f"system {system[name]:7.3f} s ({system[name] / system['cp -a']:4.2f})",
                          flush=True)
                if args.baseline:
                    ratio = medians["bramblequist-copy, 1 thread"] / medians["baseline, 1 thread"]
                    print(f"  one thread against the baseline: {ratio:5.3f}", flush=True)
            if args.delete or args.delete_only:
                deletion_bench(args, src, logdir)
    finally:
        if xvfb is not None:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(logdir, ignore_errors=True)


if __name__ == "__main__":
    main()
