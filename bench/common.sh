# Shared by the benchmark scripts (sourced, never run on its own). Each script sets
# here (the source tree) and build (the build folder) before sourcing it.

# bench_setup NAME TOOL...: stops unless every TOOL is installed; builds the host
# stand-in and the plug-in in Release into $build and sets host and WYR_PLUGIN to
# them; makes the work folder $work (/tmp/wyr_bench_NAME.*, removed on exit) and goes
# into it.
bench_setup() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
  done
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target pdfhost wyr_PDF >/dev/null
  host="$build/host/pdfhost"
  export WYR_PLUGIN="$build/Source/libwyr_PDF.so"

  work=$(mktemp -d "/tmp/wyr_bench_$name.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# bench_pages: sets the arrays jpegs and tiffs to the scans of ../shared/corpus when
# it is there (from_corpus=1), otherwise to three A4 pages at 300 dpi of each kind
# made with ImageMagick in the work folder (from_corpus=0).
bench_pages() {
  local corpus="$here/../shared/corpus" i
  if [ -f "$corpus/feyn.tif" ]; then
    jpegs=("$corpus"/*.jpg)
    tiffs=("$corpus"/*.tif)
    from_corpus=1
  else
    for i in 1 2 3; do
      convert -size 2480x3508 plasma:fractal -seed $i -density 300 -units PixelsPerInch -quality 80 "gen$i.jpg"
      convert -size 2480x3508 pattern:bricks -seed $i -monochrome -compress Group4 -density 300 -units PixelsPerInch "gen$i.tif"
    done
    jpegs=("$work"/gen*.jpg)
    tiffs=("$work"/gen*.tif)
    from_corpus=0
  fi
}

# median: the median of the numbers on standard input, one per line.
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# ratio A B: A / B to two decimals, "inf" when B is 0.
ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"inf\" }"; }

# bench_best SECONDS-VAR PEAK-KB-VAR COMMAND...: the best elapsed time (nanosecond clock)
# of 3 runs, and the peak RSS of that run.
bench_best() {
  local tvar=$1 mvar=$2; shift 2
  local bt="" bm="" t m i t0 t1
  for i in 1 2 3; do
    t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o mem.txt "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
    t1=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.3f\", ($t1 - $t0) / 1e9}")
    read -r m <mem.txt
    if [ -z "$bt" ] || awk "BEGIN{exit !($t < $bt)}"; then bt=$t; bm=$m; fi
  done
  printf -v "$tvar" '%s' "$bt"
  printf -v "$mvar" '%s' "$bm"
}

# bench_cpu: the core that paired runs are pinned to (the last one; BENCH_CPU sets
# another).
bench_cpu=${BENCH_CPU:-$(($(nproc) - 1))}

# bench_ns COMMAND...: the nanoseconds of one run of COMMAND (a program or a shell
# function), pinned to core $bench_cpu; the benchmark stops when it fails.
bench_ns() {
  local t0 t1
  t0=$(date +%s%N)
  (taskset -cp "$bench_cpu" "$BASHPID" >/dev/null && "$@") >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

# bench_pair PAIRS PREFIX A B: PAIRS paired runs of the commands (or shell functions)
# A and B, one right after the other, the order alternating from pair to pair; sets
# PREFIX_a and PREFIX_b to the medians of their times (seconds) and PREFIX_r to the
# median of the pairs' ratios A / B.
bench_pair() {
  local n=$1 prefix=$2 a=$3 b=$4 i ta tb
  : >pairs.txt
  for ((i = 0; i < n; i++)); do
    if ((i % 2 == 0)); then
      ta=$(bench_ns "$a")
      tb=$(bench_ns "$b")
    else
      tb=$(bench_ns "$b")
      ta=$(bench_ns "$a")
    fi
    echo "$ta $tb" >>pairs.txt
  done
  printf -v "${prefix}_a" '%.3f' "$(awk '{ print $1 / 1e9 }' pairs.txt | median)"
  printf -v "${prefix}_b" '%.3f' "$(awk '{ print $2 / 1e9 }' pairs.txt | median)"
  printf -v "${prefix}_r" '%.2f' "$(awk '{ print $1 / $2 }' pairs.txt | median)"
}

# bench_peak COMMAND...: the median peak RSS (KiB) of 3 runs of the program.
bench_peak() {
  local i
  for i in 1 2 3; do
    /usr/bin/time -f "%M" -o mem.txt "$@" >/dev/null 2>err.txt || { cat err.txt >&2; exit 1; }
    cat mem.txt
  done | median
}
