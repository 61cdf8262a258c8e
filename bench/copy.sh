#!/usr/bin/env bash
# Builds a release binary and runs the copy benchmark; fixtures are made once in
# bench/fixtures (about 2.3 GB). Needs python3, cp and rsync.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
command -v rsync >/dev/null || apt-get install -y -qq rsync python3 >&2
"$root/scripts/build.sh" release >&2
python3 "$root/bench/run_copy_bench.py" --binary "$root/build-release/src/tools/bramblequist-copy" "$@"
