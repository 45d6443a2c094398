#!/bin/bash
# The compact-page coders side by side with what a user would run instead, in one run:
#   MMR, per bilevel page: wyrtool mmr (PBM in, Group 4 out) against tiffcp -c g4
#   (uncompressed TIFF in, Group 4 TIFF out), whole runs; and encoding_main against
#   libtiff's Group 4 coder in one process (each from its input form in memory).
#   The code streams must be equal byte for byte.
#   Separation, per 300 dpi A4 colour page (2480 x 3508): fnMRC_Encoder in one process
#   and wyrtool separate (decode, separate, write the three layers) against ImageMagick
#   decoding the same JPEG (convert x.jpg ppm:-), the floor for any work on the page.
# Times are the best of 5 runs. Pages come from ../shared/corpus when it is there
# (the JPEG scans enlarged to A4 at 300 dpi), otherwise they are made with ImageMagick.
# Usage: bench/mrc.sh [build folder, default build-bench beside the tree]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
. "$here/bench/common.sh"
bench_setup mrc tiffcp tiffinfo convert
cmake --build "$build" --target wyrtool mrc_bench >/dev/null
tool="$build/host/wyrtool"
mb="$build/bench/mrc_bench"

bench_pages

# best VAR COMMAND...: the best elapsed time in milliseconds of 5 runs.
best() {
  local var=$1; shift
  local b="" t t0 t1 i
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.1f\", ($t1 - $t0) / 1e6}")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  printf -v "$var" '%s' "$b"
}

status=0
echo "MMR (CCITT Group 4) coding of bilevel pages"
printf "  %-16s %12s %12s %7s   %12s %12s %7s   %s\n" page "wyrtool ms" "tiffcp ms" ratio "coder ms" "libtiff ms" ratio bytes
for tif in "${tiffs[@]}"; do
  name=$(basename "$tif" .tif)
  read -r w h < <(tiffinfo "$tif" 2>/dev/null | sed -nE 's/.*Image Width: ([0-9]+) Image Length: ([0-9]+).*/\1 \2/p' | head -n1)
  tiffcp -c none "$tif" "$name.none.tif"
  # The PBM holds the stored bits (a set bit black), which is what tiffcp codes.
  if tiffinfo "$tif" 2>/dev/null | grep -q "min-is-black"; then
    convert "$tif" -negate "$name.pbm"
  else
    convert "$tif" "$name.pbm"
  fi
  best t_ours "$tool" mmr "$name.pbm" "$name.g4"
  best t_tiffcp tiffcp -c g4 -r "$h" "$name.none.tif" "$name.g4.tif"
  read -r off len < <(tiffinfo -s "$name.g4.tif" 2>/dev/null | sed -nE 's/^ *0: \[ *([0-9]+), *([0-9]+)\].*/\1 \2/p')
  tail -c +"$((off + 1))" "$name.g4.tif" | head -c "$len" >"$name.libtiff.g4"
  read -r c_ours c_libtiff c_equal c_bytes < <("$mb" mmr "$name.none.tif" 5)
  same="equal"
  if ! cmp -s "$name.g4" "$name.libtiff.g4" || [ "$c_equal" != 1 ]; then same="DIFFERENT"; status=1; fi
  printf "  %-16s %12s %12s %7s   %12s %12s %7s   %s %s\n" "$name ($w x $h)" "$t_ours" "$t_tiffcp" \
    "$(ratio "$t_ours" "$t_tiffcp")" "$c_ours" "$c_libtiff" "$(ratio "$c_ours" "$c_libtiff")" "$c_bytes" "$same"
done
echo "  (ratio: ours / libtiff; the goal is 1.00 or less)"

echo "Separation of 300 dpi A4 colour pages"
printf "  %-20s %12s %12s %7s   %12s %7s\n" page "convert ms" "separator ms" ratio "wyrtool ms" ratio
for jpg in "${jpegs[@]}"; do
  name=$(basename "$jpg" .jpg)
  convert "$jpg" -resize '2480x3508!' -colorspace sRGB -type TrueColor -quality 90 "$name.a4.jpg"
  best t_convert sh -c 'convert "$1" ppm:- >/dev/null' sh "$name.a4.jpg"
  read -r t_sep < <("$mb" separate "$name.a4.jpg" 5)
  best t_tool "$tool" separate "$name.a4.jpg" "layers_$name"
  printf "  %-20s %12s %12s %7s   %12s %7s\n" "$name" "$t_convert" "$t_sep" "$(ratio "$t_sep" "$t_convert")" \
    "$t_tool" "$(ratio "$t_tool" "$t_convert")"
done
echo "  (ratio: ours / convert decoding the JPEG; the goal is 3.00 or less; wyrtool also decodes"
echo "   the JPEG and writes the three layers as PBM and PPM files)"
if [ "$status" != 0 ]; then
  echo "FAIL: a code stream differs from libtiff's" >&2
fi
exit $status
