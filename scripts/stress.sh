#!/usr/bin/env bash
# Runs every test executable of the plain build N times, as many at once as this process
# may use cores, while a CPU burner spins on each of those cores, and prints per
# executable how many runs failed and the text of the first failure. A test that passes
# only on an idle machine shows up here. A tool to run by hand (and before a change that
# touches threads), not part of CI.
#
#   scripts/stress.sh N [REGEX]        REGEX picks executables by name (grep -E)
#   taskset -c 0,1 scripts/stress.sh N  the same on two cores
#
# Environment: BUILD_DIR (default build), STRESS_TIMEOUT seconds per run (default 600),
# STRESS_JOBS runs at once (default: the cores this process may use).
set -u

runs=${1:-}
filter=${2:-.}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N [REGEX]   (N runs of each test executable)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
# A relative BUILD_DIR is taken from where the script was started.
build=$(cd "${BUILD_DIR:-$root/build}" 2>/dev/null && pwd) || build=${BUILD_DIR:-$root/build}
timeout_s=${STRESS_TIMEOUT:-600}
# nproc counts only the cores the affinity mask allows, so taskset narrows both the
# runs and the burners.
cores=$(nproc)
jobs=${STRESS_JOBS:-$cores}

mapfile -t executables < <(find "$build/tests" -type f -name 'test_*' -perm -u+x 2>/dev/null |
  grep -E -- "$filter" | sort)
if [ "${#executables[@]}" -eq 0 ]; then
  echo "no test executables under $build/tests (build the plain preset first)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bq-stress.XXXXXX")
chmod 0755 "$work"
burners=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${burners[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# Each burner also ends by itself once this script is gone, however it ended.
for ((i = 0; i < cores; ++i)); do
  nice -n 19 bash -c 'while kill -0 "$0" 2>/dev/null; do :; done' "$$" &
  burners+=($!)
done

# One run: a directory of its own holding HOME, TMPDIR and the working directory, so
# that settings files and temporary trees of parallel runs never meet; open to all like
# /tmp, since tests drop to an ordinary user. No package is installed from here
# (BQ_TEST_PACKAGE is unset). A run that outlives the timeout is killed with its
# process group. Writes NAME.RUN.fail with the output when the run did not pass.
run_one() {
  local exe=$1 index=$2 work=$3 timeout_s=$4
  local name dir out status
  name=$(basename "$exe")
  dir=$(mktemp -d "$work/run.XXXXXX")
  mkdir -p "$dir/home" "$dir/tmp"
  chmod 0755 "$dir" "$dir/home"
  chmod 1777 "$dir/tmp"
  out="$dir/output.txt"
  # timeout leads a process group of its own; whatever of it outlives the run (a child
  # the test forked and lost) is killed with the group afterwards.
  (
    cd "$dir/home" || exit 1
    exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
      -u BQ_TEST_PACKAGE HOME="$dir/home" TMPDIR="$dir/tmp" QT_QPA_PLATFORM=offscreen \
      timeout -k 10 "$timeout_s" "$exe"
  ) >"$out" 2>&1 </dev/null &
  local pid=$!
  wait "$pid" 2>/dev/null
  status=$?
  kill -KILL -- "-$pid" 2>/dev/null
  if [ "$status" -ne 0 ]; then
    {
      if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "timed out after ${timeout_s}s (exit $status)"
      else
        echo "exit $status"
      fi
      cat "$out"
    } >"$work/$name.$index.fail"
  fi
  rm -rf "$dir"
}
export -f run_one

started=$(date +%s)
echo "stress: ${#executables[@]} executables x $runs runs, $jobs at once, $cores burners (nice 19)"
# Run-major order, so that the runs at any moment are of different executables.
for ((r = 1; r <= runs; ++r)); do
  for exe in "${executables[@]}"; do
    printf '%s\0%s\0' "$exe" "$r"
  done
done | xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$3" "$4" "$1" "$2"' _ "$work" "$timeout_s" ||
  true

failed_total=0
for exe in "${executables[@]}"; do
  name=$(basename "$exe")
  failures=$(find "$work" -maxdepth 1 -name "$name.*.fail" | wc -l)
  printf '%-32s %3d of %d runs failed\n' "$name" "$failures" "$runs"
  if [ "$failures" -gt 0 ]; then
    failed_total=$((failed_total + failures))
    first=$work/$(find "$work" -maxdepth 1 -name "$name.*.fail" -printf '%f\n' | sort -t. -k2,2n |
      head -n 1)
    # The exit line, then QtTest's failure lines and their locations; the tail when the
    # run died without one (a crash or a timeout).
    {
      head -n 1 "$first"
      if grep -qE '^(FAIL!|XPASS|QFATAL)' "$first"; then
        grep -m 1 -E -A 3 '^(FAIL!|XPASS|QFATAL)' "$first"
      else
        tail -n 15 "$first"
      fi
    } | sed 's/^/    /'
  fi
done
echo "stress: $failed_total failed runs in $(($(date +%s) - started))s"
[ "$failed_total" -eq 0 ]
