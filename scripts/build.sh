#!/usr/bin/env bash
# Configures and builds with a preset of CMakePresets.json (default release) into its
# directory, or into $BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
build_dir=${BUILD_DIR:-$root/build-$preset}
(cd "$root" && cmake --preset "$preset" -B "$build_dir" >/dev/null)
cmake --build "$build_dir" -j "$(nproc)"
