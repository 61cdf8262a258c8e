#!/usr/bin/env bash
# Builds the list-fill driver and times a status list of a million rows: the status run
# that makes it and the filling of the view, in one run. The fixture (a million empty
# files) is made once in bench/fixtures/million.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" >&2
fixture=$root/bench/fixtures/million
[ -d "$fixture/src" ] || python3 "$root/bench/make_fixture.py" "$fixture" million
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBQ_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build-bench" --target bench-list-fill >&2
find "$fixture" -type f -newer "$root" -print -quit >/dev/null  # read the tree back into the cache
"$root/build-bench/bench/bench-list-fill" "$fixture/src" "$fixture/dst" >/dev/null
"$root/build-bench/bench/bench-list-fill" "$fixture/src" "$fixture/dst"
