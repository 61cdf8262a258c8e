#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (CMake's fuzz preset: clang++ with
# -fsanitize=fuzzer,address,undefined) and runs each for a bounded time, one after the
# other.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...] [-- LIBFUZZER_OPTION...]
#
# SECONDS (default 60) is the time of each target. TARGETs are masks, projects and
# command-line; none names them all. Options after "--" go to libFuzzer (e.g. -fork=8).
# The build lives in build-fuzz/cmake/ (or $BQ_FUZZ_DIR/cmake/); each target's growing
# corpus and crash artifacts in build-fuzz/TARGET/; the seeds in fuzz/ are read but
# never written.
# Exit status: 0 when every run ended clean, else the first non-zero status of
# libFuzzer (a crash, a broken promise, a leak or a timeout), or of the build (a target
# that cannot be built has not passed).
set -euo pipefail

seconds="${1:-60}"
[[ $# -gt 0 ]] && shift
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -eq 0 ]]; then
  echo "usage: $0 [SECONDS] [TARGET...] [-- LIBFUZZER_OPTION...]" >&2
  exit 2
fi
targets=()
while [[ $# -gt 0 && "$1" != "--" ]]; do
  targets+=("$1")
  shift
done
[[ $# -gt 0 ]] && shift
((${#targets[@]})) || targets=(masks projects command-line)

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
  echo "fuzz: installing clang (apt-get)" >&2
  flock /tmp/bq-dpkg.lock apt-get install -y --no-install-recommends clang libclang-rt-14-dev >&2
  cxx=clang++
fi

# TARGET: its seed corpus, its dictionary (or none) and the longest input worth trying.
describe() {
  case "$1" in
    masks) seeds=fuzz/corpus-masks dict="" max_len=1024 ;;
    projects) seeds=fuzz/corpus dict=fuzz/projects.dict max_len=8192 ;;
    command-line) seeds=fuzz/corpus-command-line dict=fuzz/command-line.dict max_len=512 ;;
    *)
      echo "fuzz: no target named $1 (masks, projects, command-line)" >&2
      exit 2 ;;
  esac
}

for target in "${targets[@]}"; do describe "$target"; done
echo "fuzz: building ${targets[*]} with $cxx" >&2
build=(cmake --build "$out/cmake" -j "${BQ_JOBS:-$(nproc)}")
for target in "${targets[@]}"; do build+=(--target "fuzz-$target"); done
if ! cmake --preset fuzz -S "$root" -B "$out/cmake" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null ||
    ! "${build[@]}" >&2; then
  echo "fuzz: the build FAILED" >&2
  exit 1
fi

status=0
for target in "${targets[@]}"; do
  describe "$target"
  dir="$out/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
           -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
  [[ -n "$dict" ]] && options+=(-dict="$root/$dict")
  echo "fuzz: running $target for ${seconds}s" >&2
  code=0
  "$out/cmake/fuzz/fuzz-$target" "${options[@]}" "$@" "$dir/corpus" "$root/$seeds" || code=$?
  if ((code)); then
    echo "fuzz: $target FAILED (status $code); inputs in $dir/artifacts/" >&2
    ((status)) || status=$code
  else
    echo "fuzz: $target ran clean for ${seconds}s" >&2
  fi
done
exit "$status"
