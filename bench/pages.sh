#!/bin/bash
# The cost of a page as documents grow: ToPDF of 1 000, 10 000 and 100 000 small
# JPEG pages (one 32 x 32 image, cycled), the time per page of each, and the same
# pages through cat (the floor: JPEG pages are copied) and img2pdf (up to 10 000
# pages; it holds the whole document in memory). A page must cost the same at page
# 100 000 as at page 1: the last line gives the time per page of the largest
# document against the smallest.
# Usage: bench/pages.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup pages img2pdf convert

convert -size 32x32 plasma:fractal -seed 1 -density 72 -units PixelsPerInch -quality 80 page.jpg
printf '%-8s %14s %14s %14s %10s %10s\n' pages "ours us/page" "cat us/page" "img2pdf us/pg" ours/cat ours/img2pdf
declare -A per_page
for n in 1000 10000 100000; do
  awk -v n="$n" -v p="$work/page.jpg" 'BEGIN { for (i = 0; i < n; i++) print p }' >list.txt
  t0=$(date +%s%N)
  "$host" "$here/bench/topdf.lua" ours.pdf list.txt >/dev/null
  t1=$(date +%s%N)
  ours=$(( (t1 - t0) / 1000 ))
  t0=$(date +%s%N)
  xargs -a list.txt cat >cat.bin
  t1=$(date +%s%N)
  floor=$(( (t1 - t0) / 1000 ))
  other=0
  if [ "$n" -le 10000 ]; then
    t0=$(date +%s%N)
    xargs -a list.txt img2pdf --output img2pdf.pdf
    t1=$(date +%s%N)
    other=$(( (t1 - t0) / 1000 ))
  fi
  per_page[$n]=$(awk "BEGIN{printf \"%.2f\", $ours / $n}")
  printf '%-8s %14s %14s %14s %10s %10s\n' "$n" "${per_page[$n]}" \
    "$(awk "BEGIN{printf \"%.2f\", $floor / $n}")" \
    "$( [ "$other" -gt 0 ] && awk "BEGIN{printf \"%.2f\", $other / $n}" || echo -)" \
    "$(ratio "$ours" "$floor")" "$( [ "$other" -gt 0 ] && ratio "$ours" "$other" || echo -)"
  rm -f ours.pdf cat.bin img2pdf.pdf
done
echo "time per page at 100000 pages / at 1000 pages: $(ratio "${per_page[100000]}" "${per_page[1000]}")"
