#!/usr/bin/env bash
# Times the status run and the floor walks through a slow share: bench-latency-fs (FUSE)
# mounted over a fixture of 2 x 10,000 files in 2 x 250 directories, waiting a fixed delay
# in every getattr and readdir. Installs fuse3 and libfuse3-dev where missing; skips with
# a message (exit 0) where FUSE cannot be mounted; always unmounts.
#
#   bench/share.sh [--delay-us N (300)] [--runs N (3)] [--threads N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
delay=300
runs=3
threads=$(($(nproc) < 32 ? $(nproc) : 32))
while [ $# -gt 0 ]; do
  case "$1" in
    --delay-us) delay=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    *) echo "usage: bench/share.sh [--delay-us N] [--runs N] [--threads N]" >&2; exit 2 ;;
  esac
done

"$root/scripts/deps.sh" >&2
missing=()
for package in fuse3 libfuse3-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
fi
"$root/scripts/build.sh" release >&2
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBQ_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-bench" --target bench-floors bench-latency-fs >&2

fixture=$root/bench/fixtures/share
[ -d "$fixture/src" ] || python3 "$root/bench/make_fixture.py" "$fixture" share

skip() {
  echo "share benchmark skipped: FUSE cannot be mounted here ($1)"
  exit 0
}
[ -c /dev/fuse ] || skip "no /dev/fuse"

mnt=$(mktemp -d "${TMPDIR:-/tmp}/bq-share.XXXXXX")
fs_pid=
cleanup() {
  fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  if [ -n "$fs_pid" ] && kill -0 "$fs_pid" 2>/dev/null; then
    kill "$fs_pid" 2>/dev/null || true
    wait "$fs_pid" 2>/dev/null || true
  fi
  rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# libfuse serves at most 10 requests at once unless told otherwise: too few for the pool.
"$root/build-bench/bench/bench-latency-fs" --delay-us "$delay" "$fixture" "$mnt" -f \
  -o max_threads=64 2>"$mnt.log" &
fs_pid=$!
for _ in $(seq 100); do
  mountpoint -q "$mnt" && break
  kill -0 "$fs_pid" 2>/dev/null || break
  sleep 0.05
done
if ! mountpoint -q "$mnt"; then
  reason=$(tr '\n' ' ' <"$mnt.log" | sed 's/ *$//')
  rm -f "$mnt.log"
  skip "${reason:-the mount did not appear}"
fi
rm -f "$mnt.log"

echo "through bench-latency-fs, ${delay} us per getattr and readdir, $threads pool threads:"
python3 - "$root" "$mnt" "$runs" "$threads" "$fixture" "$delay" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

root, mnt, runs, threads, fixture, delay = sys.argv[1:]
runs, threads = int(runs), int(threads)
sys.path.insert(0, os.path.join(root, "bench"))
from run_status_bench import floor_tools, print_results, timed  # noqa: E402

FS = [os.path.join(root, "build-bench/bench/bench-latency-fs"), "--delay-us", delay, fixture,
      mnt, "-f", "-o", "max_threads=64"]


def remount():
    """A fresh mount: the kernel holds no name or attribute of the tree, as a client that
    comes to the share anew, so that no run walks on what another left cached."""
    subprocess.run(["fusermount3", "-u", mnt], check=True)
    while os.path.ismount(mnt):
        time.sleep(0.01)
    subprocess.Popen(FS, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.ismount(mnt):
        if time.monotonic() > deadline:
            sys.exit("bench-latency-fs did not mount again")
        time.sleep(0.01)


def measure(cmd):
    """Median of the runs after a warm one, each on a fresh mount."""
    samples = []
    for _ in range(runs + 1):
        remount()
        samples.append(timed(cmd))
    samples = samples[1:]
    return statistics.median(s[0] for s in samples), max(s[1] for s in samples)


src, dst = os.path.join(mnt, "src"), os.path.join(mnt, "dst")
tools = {"bramblequist-status": [os.path.join(root, "build-release/src/tools/bramblequist-status"),
                                 "--method", "master", src, dst]}
tools.update(floor_tools(os.path.join(root, "build-bench/bench/bench-floors"), threads, src, dst))
results = {name: measure(cmd) for name, cmd in tools.items()}
print_results(f"share: median of {runs} runs", results, "bramblequist-status")
ours = results["bramblequist-status"][0]
pool = results[f"pool walk ({threads} threads)"][0]
one = results["one-thread walk"][0]
print(f"  share: status run / pool walk ({threads} threads) {ours / pool:.2f} (target at most 2)")
print(f"  share: one-thread walk / status run {one / ours:.2f} (target at least 5)")
EOF
