#!/usr/bin/env bash
# Subsetting 100 glyphs, side by side with fontTools' pyftsubset on the same
# characters (--retain-gids, as our subsets keep glyph ids; hinting kept): time per
# subset (the file read, parsed and cut; pyftsubset's time includes the interpreter's
# start, as a user pays it) as a ratio, and the two subset sizes, raw and
# Flate-compressed as a PDF font stream carries them. (pyftsubset --retain-gids
# drops the glyph ids after the last one kept; ours keep numGlyphs.)
# Usage: bench/subset.sh [build folder, default build-bench beside the tree] [runs]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
runs=${2:-20}
py=/usr/bin/python3
$py -c 'import fontTools.subset' 2>/dev/null || { echo "python3-fonttools is not installed" >&2; exit 1; }
. "$here/bench/common.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target subset_bench >/dev/null
work=$(mktemp -d /tmp/wyr_bench_subset.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The first 100 characters the face maps from a start code point on, as hex.
chars() { # FONT FACE START
  $py - "$1" "$2" "$3" <<'PY'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=max(int(sys.argv[2]), 0), lazy=True)
start = int(sys.argv[3], 16)
print(','.join('%x' % c for c in sorted(c for c in f.getBestCmap() if c >= start)[:100]))
PY
}

zsize() { $py -c 'import sys, zlib; print(len(zlib.compress(open(sys.argv[1], "rb").read())))' "$1"; }
printf '%-28s %10s %10s %7s %10s %10s %10s %10s\n' face "ours ms" "pyft ms" ratio "ours B" "pyft B" \
  "ours zB" "pyft zB"
bench() { # LABEL FONT FACE START RUNS
  label=$1 font=$2 face=$3 start=$4 n=$5
  [ -f "$font" ] || { echo "$label: $font is not installed" >&2; return; }
  list=$(chars "$font" "$face" "$start")
  set -- $("$build/bench/subset_bench" "$font" "$face" "$list" "$n" "$work/ours.ttf")
  ours_ms=$1 ours_b=$2
  unicodes=$(echo "$list" | sed 's/\([0-9a-f]*\)/U+\1/g')
  facearg=
  [ "$face" -ge 0 ] && facearg="--font-number=$face"
  t0=$(date +%s%N)
  i=0
  while [ $i -lt 3 ]; do
    $py -m fontTools.subset "$font" $facearg --unicodes="$unicodes" --retain-gids \
      --output-file="$work/pyft.ttf" 2>/dev/null
    i=$((i + 1))
  done
  t1=$(date +%s%N)
  pyft_ms=$(awk "BEGIN{ printf \"%.3f\", ($t1 - $t0) / 3 / 1000000 }")
  pyft_b=$(stat -c %s "$work/pyft.ttf")
  printf '%-28s %10s %10s %7s %10s %10s %10s %10s\n' "$label" "$ours_ms" "$pyft_ms" \
    "$(ratio "$ours_ms" "$pyft_ms")" "$ours_b" "$pyft_b" "$(zsize "$work/ours.ttf")" "$(zsize "$work/pyft.ttf")"
}
bench "DejaVuSans (100 glyphs)" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -1 21 "$runs"
bench "wqy-zenhei face 0 (100 CJK)" /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc 0 4e00 "$runs"
