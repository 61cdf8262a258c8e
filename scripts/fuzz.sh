#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ -fsanitize=fuzzer,address,undefined
# and runs each for a bounded time, one after the other.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...] [-- LIBFUZZER_OPTION...]
#
# SECONDS (default 60) is the time of each target. TARGETs are masks, projects and
# command-line; none names them all. Options after "--" go to libFuzzer (e.g. -fork=8).
# Each target's binary, growing corpus and crash artifacts live in build-fuzz/TARGET/
# (or $BQ_FUZZ_DIR/TARGET/); the seeds in fuzz/ are read but never written.
# Exit status: 0 when every run ended clean, else the first non-zero status of
# libFuzzer (a crash, a broken promise, a leak or a timeout), of the build, or 1 for a
# target whose sources are missing (a target that cannot run has not passed).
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
  apt-get install -y --no-install-recommends clang libclang-rt-14-dev >&2
  cxx=clang++
fi

# TARGET: the fuzzer's source, the core sources it links, its seed corpus, its
# dictionary (or none) and the longest input worth trying.
describe() {
  case "$1" in
    masks)
      main=fuzz/fuzz_masks.cpp
      sources=(src/filters/mask_list.cpp src/filters/mask_match.cpp)
      seeds=fuzz/corpus-masks dict="" max_len=1024 ;;
    projects)
      main=fuzz/fuzz_projects_reader.cpp
      sources=(src/projects/project_tree.cpp src/projects/projects_file.cpp
               src/projects/projects_format.cpp)
      seeds=fuzz/corpus dict=fuzz/projects.dict max_len=8192 ;;
    command-line)
      main=fuzz/fuzz_command_line.cpp
      sources=(src/runs/command_line.cpp src/core/text.cpp)
      seeds=fuzz/corpus-command-line dict=fuzz/command-line.dict max_len=512 ;;
    *)
      echo "fuzz: no target named $1 (masks, projects, command-line)" >&2
      exit 2 ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  describe "$target"
  missing=0
  for file in "$main" "${sources[@]}" "$seeds"; do
    [[ -e "$root/$file" ]] || { echo "fuzz: $target: missing $file" >&2; missing=1; }
  done
  if ((missing)); then
    echo "fuzz: $target FAILED, its sources are not all in the tree" >&2
    ((status)) || status=1
    continue
  fi
  dir="$out/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  echo "fuzz: building $target with $cxx" >&2
  if ! "$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -Wall -Wextra -I"$root/src" "$root/$main" "${sources[@]/#/$root/}" -o "$dir/fuzzer"; then
    status=1
    continue
  fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
           -artifact_prefix="$dir/artifacts/" -print_final_stats=1)
  [[ -n "$dict" ]] && options+=(-dict="$root/$dict")
  echo "fuzz: running $target for ${seconds}s" >&2
  code=0
  "$dir/fuzzer" "${options[@]}" "$@" "$dir/corpus" "$root/$seeds" || code=$?
  if ((code)); then
    echo "fuzz: $target FAILED (status $code); inputs in $dir/artifacts/" >&2
    ((status)) || status=$code
  else
    echo "fuzz: $target ran clean for ${seconds}s" >&2
  fi
done
exit "$status"
