#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the program with the
# given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
BUILD_DIR=$root/build-release "$root/scripts/build.sh" Release >&2
exec "$root/build-release/src/app/bramblequist" "$@"
