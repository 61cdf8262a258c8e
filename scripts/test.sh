#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, once
# more under AddressSanitizer + UndefinedBehaviorSanitizer (leaks reported). Any failure
# or sanitizer report makes the exit code non-zero.
# BQ_QUICK=1 skips the sanitizer pass, for a quick local check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
jobs=$(nproc)

run_suite() {  # NAME BUILD_DIR BUILD_TYPE [CMAKE ARGS...]
  local name=$1 dir=$2 type=$3
  shift 3
  echo "== $name build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $name tests"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_suite plain "${BUILD_DIR:-$root/build}" RelWithDebInfo -DBQ_SANITIZE=

if [ "${BQ_QUICK:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  run_suite "address+undefined" "$root/build-asan" Debug -DBQ_SANITIZE=address,undefined
fi
