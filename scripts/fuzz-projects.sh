#!/usr/bin/env bash
# The projects file reader's fuzzer alone; kept for habit, scripts/fuzz.sh does the work.
#   scripts/fuzz-projects.sh [SECONDS] [LIBFUZZER_OPTION...]
set -euo pipefail
seconds="${1:-60}"
[[ $# -gt 0 ]] && shift
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh" "$seconds" projects -- "$@"
