#!/bin/bash
# Re-encryption side by side with the tool users would pick instead, in one run:
# EncryptPDFFile (`wyrtool encrypt`) of a 200-page image PDF (made by img2pdf from
# JPEG and bilevel TIFF pages, cycled) against `qpdf --encrypt` with the same mode,
# for RC4 128-bit, AES-128 and AES-256. Both sides read the same file from /dev/shm
# and write beside it; they run pinned to one core in interleaved pairs, and each
# figure is the median of the pairs. Pages come from ../shared/corpus when it is
# there, otherwise they are made with ImageMagick.
# Usage: bench/encrypt.sh [build folder, default build-bench beside the tree] [pairs, default 5]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
pairs=${2:-5}
. "$here/bench/common.sh"
bench_setup encrypt img2pdf qpdf convert taskset
cmake --build "$build" --target wyrtool >/dev/null
wyrtool="$build/host/wyrtool"

bench_pages
sources=("${jpegs[@]}" "${tiffs[@]}")
pages=()
for ((i = 0; i < 200; i++)); do pages+=("${sources[i % ${#sources[@]}]}"); done
shm=$(mktemp -d /dev/shm/wyr_bench_encrypt.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
img2pdf --output "$shm/doc.pdf" "${pages[@]}"
core=$(($(nproc) - 1))

# seconds COMMAND...: elapsed seconds of one run, its output thrown away.
seconds() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  awk "BEGIN{printf \"%.4f\", ($t1 - $t0) / 1e9}"
}

echo "200 pages, $(du -k "$shm/doc.pdf" | cut -f1) KiB, $pairs interleaved pairs on core $core; qpdf $(qpdf --version | head -1 | awk '{print $NF}')"
printf '%-26s %10s %10s %14s\n' mode "ours s" "qpdf s" "ours / qpdf"
while IFS='|' read -r mode qpdfargs; do
  ours=() theirs=() ratios=()
  for ((k = 0; k < pairs; k++)); do
    o=$(seconds taskset -c "$core" "$wyrtool" encrypt "$shm/doc.pdf" "$mode" owner user)
    # shellcheck disable=SC2086
    t=$(seconds taskset -c "$core" qpdf $qpdfargs -- "$shm/doc.pdf" "$shm/qpdf.pdf")
    ours+=("$o") theirs+=("$t") ratios+=("$(ratio "$o" "$t")")
  done
  qpdf --check --password=user "$shm/docEncrypted.pdf" >/dev/null
  printf '%-26s %10s %10s %14s\n' "$mode" "$(printf '%s\n' "${ours[@]}" | median)" \
    "$(printf '%s\n' "${theirs[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)"
done <<'MODES'
V2 (RC4 MD5)|--allow-weak-crypto --encrypt user owner 128 --use-aes=n
AESV2 (AES128 RC4 MD5)|--allow-weak-crypto --encrypt user owner 128 --use-aes=y
AESV3 (AES256 SHA256)|--encrypt user owner 256
MODES
