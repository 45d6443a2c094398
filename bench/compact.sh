#!/bin/bash
# Compact pages side by side with what a user would pick instead, per JPEG scan:
#   size: the compact PDF (ToCompactPDF) against the source JPEG and against the plain
#   ToPDF page;
#   reading: OCR (tesseract, Latin) of the compact page rendered at the scan's own
#   pixel size, and of the scan coded as a quality-50 JPEG, each against the OCR of
#   the scan (2 x the longest common subsequence of the two texts over their lengths,
#   white space folded);
#   quality: PSNR of the rendered compact page against the scan, beside DjVu: c44 of
#   the whole page coded to the same size as our compact file;
#   time: ToCompactPDF of the page against ImageMagick decoding the same JPEG
#   (convert x.jpg ppm:-), the floor for any work on the page; and the separator's
#   paper step (fnPaperNormalization, in process) as a share of the page's time;
#   memory: the peak RSS of ToCompactPDF for 1 page against 20 pages.
# Times are the best of 3 runs (bench_best of bench/common.sh). Pages come from
# ../shared/corpus when it is there (each scan also enlarged to A4 at 300 dpi, and the
# lucasta page also printed on yellowed paper), otherwise they are made with ImageMagick.
# Usage: bench/compact.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup compact convert c44 ddjvu compare tesseract pdftoppm /usr/bin/time /usr/bin/python3
cmake --build "$build" --target wyrtool mrc_bench >/dev/null
tool="$build/host/wyrtool"
mb="$build/bench/mrc_bench"
export OMP_THREAD_LIMIT=1

bench_pages
scans=()
for j in "${jpegs[@]}"; do
  b=$(basename "$j" .jpg)
  cp "$j" "$b.jpg"
  scans+=("$PWD/$b.jpg")
  convert "$j" -resize 2480x3508\! -quality 85 "$b-a4.jpg"
  scans+=("$PWD/$b-a4.jpg")
done
# A page of white paper printed again on yellowed paper (the print multiplied into a
# paper of (230, 205, 160)), lit unevenly from left to right.
if [ -f "$PWD/lucasta.047.jpg" ]; then
  read -r w h <<<"$(identify -format '%w %h' lucasta.047.jpg)"
  convert lucasta.047.jpg -colorspace sRGB -type TrueColor \
    \( -size "${w}x$h" gradient:'rgb(230,205,160)'-'rgb(190,170,130)' -rotate 90 -resize "${w}x$h"\! \) \
    -compose Multiply -composite -quality 85 lucasta.047-yellowed.jpg
  scans+=("$PWD/lucasta.047-yellowed.jpg")
fi

cat >one.lua <<'LUA'
function CallBack(m) return function() end end
local pages = {}
for i = 3, #arg do pages[#pages + 1] = arg[i] end
local call = arg[1] == "compact" and ToCompactPDF or ToPDF
if not call(arg[2], pages, {"pdfa", ""}, {"secure", "", "", "", "", "", "", ""}) then os.exit(1) end
LUA

cat >agree.py <<'PY'
import re, sys
def fold(s): return re.sub(r'\s+', ' ', s).strip()
def lcs(a, b):
    masks = {}
    for i, ch in enumerate(b): masks[ch] = masks.get(ch, 0) | (1 << i)
    full = (1 << len(b)) - 1
    v = full
    for ch in a:
        u = v & masks.get(ch, 0)
        v = ((v + u) | (v - u)) & full
    return len(b) - bin(v).count('1')
a, b = (fold(open(p, encoding='utf-8', errors='replace').read()) for p in sys.argv[1:3])
print('%.2f' % (2 * lcs(a, b) / (len(a) + len(b)) if a or b else 1.0))
PY

size() { stat -c %s "$1"; }
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{printf "%.1f", $1}'; }
ocr() { tesseract "$1" "$2" -l lat >/dev/null 2>&1; }

printf '%-22s %9s %9s %6s %7s | %5s %5s %6s | %7s %7s | %8s %8s %7s\n' page jpeg compact /jpeg /plain \
  ocr q50 ocr/q50 "psnr" "c44" t/decode "paper ms" "/page"
for s in "${scans[@]}"; do
  b=$(basename "$s" .jpg)
  read -r w h <<<"$(identify -format '%w %h' "$s")"
  bench_best t_c m_c "$host" one.lua compact "$b.pdf" "$s"
  "$host" one.lua plain "$b-plain.pdf" "$s" >/dev/null
  bench_best t_d m_d sh -c 'convert "$1" ppm:- >/dev/null' sh "$s"
  # The compact page at the scan's own size, one point per pixel, drawn at 72 dpi.
  "$tool" compact "$b-own.pdf" "$s" --size "$w" "$h" >/dev/null
  pdftoppm -r 72 -singlefile -png "$b-own.pdf" "$b-own"
  convert "$s" -quality 50 "$b-q50.jpg"
  ocr "$s" "$b-scan" & ocr "$b-own.png" "$b-compact" & ocr "$b-q50.jpg" "$b-q50" & wait
  a_c=$(/usr/bin/python3 agree.py "$b-scan.txt" "$b-compact.txt")
  a_j=$(/usr/bin/python3 agree.py "$b-scan.txt" "$b-q50.txt")
  # DjVu at the size of our file.
  convert "$s" "$b.ppm"
  c44 -size "$(size "$b.pdf")" "$b.ppm" "$b.djvu" >/dev/null
  ddjvu -format=ppm "$b.djvu" "$b-djvu.ppm"
  read -r t_sep t_paper < <("$mb" paper "$s" 3)
  printf '%-22s %9s %9s %6s %7s | %5s %5s %6s | %7s %7s | %8s %8s %7s\n' "$b" "$(size "$s")" "$(size "$b.pdf")" \
    "$(ratio "$(size "$b.pdf")" "$(size "$s")")" "$(ratio "$(size "$b.pdf")" "$(size "$b-plain.pdf")")" \
    "$a_c" "$a_j" "$(ratio "$a_c" "$a_j")" "$(psnr "$s" "$b-own.png")" "$(psnr "$s" "$b-djvu.ppm")" \
    "$(ratio "$t_c" "$t_d")" "$t_paper" "$(ratio "$t_paper" "$(awk "BEGIN{print $t_c * 1000}")")"
done
echo "ocr: agreement with the scan's OCR; psnr: the compact page against the scan, c44: DjVu's IW44 of"
echo "the same page at the size of our file; t/decode: ToCompactPDF / convert decoding the JPEG;"
echo "paper ms: the separator's paper step alone, /page: its share of ToCompactPDF's time for the page"

# Peak memory: 1 page against 20 pages of the largest scan (pages are written and
# freed as they go).
big=${scans[1]}
twenty=()
for ((i = 0; i < 20; i++)); do twenty+=("$big"); done
bench_best t_one m_one "$host" one.lua compact one-page.pdf "$big"
bench_best t_twenty m_twenty "$host" one.lua compact twenty.pdf "${twenty[@]}"
echo "peak RSS: 1 page ${m_one} KB, 20 pages ${m_twenty} KB (ratio $(ratio "$m_twenty" "$m_one")); time per page: 1 page ${t_one} s, 20 pages $(awk "BEGIN{printf \"%.3f\", $t_twenty / 20}") s"
