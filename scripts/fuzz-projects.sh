#!/usr/bin/env bash
# Builds the libFuzzer target for the projects file reader (fuzz/fuzz_projects_reader.cpp)
# with clang++ -fsanitize=fuzzer,address and runs it for a bounded time.
#
#   scripts/fuzz-projects.sh [SECONDS] [LIBFUZZER_OPTION...]
#
# SECONDS defaults to 60. Extra arguments go to libFuzzer (e.g. -fork=8). The binary,
# the growing corpus and any crash artifacts live in build-fuzz/ (or $BQ_FUZZ_DIR); the
# seeds in fuzz/corpus are read but never written. Exit status: 0 when the run ended
# clean, libFuzzer's own non-zero status when it found a crash, a leak or a timeout.
set -euo pipefail

seconds="${1:-60}"
[[ $# -gt 0 ]] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
  echo "usage: $0 [SECONDS] [LIBFUZZER_OPTION...]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${BQ_FUZZ_DIR:-$root/build-fuzz}"

cxx=""
for candidate in "${CXX_FUZZ:-}" clang++ clang++-14; do
  if [[ -n "$candidate" ]] && command -v "$candidate" >/dev/null; then
    cxx="$candidate"
    break
  fi
done
if [[ -z "$cxx" ]]; then
  echo "fuzz-projects: installing clang (apt-get)" >&2
  apt-get install -y --no-install-recommends clang >&2
  cxx=clang++
fi

mkdir -p "$out/corpus" "$out/artifacts"
sources=(
  "$root/fuzz/fuzz_projects_reader.cpp"
  "$root/src/projects/project_tree.cpp"
  "$root/src/projects/projects_file.cpp"
  "$root/src/projects/projects_format.cpp"
)
echo "fuzz-projects: building with $cxx" >&2
"$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address \
  -Wall -Wextra -I"$root/src" "${sources[@]}" -o "$out/fuzz_projects_reader"

echo "fuzz-projects: running for ${seconds}s" >&2
exec "$out/fuzz_projects_reader" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -max_len=8192 \
  -dict="$root/fuzz/projects.dict" \
  -artifact_prefix="$out/artifacts/" \
  -print_final_stats=1 \
  "$@" \
  "$out/corpus" "$root/fuzz/corpus"
