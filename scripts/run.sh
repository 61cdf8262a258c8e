#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the program with the
# given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
"$root/scripts/build.sh" release >&2
exec "$root/build-release/src/app/bramblequist" "$@"
