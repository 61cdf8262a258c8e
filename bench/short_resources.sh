#!/usr/bin/env bash
# Times the headless copy where resources run short, with one thread and pipelined, for
# each BINARY given (ours and an earlier build): 90 newer 1 MiB files over 90 older on a
# 100 MiB tmpfs with 10 MiB free (needs root, to mount), and 2,200 small files in 22
# directories under a descriptor limit of 64 (prlimit). Prints exit code, files copied,
# seconds and the first reason of a failure for each run.
#   bench/short_resources.sh BINARY... [--threads "1 4 15"]
set -uo pipefail
threads="1 4 15"
binaries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads=$2; shift 2 ;;
    *) binaries+=("$1"); shift ;;
  esac
done
[ ${#binaries[@]} -gt 0 ] || { echo "usage: $0 BINARY... [--threads \"1 4 15\"]" >&2; exit 2; }

# One run of `binary` with `count` threads on the pair below `work`, under `prefix`.
run() {
  local name=$1 binary=$2 count=$3 work=$4; shift 4
  local start end status
  start=$(date +%s.%N)
  BRAMBLEQUIST_THREADS=$count "$@" "$binary" --log-dir "$work/log" "$work/src" "$work/dst" \
    >/dev/null 2>"$work/err"
  status=$?
  end=$(date +%s.%N)
  printf '%-16s %-50s threads %2s: exit %d, %4d copied, %6.3f s %s\n' "$name" "$binary" "$count" \
    "$status" "$(grep -c '^Copied' "$work/log/log.txt")" "$(echo "$end - $start" | bc)" \
    "$(grep -m1 -o 'Reason: .*' "$work/err")"
}

full() {
  local work
  work=$(mktemp -d)
  mkdir -p "$work/src" "$work/dst" "$work/log"
  mount -t tmpfs -o size=100m tmpfs "$work/dst" || { rm -rf "$work"; return 1; }
  for k in $(seq 0 89); do
    local d=d$((k % 3))
    mkdir -p "$work/src/$d" "$work/dst/$d"
    head -c 1048576 /dev/urandom >"$work/src/$d/f$k"
    touch -d '2024-01-01 10:00:10' "$work/src/$d/f$k"
    head -c 1048576 /dev/zero >"$work/dst/$d/f$k"
    touch -d '2024-01-01 10:00:00' "$work/dst/$d/f$k"
  done
  head -c $(($(stat -f -c '%a*%S' "$work/dst") - 10 * 1048576)) /dev/zero >"$work/dst/filler"
  run "nearly full" "$1" "$2" "$work"
  umount "$work/dst"
  rm -rf "$work"
}

descriptors() {
  local work
  work=$(mktemp -d)
  mkdir -p "$work/src" "$work/dst" "$work/log"
  for d in $(seq 0 21); do
    mkdir -p "$work/src/d$d"
    for k in $(seq 0 99); do echo "file $d $k" >"$work/src/d$d/f$k"; done
  done
  run "64 descriptors" "$1" "$2" "$work" prlimit --nofile=64:64
  rm -rf "$work"
}

for binary in "${binaries[@]}"; do
  for count in $threads; do
    full "$binary" "$count"
    descriptors "$binary" "$count"
  done
done
