#!/usr/bin/env bash
# Builds a release binary and runs the copy benchmark; fixtures are made once in
# bench/fixtures (about 2.3 GB, and the flat and wide trees of the status benchmark).
# Needs python3, cp, rsync and taskset; --xvfb :61 also times the window shown on Xvfb,
# --cores all,one also pinned to one core, --baseline BINARY an older headless copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
command -v rsync >/dev/null || apt-get install -y -qq rsync python3 util-linux >&2
"$root/scripts/build.sh" release >&2
python3 "$root/bench/run_copy_bench.py" --binary "$root/build-release/src/tools/bramblequist-copy" \
  --gui-binary "$root/build-release/src/app/bramblequist" "$@"
