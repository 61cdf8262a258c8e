#!/usr/bin/env bash
# Builds a release binary and runs the drive benchmark (as root: it makes exFAT and NTFS
# images and mounts them through exfat-fuse and ntfs-3g on loop devices); the source of
# 10,000 small files is made once in bench/fixtures/drive-small. Needs python3, cp,
# rsync, exfatprogs, exfat-fuse and ntfs-3g; --baseline BINARY also times an older copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
command -v rsync >/dev/null || apt-get install -y -qq rsync python3 >&2
"$root/scripts/build.sh" release >&2
python3 "$root/bench/run_drive_bench.py" --binary "$root/build-release/src/tools/bramblequist-copy" "$@"
