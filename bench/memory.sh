#!/usr/bin/env bash
# The memory of full synchronise: the wide pair's full-synchronise status run with and
# without its memory, beside the floors, and a memory of a million files saved and read.
# Builds in build-bench with at most BQ_JOBS (default 4) jobs. Needs python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBQ_BUILD_BENCH=ON \
  -DBQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j "${BQ_JOBS:-4}" --target bench-memory bench-floors \
  bramblequist-status >&2
python3 "$root/bench/run_memory_bench.py" --build "$root/build-bench" "$@"
