#!/usr/bin/env bash
# Builds a release binary and the floor walks (bench-floors, in build-bench) and runs the
# status benchmark; fixtures are made once in bench/fixtures. Needs python3, find and rsync.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
command -v rsync >/dev/null || apt-get install -y -qq rsync python3 >&2
"$root/scripts/build.sh" release >&2
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBQ_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-bench" --target bench-floors >&2
python3 "$root/bench/run_status_bench.py" --binary "$root/build-release/src/tools/bramblequist-status" \
  --gui-binary "$root/build-release/src/app/bramblequist" --floors "$root/build-bench/bench/bench-floors" "$@"
