#!/bin/bash
# ToPDF side by side with the tools users would pick instead, in one run:
#   200 JPEG pages: ToPDF vs img2pdf, and vs cat of the same bytes (the floor: JPEG
#   pages are copied, never decoded);
#   50 bilevel TIFF pages: ToPDF vs tiffcp -c g4 of the same 50 pages (both decode
#   every page and code it again as Group 4), from paired runs (medians);
#   peak memory of ToPDF for 20 and for 200 pages (pages are written and freed as
#   they go, so it must not grow with the page count).
# Times are the best of 3 runs. Pages come from ../shared/corpus when it is there,
# otherwise they are made with ImageMagick.
# Usage: bench/topdf.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup topdf img2pdf tiffcp taskset convert /usr/bin/time

bench_pages
if [ "$from_corpus" = 1 ]; then
  echo "pages: the corpus (${#jpegs[@]} JPEG, ${#tiffs[@]} TIFF scans, cycled)"
else
  echo "pages: made with ImageMagick (A4 at 300 dpi, cycled)"
fi

# Lists of n pages cycling through the sources.
list() {  # list N FILE SOURCES...
  local n=$1 out=$2; shift 2
  local src=("$@") i
  : >"$out"
  for ((i = 0; i < n; i++)); do echo "${src[i % ${#src[@]}]}" >>"$out"; done
}
list 200 jpeg200.txt "${jpegs[@]}"
list 20 jpeg20.txt "${jpegs[@]}"
list 50 tiff50.txt "${tiffs[@]}"
mapfile -t jpeg200 <jpeg200.txt
mapfile -t tiff50 <tiff50.txt

bench_best t_ours m_ours "$host" "$here/bench/topdf.lua" ours200.pdf jpeg200.txt
bench_best t_img2pdf m_img2pdf img2pdf --output img2pdf200.pdf "${jpeg200[@]}"
bench_best t_cat m_cat sh -c 'cat "$@" > cat200.bin' sh "${jpeg200[@]}"

# TIFF pages: TIFF_PAIRS paired runs (default 9), the order within a pair alternating,
# both pinned to the same core; the medians of the times and of the pairs' ratios.
tiff_elapsed() {  # tiff_elapsed OUTPUT COMMAND...: nanoseconds of one run writing OUTPUT
  local out=$1 t0 t1; shift
  rm -f "$out"
  t0=$(date +%s%N)
  taskset -c "$tiff_cpu" "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
tiff_cpu=$(($(nproc) - 1))
: >tiff_times.txt
for ((i = 0; i < ${TIFF_PAIRS:-9}; i++)); do
  if ((i % 2 == 0)); then
    a=$(tiff_elapsed ours50.pdf "$host" "$here/bench/topdf.lua" ours50.pdf tiff50.txt)
    b=$(tiff_elapsed tiffcp50.tif tiffcp -c g4 "${tiff50[@]}" tiffcp50.tif)
  else
    b=$(tiff_elapsed tiffcp50.tif tiffcp -c g4 "${tiff50[@]}" tiffcp50.tif)
    a=$(tiff_elapsed ours50.pdf "$host" "$here/bench/topdf.lua" ours50.pdf tiff50.txt)
  fi
  echo "$a $b" >>tiff_times.txt
done
t_tours=$(awk '{ printf "%.3f\n", $1 / 1e9 }' tiff_times.txt | median)
t_tiffcp=$(awk '{ printf "%.3f\n", $2 / 1e9 }' tiff_times.txt | median)
r_tiff=$(awk '{ printf "%.3f\n", $1 / $2 }' tiff_times.txt | median)
bench_best t_ours20 m_ours20 "$host" "$here/bench/topdf.lua" ours20.pdf jpeg20.txt

echo
echo "200 JPEG pages ($(du -k cat200.bin | cut -f1) KiB of JPEG data)"
echo "  ToPDF      ${t_ours} s"
echo "  img2pdf    ${t_img2pdf} s   ToPDF / img2pdf = $(ratio "$t_ours" "$t_img2pdf")"
echo "  cat        ${t_cat} s   ToPDF / cat     = $(ratio "$t_ours" "$t_cat")"
echo "50 bilevel TIFF pages (medians of ${TIFF_PAIRS:-9} paired runs on CPU $tiff_cpu)"
echo "  ToPDF      ${t_tours} s"
echo "  tiffcp -c g4  ${t_tiffcp} s   ToPDF / tiffcp = ${r_tiff} (median of the pairs; target 1.0 or less)"
echo "peak memory of ToPDF (JPEG pages)"
echo "  20 pages   ${m_ours20} KiB"
echo "  200 pages  ${m_ours} KiB   200 / 20 pages = $(ratio "$m_ours" "$m_ours20")"
echo "  (img2pdf, 200 pages: ${m_img2pdf} KiB)"
if awk "BEGIN{exit !($m_ours > 1.2 * $m_ours20)}"; then
  echo "FAIL: peak memory grows with the page count" >&2
  exit 1
fi
