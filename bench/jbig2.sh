#!/bin/bash
# The JBIG2 encoder side by side with the coders a user would pick instead, in one run:
# for each bilevel page, our JBIG2 (wyrtool jbig2: arithmetic coding with refinement, as
# the compact page codes its mask; symbol dictionaries + page segments), libtiff's Group 4
# (`tiffcp -c g4` from an uncompressed min-is-white TIFF, in one strip, as the library
# codes a page) and DjVu's lossless JB2 (`cjb2`), with sizes, times (best of 3, each
# including reading the page and writing the result) and ratios.
# Pages: text rendered by groff and Ghostscript at 200, 300 and 600 dpi, a halftone
# (pamditherbw), noise (pbmnoise) and, when ../shared/corpus is there, its bilevel scans.
# Every JBIG2 result is decoded with jbig2dec and compared with the page.
# Usage: bench/jbig2.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup jbig2 tiffcp cjb2 jbig2dec groff gs pbmnoise pamditherbw pgmramp pnmtotiff tifftopnm pamfile cmp
cmake --build "$build" --target wyrtool >/dev/null
wyrtool="$build/host/wyrtool"

# Pages.
printf '.LP\n' > text.ms
for i in $(seq 1 60); do
  echo "Paragraph $i. The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor"
  echo "jugs (0123456789). Sphinx of black quartz, judge my vow! How vexingly quick daft zebras jump."
  echo ".PP"
done >> text.ms
groff -ms -Tps text.ms > text.ps
pages=()
for dpi in 200 300 600; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r$dpi -dFirstPage=1 -dLastPage=1 -sOutputFile=text$dpi.pbm text.ps
  pages+=(text$dpi)
done
pgmramp -ellipse 2480 3508 | pamditherbw -floyd -randomseed=1 | pamtopnm > halftone.pbm
pbmnoise -randomseed=1 2480 3508 > noise.pbm
pages+=(halftone noise)
corpus="$here/../shared/corpus"
for scan in "$corpus"/*.tif; do
  [ -f "$scan" ] || continue
  name=scan_$(basename "$scan" .tif)
  if tifftopnm -quiet "$scan" 2>/dev/null | pamtopnm > "$name.pbm" && head -c 2 "$name.pbm" | grep -q P4; then
    pages+=("$name")
  else
    rm -f "$name.pbm"
  fi
done

# best VAR COMMAND...: the best elapsed time in seconds of 3 runs.
best() {
  local var=$1; shift
  local b="" t i t0 t1
  for i in 1 2 3; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  printf -v "$var" '%s' "$b"
}

size() { stat -c %s "$@" | awk '{s += $1} END {print s}'; }

printf '\n%-16s %11s | %9s %7s | %9s %7s | %9s %7s | %8s %8s | %8s %8s\n' page pixels \
  "jbig2 B" s "g4 B" s "cjb2 B" s "jb2/g4" time "jb2/djvu" time
status=0
larger=()
for p in "${pages[@]}"; do
  pnmtotiff -none -miniswhite "$p.pbm" > "$p.raw.tif" 2>/dev/null
  best t_ours "$wyrtool" jbig2 "$p.pbm" "$p.globals" "$p.page"
  # One strip (tiffcp would keep the input's strips, each coded afresh from a white
  # reference line).
  rows=$(pamfile "$p.pbm" | sed -E 's/.* by ([0-9]+).*/\1/')
  best t_g4 tiffcp -c g4 -r "$rows" "$p.raw.tif" "$p.g4.tif"
  best t_djvu cjb2 "$p.pbm" "$p.djvu"
  jbig2dec -t pbm -o "$p.back.pbm" "$p.globals" "$p.page" 2>err.txt
  if [ -s err.txt ] || ! cmp -s <(pamtopnm < "$p.back.pbm") <(pamtopnm < "$p.pbm"); then
    echo "FAIL: $p does not decode back to the page" >&2
    cat err.txt >&2
    status=1
  fi
  s_ours=$(size "$p.globals" "$p.page")
  s_g4=$(size "$p.g4.tif")
  s_djvu=$(size "$p.djvu")
  px=$(pamfile "$p.pbm" | sed -E 's/.* ([0-9]+) by ([0-9]+).*/\1x\2/')
  printf '%-16s %11s | %9s %7s | %9s %7s | %9s %7s | %8s %8s | %8s %8s\n' "$p" "$px" \
    "$s_ours" "$t_ours" "$s_g4" "$t_g4" "$s_djvu" "$t_djvu" \
    "$(ratio "$s_ours" "$s_g4")" "$(ratio "$t_ours" "$t_g4")" "$(ratio "$s_ours" "$s_djvu")" "$(ratio "$t_ours" "$t_djvu")"
  case $p in text* | scan_*) [ "$s_ours" -lt "$s_g4" ] || larger+=("$p") ;; esac
done
echo
echo "ratios are ours / theirs (below 1: ours is smaller or faster); G4 sizes include the TIFF header"
if [ ${#larger[@]} -gt 0 ]; then echo "text pages where JBIG2 is not smaller than Group 4: ${larger[*]}"; fi
exit $status
