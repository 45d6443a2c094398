#!/bin/bash
# Compact pages side by side with what a user would pick instead, per JPEG scan:
#   size: the compact PDF (ToCompactPDF) against the source JPEG, against the plain
#   ToPDF page, and against DjVu: c44 of the whole page, and cjb2 of our mask plus
#   c44 of our background (the same layers, DjVu's coders);
#   time: ToCompactPDF of the page against ImageMagick decoding the same JPEG
#   (convert x.jpg ppm:-), the floor for any work on the page;
#   memory: the peak RSS of ToCompactPDF for 1 page against 20 pages.
# Times are the best of 3 runs (bench_best of bench/common.sh). Pages come from ../shared/corpus when it is there
# (each scan also enlarged to A4 at 300 dpi), otherwise they are made with ImageMagick.
# Usage: bench/compact.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup compact convert c44 cjb2 /usr/bin/time
cmake --build "$build" --target wyrtool >/dev/null
tool="$build/host/wyrtool"

bench_pages
scans=()
for j in "${jpegs[@]}"; do
  b=$(basename "$j" .jpg)
  cp "$j" "$b.jpg"
  scans+=("$PWD/$b.jpg")
  convert "$j" -resize 2480x3508\! -quality 85 "$b-a4.jpg"
  scans+=("$PWD/$b-a4.jpg")
done

cat >one.lua <<'LUA'
function CallBack(m) return function() end end
local pages = {}
for i = 3, #arg do pages[#pages + 1] = arg[i] end
local call = arg[1] == "compact" and ToCompactPDF or ToPDF
if not call(arg[2], pages, {"pdfa", ""}, {"secure", "", "", "", "", "", "", ""}) then os.exit(1) end
LUA

size() { stat -c %s "$1"; }

printf '%-22s %9s %9s %9s %9s %9s %8s %8s %8s %9s\n' page jpeg compact plain "djvu c44" "cjb2+c44" \
  "/jpeg" "/plain" "/djvu" "t/decode"
for s in "${scans[@]}"; do
  b=$(basename "$s" .jpg)
  bench_best t_c m_c "$host" one.lua compact "$b.pdf" "$s"
  "$host" one.lua plain "$b-plain.pdf" "$s" >/dev/null
  bench_best t_d m_d sh -c 'convert "$1" ppm:- >/dev/null' sh "$s"
  convert "$s" "$b.ppm"
  c44 "$b.ppm" "$b.djvu" >/dev/null
  rm -rf "sep-$b" && mkdir "sep-$b"
  "$tool" separate "$s" "sep-$b" >/dev/null
  bgfile=$(ls "sep-$b"/background.* | head -n1)
  c44 "$bgfile" "sep-$b/bg.djvu" >/dev/null
  cjb2 "sep-$b/mask.pbm" "sep-$b/mask.djvu" >/dev/null
  layered=$(($(size "sep-$b/bg.djvu") + $(size "sep-$b/mask.djvu")))
  printf '%-22s %9s %9s %9s %9s %9s %8s %8s %8s %9s\n' "$b" "$(size "$s")" "$(size "$b.pdf")" \
    "$(size "$b-plain.pdf")" "$(size "$b.djvu")" "$layered" "$(ratio "$(size "$b.pdf")" "$(size "$s")")" \
    "$(ratio "$(size "$b.pdf")" "$(size "$b-plain.pdf")")" "$(ratio "$(size "$b.pdf")" "$layered")" \
    "$(ratio "$t_c" "$t_d")"
done

# Peak memory: 1 page against 20 pages of the largest scan (pages are written and
# freed as they go).
big=${scans[1]}
twenty=()
for ((i = 0; i < 20; i++)); do twenty+=("$big"); done
bench_best t_one m_one "$host" one.lua compact one-page.pdf "$big"
bench_best t_twenty m_twenty "$host" one.lua compact twenty.pdf "${twenty[@]}"
echo "peak RSS: 1 page ${m_one} KB, 20 pages ${m_twenty} KB (ratio $(ratio "$m_twenty" "$m_one")); time per page: 1 page ${t_one} s, 20 pages $(awk "BEGIN{printf \"%.3f\", $t_twenty / 20}") s"
