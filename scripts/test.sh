#!/usr/bin/env bash
# Installs what is missing, checks the layers and the format of the sources, builds
# (CMakePresets.json; warnings are errors) and runs every test: once in a plain build,
# once more under AddressSanitizer + UndefinedBehaviorSanitizer (leaks reported). Any
# failure or sanitizer report makes the exit code non-zero. Between the two, each fuzz
# target runs briefly (scripts/fuzz.sh).
# BQ_QUICK=1 skips the sanitizer and fuzz passes, for a quick local check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/check_layers.sh"
# Every tracked C++ source as .clang-format has it.
(cd "$root" && git ls-files -z -- '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror) ||
  { echo "format: run clang-format -i on the files above" >&2; exit 1; }
echo "format: every source is formatted"
jobs=${BQ_JOBS:-$(nproc)}
# What QtTest reported in every pass: test functions and rows passed, failed, skipped.
passed=0 failed=0 skipped=0
skipped_cases=()

# Adds what the last ctest run in BUILD_DIR reported to the counts, from each test's own
# output (its "Totals:" lines, one per test class). A test executable that failed
# without a QtTest failure (a crash, a timeout, a sanitizer report at exit) counts as
# one failure; one that passed without a "Totals:" line as one pass.
count_tests() {  # BUILD_DIR
  local report line p f s
  report=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; failedHere = 0; totals = 0; output = 0; next }
    /^Output:$/ { output = 1; next }
    /^<end of output>$/ { output = 0; next }
    output && /^Totals: / { p += $2; f += $4; s += $6; failedHere += $4; totals = 1 }
    output && /^SKIP   : / { sub(/^SKIP   : +/, ""); print "skip " name ": " $0 }
    !output && /^Test Failed/ && failedHere == 0 { f += 1; print "fail " name ": no QtTest failure reported (crash, timeout or sanitizer)" }
    !output && /^Test Passed/ && !totals { p += 1 }
    END { print "counts", p + 0, f + 0, s + 0 }' "$1/Testing/Temporary/LastTest.log")
  while IFS= read -r line; do
    case "$line" in
      counts\ *)
        read -r _ p f s <<<"$line"
        passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s)) ;;
      skip\ *) skipped_cases+=("${line#skip }") ;;
      fail\ *) echo "${line#fail }" ;;
    esac
  done <<<"$report"
}

# The closing line, in the plain form a reader of the log looks for, after the skipped
# cases by name; exits non-zero when anything failed.
summary() {
  local case_name
  for case_name in "${skipped_cases[@]}"; do
    echo "skipped: $case_name"
  done
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  ((failed == 0)) || exit 1
}

# A pass whose tests failed closes the script with the counts so far.
run_tests() {  # BUILD_DIR [CTEST ARGS...]
  local dir=$1 status=0
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
  count_tests "$dir"
  if ((status != 0)); then
    ((failed > 0)) || failed=1
    summary
  fi
}

run_suite() {  # NAME BUILD_DIR PRESET
  local name=$1 dir=$2 preset=$3
  echo "== $name build"
  (cd "$root" && cmake --preset "$preset" -B "$dir" >/dev/null)
  cmake --build "$dir" -j "$jobs"
  echo "== $name tests"
  run_tests "$dir"
}

# The plain pass also makes the Debian package, installs it into this machine, runs the
# installed programs (as root and as an ordinary user test_package makes and removes
# again), checks /usr with dpkg --verify and removes the package again.
export BQ_TEST_PACKAGE=1
run_suite plain "${BUILD_DIR:-$root/build}" plain
unset BQ_TEST_PACKAGE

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
  run_suite "address+undefined" "$root/build-asan" asan
fi

if [ "${BQ_QUICK:-0}" != 1 ]; then
  # Only the tests whose runs cross threads (the project run's worker, the scan's pool,
  # the copy's workers, also as they keep and journal); Qt itself is not instrumented, so
  # the port hands calls over with std::mutex, which ThreadSanitizer sees.
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
  echo "== thread build"
  (cd "$root" && cmake --preset tsan -B "$root/build-tsan" >/dev/null)
  cmake --build "$root/build-tsan" -j "$jobs" --target test_project_run test_project_page \
    test_main_window test_status_run test_properties test_pipeline test_undo test_journal
  echo "== thread tests"
  run_tests "$root/build-tsan" -R 'project_run|project_page|main_window|status_run|properties|pipeline|test_undo$|test_journal'
fi

summary
