#!/bin/bash
# ToPDF side by side with the tools users would pick instead, in one run:
#   200 JPEG pages of the corpus, and 200 distinct large pages (2500 x 3300, quality
#   85, made with ImageMagick): ToPDF vs cat of the same bytes (the floor: JPEG pages
#   are copied, never decoded; target 1.3x or less) and vs img2pdf;
#   50 bilevel TIFF pages: ToPDF vs tiffcp -c g4 of the same 50 pages (both decode
#   every page and code it again as Group 4);
#   peak memory of ToPDF (medians of 3 runs): 20 against 200 corpus pages (pages are
#   written and freed as they go, so it must not grow with the page count), and 200
#   large pages against one (at most twice the largest page more).
# Every time comes from paired runs pinned to one core (bench_pair: medians). PAIRS
# sets the number of JPEG pairs against cat (default 11; a third of them, at least 3,
# against img2pdf), TIFF_PAIRS those of the TIFF pages (default 9). Pages come from
# ../shared/corpus when it is there, otherwise they are made with ImageMagick.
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

# 200 distinct large pages: one plasma image at 300 dpi, each page rolled by its own
# offset, coded by four ImageMagick processes side by side.
mkdir large
convert -size 1250x1650 -seed 7 plasma:fractal -resize '2500x3300!' -density 300 -units PixelsPerInch large.miff
for part in 0 1 2 3; do
  args=()
  for ((i = part * 50; i < part * 50 + 50; i++)); do
    args+=('(' +clone -roll +$((i * 37))+$((i * 53)) -quality 85 -write "large/p$i.jpg" +delete ')')
  done
  convert large.miff "${args[@]}" null: &
done
wait
rm large.miff
ls "$PWD"/large/p*.jpg >large200.txt
mapfile -t large200 <large200.txt
largest=$(ls -S "${large200[@]}" | head -1)
echo "$largest" >large1.txt

jpeg_ours() { "$host" "$here/bench/topdf.lua" ours200.pdf jpeg200.txt; }
jpeg_cat() { cat "${jpeg200[@]}" >cat200.bin; }
jpeg_img2pdf() { img2pdf --output img2pdf200.pdf "${jpeg200[@]}"; }
large_ours() { "$host" "$here/bench/topdf.lua" large200.pdf large200.txt; }
large_cat() { cat "${large200[@]}" >large200.bin; }
large_img2pdf() { img2pdf --output img2pdf_large200.pdf "${large200[@]}"; }
pairs=${PAIRS:-11}
few=$((pairs / 3 > 3 ? pairs / 3 : 3))
bench_pair "$pairs" jc jpeg_ours jpeg_cat
bench_pair "$few" ji jpeg_ours jpeg_img2pdf
bench_pair "$pairs" lc large_ours large_cat
bench_pair "$few" li large_ours large_img2pdf

m_ours=$(bench_peak "$host" "$here/bench/topdf.lua" ours200.pdf jpeg200.txt)
m_ours20=$(bench_peak "$host" "$here/bench/topdf.lua" ours20.pdf jpeg20.txt)
m_img2pdf=$(bench_peak img2pdf --output img2pdf200.pdf "${jpeg200[@]}")
m_large=$(bench_peak "$host" "$here/bench/topdf.lua" large200.pdf large200.txt)
m_large1=$(bench_peak "$host" "$here/bench/topdf.lua" large1.pdf large1.txt)
largest_kib=$(($(stat -c %s "$largest") / 1024))

tiff_ours() {
  rm -f ours50.pdf
  "$host" "$here/bench/topdf.lua" ours50.pdf tiff50.txt
}
tiff_tiffcp() {
  rm -f tiffcp50.tif
  tiffcp -c g4 "${tiff50[@]}" tiffcp50.tif
}
bench_pair "${TIFF_PAIRS:-9}" tf tiff_ours tiff_tiffcp

echo
echo "JPEG pages: medians of $pairs pairs against cat, $few against img2pdf, on CPU $bench_cpu"
echo "200 JPEG pages of the corpus ($(du -k cat200.bin | cut -f1) KiB of JPEG data)"
echo "  ToPDF      ${jc_a} s"
echo "  cat        ${jc_b} s   ToPDF / cat     = ${jc_r} (target 1.3 or less)"
echo "  img2pdf    ${ji_b} s   ToPDF / img2pdf = ${ji_r}"
echo "200 large JPEG pages, 2500 x 3300 ($(du -k large200.bin | cut -f1) KiB of JPEG data)"
echo "  ToPDF      ${lc_a} s"
echo "  cat        ${lc_b} s   ToPDF / cat     = ${lc_r} (target 1.3 or less)"
echo "  img2pdf    ${li_b} s   ToPDF / img2pdf = ${li_r}"
echo "50 bilevel TIFF pages (medians of ${TIFF_PAIRS:-9} paired runs on CPU $bench_cpu)"
echo "  ToPDF      ${tf_a} s"
echo "  tiffcp -c g4  ${tf_b} s   ToPDF / tiffcp = ${tf_r} (median of the pairs; target 1.0 or less)"
echo "peak memory of ToPDF (JPEG pages, medians of 3 runs)"
echo "  20 pages   ${m_ours20} KiB"
echo "  200 pages  ${m_ours} KiB   200 / 20 pages = $(ratio "$m_ours" "$m_ours20") (target 1.2 or less)"
echo "  (img2pdf, 200 pages: ${m_img2pdf} KiB)"
echo "  1 large page   ${m_large1} KiB (the largest, ${largest_kib} KiB)"
echo "  200 large      ${m_large} KiB   more than 1 page: $((m_large - m_large1)) KiB (target $((2 * largest_kib)) KiB or less)"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
awk "BEGIN{exit !($m_ours > 1.2 * $m_ours20)}" && fail "peak memory grows with the page count"
awk "BEGIN{exit !($jc_r > 1.3)}" && fail "corpus JPEG pages cost more than 1.3x cat"
awk "BEGIN{exit !($lc_r > 1.3)}" && fail "large JPEG pages cost more than 1.3x cat"
((m_large > m_large1 + 2 * largest_kib)) && fail "200 large pages hold more than twice the largest page beyond one"
exit "$failed"
