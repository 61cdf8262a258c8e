#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, once
# more under AddressSanitizer + UndefinedBehaviorSanitizer (leaks reported). Any failure
# or sanitizer report makes the exit code non-zero. Between the two, each fuzz target
# runs briefly (scripts/fuzz.sh).
# BQ_QUICK=1 skips the sanitizer and fuzz passes, for a quick local check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
jobs=$(nproc)
# Test runs of every pass; any failure stops the script before the summary.
passed=0

count_tests() {  # BUILD_DIR [CTEST ARGS...]: adds the tests the pass ran to $passed
  local dir=$1
  shift
  local n
  n=$(cd "$dir" && ctest -N "$@" | sed -n 's/^Total Tests: //p')
  passed=$((passed + ${n:-0}))
}

run_suite() {  # NAME BUILD_DIR BUILD_TYPE [CMAKE ARGS...]
  local name=$1 dir=$2 type=$3
  shift 3
  echo "== $name build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $name tests"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
  count_tests "$dir"
}

run_suite plain "${BUILD_DIR:-$root/build}" RelWithDebInfo -DBQ_SANITIZE=

# A short bounded pass of every fuzz target over its seed corpus, where clang and
# libFuzzer are there; BQ_FUZZ_SECONDS sets each target's time (0 skips the pass).
fuzz_seconds=${BQ_FUZZ_SECONDS:-20}
if [ "${BQ_QUICK:-0}" != 1 ] && [ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null &&
  [ -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
  rm -rf "$root/build-fuzz-ci"
  BQ_FUZZ_DIR="$root/build-fuzz-ci" "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi

if [ "${BQ_QUICK:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  run_suite "address+undefined" "$root/build-asan" Debug -DBQ_SANITIZE=address,undefined
fi

if [ "${BQ_QUICK:-0}" != 1 ]; then
  # Only the tests whose runs cross threads; Qt itself is not instrumented, so the port
  # hands calls over with std::mutex, which ThreadSanitizer sees.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
  echo "== thread build"
  cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBQ_SANITIZE=thread >/dev/null
  cmake --build "$root/build-tsan" -j "$jobs" --target test_project_run test_project_page test_main_window
  echo "== thread tests"
  (cd "$root/build-tsan" && ctest --output-on-failure -j "$jobs" -R 'project_run|project_page|main_window')
  count_tests "$root/build-tsan" -R 'project_run|project_page|main_window'
fi

# Every pass counted together, in the plain form a reader of the log looks for.
echo "tests: $passed passed, 0 failed"
