#!/bin/bash
# Scaling out: the library serves one call at a time per process, so a batch runs as
# many host processes side by side. This runs 1, 4, 8 and one-per-core host processes
# at once (as many of 1, 4 and 8 as are below the core count), each converting its own 200 JPEG pages with ToPDF, and prints the total
# pages per second and its ratio to linear scaling from one process; every file
# written is checked with qpdf --check. Beside it, the same number of `cat` processes
# copy the same pages into one file each: their scaling is the machine's own (memory
# bandwidth, the file system), the floor the host processes can reach.
# Usage: bench/parallel.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup parallel qpdf convert

bench_pages
cores=$(nproc)
# Each process gets copies of its own in a folder of its own, so that no two read one
# file (the page cache would otherwise flatter the shared case).
prepare() { # prepare PROCESSES
  local p k
  for ((p = 0; p < $1; p++)); do
    mkdir -p "job$p"
    : >"job$p/list.txt"
    for ((k = 0; k < ${#jpegs[@]}; k++)); do cp -n "${jpegs[k]}" "job$p/src$k.jpg"; done
    for ((k = 0; k < 200; k++)); do echo "$PWD/job$p/src$((k % ${#jpegs[@]})).jpg" >>"job$p/list.txt"; done
  done
}

run() { # run PROCESSES: prints the elapsed seconds of all of them together
  local n=$1 p t0 t1 pids=()
  t0=$(date +%s%N)
  for ((p = 0; p < n; p++)); do
    (cd "job$p" && "$host" "$here/bench/topdf.lua" out.pdf list.txt >/dev/null) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || { echo "a host process failed" >&2; exit 1; }; done
  t1=$(date +%s%N)
  # The checks run side by side too (outside the timed part): one qpdf --check of a
  # 200-page file takes longer than writing it.
  for ((p = 0; p < n; p++)); do echo "job$p/out.pdf"; done \
    | xargs -P "$cores" -I{} sh -c 'qpdf --check "$1" >/dev/null || { echo "$1 fails qpdf --check" >&2; exit 255; }' sh {} \
    || exit 1
  for ((p = 0; p < n; p++)); do rm -f "job$p/out.pdf"; done
  awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}"
}

catrun() { # catrun PROCESSES: the elapsed seconds of that many cats at once
  local n=$1 p t0 t1 pids=()
  t0=$(date +%s%N)
  for ((p = 0; p < n; p++)); do
    (cd "job$p" && xargs cat <list.txt >out.bin) &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || { echo "a cat failed" >&2; exit 1; }; done
  t1=$(date +%s%N)
  for ((p = 0; p < n; p++)); do rm -f "job$p/out.bin"; done
  awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}"
}

# 1, 4, 8 and one per core, as far as the machine has cores.
counts=()
for n in 1 4 8; do ((n < cores)) && counts+=("$n"); done
counts+=("$cores")
prepare "$cores"
run 1 >/dev/null # warm the page cache and the build
echo "each process: ToPDF of 200 JPEG pages; $cores cores"
printf '%-10s %10s %12s %14s %12s %14s\n' processes seconds "pages/s" "vs linear" "cat s" "cat vs linear"
base="" catbase=""
for n in "${counts[@]}"; do
  best="" catbest=""
  for k in 1 2 3; do
    t=$(run "$n")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    t=$(catrun "$n")
    if [ -z "$catbest" ] || awk "BEGIN{exit !($t < $catbest)}"; then catbest=$t; fi
  done
  pps=$(awk "BEGIN{printf \"%.1f\", $n * 200 / $best}")
  cps=$(awk "BEGIN{printf \"%.1f\", $n * 200 / $catbest}")
  [ -z "$base" ] && base=$pps && catbase=$cps
  printf '%-10s %10s %12s %14s %12s %14s\n' "$n" "$best" "$pps" "$(awk "BEGIN{printf \"%.2f\", $pps / ($base * $n)}")" \
    "$catbest" "$(awk "BEGIN{printf \"%.2f\", $cps / ($catbase * $n)}")"
done
