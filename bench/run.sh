#!/usr/bin/env bash
# Builds a release binary and runs the status benchmark; fixtures are made once in
# bench/fixtures. Needs python3, find and rsync.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
command -v rsync >/dev/null || apt-get install -y -qq rsync python3 >&2
"$root/scripts/build.sh" release >&2
python3 "$root/bench/run_status_bench.py" --binary "$root/build-release/src/tools/bramblequist-status" \
  --gui-binary "$root/build-release/src/app/bramblequist" "$@"
