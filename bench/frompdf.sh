#!/bin/bash
# FromPDF side by side with the tool users would pick instead, in one run: the
# images of a 200-page image PDF (made by img2pdf from JPEG and bilevel TIFF pages,
# cycled) taken out by FromPDF and by `pdfimages -all` (poppler), which also writes
# DCT images as .jpg and CCITT images as .ccitt/.tif without decoding them.
# Times are the best of 3 runs, each into an empty folder. Pages come from
# ../shared/corpus when it is there, otherwise they are made with ImageMagick.
# Usage: bench/frompdf.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup frompdf img2pdf pdfimages convert /usr/bin/time

bench_pages
sources=("${jpegs[@]}" "${tiffs[@]}")
if [ "$from_corpus" = 1 ]; then
  echo "pages: the corpus (${#sources[@]} scans, cycled)"
else
  echo "pages: made with ImageMagick (A4 at 300 dpi, cycled)"
fi
pages=()
for ((i = 0; i < 200; i++)); do pages+=("${sources[i % ${#sources[@]}]}"); done
img2pdf --output doc200.pdf "${pages[@]}"

# best SECONDS-VAR COMMAND...: the best elapsed time (nanosecond clock) of 3 runs,
# each writing into a fresh folder out/.
best() {
  local tvar=$1; shift
  local bt="" t i t0 t1
  for i in 1 2 3; do
    rm -rf out && mkdir out
    t0=$(date +%s%N)
    "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}")
    if [ -z "$bt" ] || awk "BEGIN{exit !($t < $bt)}"; then bt=$t; fi
  done
  printf -v "$tvar" '%s' "$bt"
}

best t_ours "$host" "$here/bench/frompdf.lua" doc200.pdf out
n_ours=$(ls out | wc -l)
best t_pdfimages pdfimages -all doc200.pdf out/img
n_pdfimages=$(ls out | wc -l)

echo
echo "200-page image PDF ($(du -k doc200.pdf | cut -f1) KiB)"
echo "  FromPDF         ${t_ours} s   (${n_ours} files)"
echo "  pdfimages -all  ${t_pdfimages} s   (${n_pdfimages} files: CCITT images as .ccitt + .params)"
echo "  FromPDF / pdfimages = $(ratio "$t_ours" "$t_pdfimages")"
if [ "$n_ours" -ne 200 ]; then
  echo "FAIL: FromPDF wrote $n_ours files for 200 pages" >&2
  exit 1
fi
