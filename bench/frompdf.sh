#!/bin/bash
# FromPDF side by side with the tool users would pick instead, in one run: the
# images of a 200-page image PDF (made by img2pdf from JPEG and bilevel TIFF pages,
# cycled) taken out by FromPDF and by `pdfimages -all` (poppler), which also writes
# DCT images as .jpg and CCITT images as .ccitt/.tif without decoding them.
#
# Time: PAIRS paired runs (default 9), the two commands one after the other in an
# order that alternates from pair to pair, each into an empty folder; the medians of
# both and the median of the per-pair ratios are printed. Target: 0.5 or less.
#
# Memory: FromPDF holds the PDF once, so its peak RSS is the host's own (the Lua
# host and the libraries, measured on an empty script) plus about the file. The peak
# is printed against the file's size for the 200-page PDF above and for a 200-page
# PDF of large pages (ImageMagick, 2500 x 3300, quality 85, cycled), where the file
# dominates; target: below 1.2x. For the first, whose file may be small next to the
# host's own memory, the peak above the host's is what is held to the target.
#
# Pages come from ../shared/corpus when it is there, otherwise they are made with
# ImageMagick. Exits 1 when a target is missed (after printing everything).
# Usage: bench/frompdf.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
pairs=${PAIRS:-9}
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

for i in 1 2 3 4; do
  convert -size 2500x3300 plasma:fractal -seed $i -density 300 -units PixelsPerInch -quality 85 "large$i.jpg"
done
large=()
for ((i = 0; i < 200; i++)); do large+=("large$((i % 4 + 1)).jpg"); done
img2pdf --output large200.pdf "${large[@]}"

ours() { "$host" "$here/bench/frompdf.lua" "$1" out; }
theirs() { pdfimages -all "$1" out/img; }

# timed SECONDS-VAR FUNCTION PDF: one run into an empty folder, elapsed seconds
# (nanosecond clock).
timed() {
  local t0 t1
  rm -rf out && mkdir out
  t0=$(date +%s%N)
  "$2" "$3" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
  t1=$(date +%s%N)
  printf -v "$1" '%s' "$(awk "BEGIN{printf \"%.4f\", ($t1 - $t0) / 1e9}")"
}

# peak_kb VAR COMMAND...: the peak RSS (KiB) of one run into an empty folder.
peak_kb() {
  local var=$1 m
  shift
  rm -rf out && mkdir out
  /usr/bin/time -f "%M" -o mem.txt "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
  read -r m <mem.txt
  printf -v "$var" '%s' "$m"
}

# One untimed run of each first, so that both find the PDF in the page cache.
timed t ours doc200.pdf
n_ours=$(ls out | wc -l)
timed t theirs doc200.pdf
n_pdfimages=$(ls out | wc -l)

: >t_ours.txt
: >t_theirs.txt
: >t_ratio.txt
for ((p = 0; p < pairs; p++)); do
  if ((p % 2 == 0)); then
    timed a ours doc200.pdf
    timed b theirs doc200.pdf
  else
    timed b theirs doc200.pdf
    timed a ours doc200.pdf
  fi
  echo "$a" >>t_ours.txt
  echo "$b" >>t_theirs.txt
  ratio "$a" "$b" >>t_ratio.txt
  echo >>t_ratio.txt
done
m_ours=$(median <t_ours.txt)
m_theirs=$(median <t_theirs.txt)
m_ratio=$(median <t_ratio.txt)

echo 'function CallBack(m) return function() end end' >empty.lua
peak_kb rss_host "$host" empty.lua
peak_kb rss_doc "$host" "$here/bench/frompdf.lua" doc200.pdf out
peak_kb rss_doc_pdfimages pdfimages -all doc200.pdf out/img
peak_kb rss_large "$host" "$here/bench/frompdf.lua" large200.pdf out
n_large=$(ls out | wc -l)
peak_kb rss_large_pdfimages pdfimages -all large200.pdf out/img
kb_doc=$(($(stat -c %s doc200.pdf) / 1024))
kb_large=$(($(stat -c %s large200.pdf) / 1024))
r_doc=$(ratio "$rss_doc" "$kb_doc")
r_doc_own=$(ratio "$((rss_doc - rss_host))" "$kb_doc")
r_large=$(ratio "$rss_large" "$kb_large")

echo
echo "200-page image PDF ($kb_doc KiB), $pairs paired runs, medians"
echo "  FromPDF         ${m_ours} s   (${n_ours} files)"
echo "  pdfimages -all  ${m_theirs} s   (${n_pdfimages} files: CCITT images as .ccitt + .params)"
echo "  FromPDF / pdfimages = $(ratio "$m_ours" "$m_theirs") (median of the pairs' ratios: $m_ratio; target 0.5 or less)"
echo
echo "peak RSS (KiB)"
echo "  the host alone (empty script)         $rss_host"
echo "  FromPDF, 200-page PDF ($kb_doc KiB)     $rss_doc   = ${r_doc}x the file; above the host's own: ${r_doc_own}x   (pdfimages: $rss_doc_pdfimages)"
echo "  FromPDF, 200 large pages ($kb_large KiB) $rss_large   = ${r_large}x the file   (pdfimages: $rss_large_pdfimages)"

status=0
if [ "$n_ours" -ne 200 ] || [ "$n_large" -ne 200 ]; then
  echo "FAIL: FromPDF wrote $n_ours and $n_large files for 200 pages" >&2
  status=1
fi
if awk "BEGIN{exit !($m_ratio > 0.5)}"; then
  echo "FAIL: FromPDF takes more than 0.5x the time of pdfimages -all" >&2
  status=1
fi
if awk "BEGIN{exit !($r_large >= 1.2 || $r_doc_own >= 1.2)}"; then
  echo "FAIL: FromPDF's peak RSS is 1.2x the file's size or more" >&2
  status=1
fi
if awk "BEGIN{exit !($r_doc >= 1.2)}"; then
  echo "note: with the host's own ${rss_host} KiB, the peak of the ${kb_doc} KiB PDF is ${r_doc}x its size"
fi
exit $status
