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
# The two sides of a pair, for bench_pair (pinned to core $bench_cpu, alternating).
ours() { "$wyrtool" encrypt "$shm/doc.pdf" "$mode" owner user; }
# shellcheck disable=SC2086
theirs() { qpdf $qpdfargs -- "$shm/doc.pdf" "$shm/qpdf.pdf"; }

echo "200 pages, $(du -k "$shm/doc.pdf" | cut -f1) KiB, $pairs interleaved pairs on core $bench_cpu; qpdf $(qpdf --version | head -1 | awk '{print $NF}')"
printf '%-26s %10s %10s %14s\n' mode "ours s" "qpdf s" "ours / qpdf"
while IFS='|' read -r mode qpdfargs; do
  bench_pair "$pairs" enc ours theirs
  qpdf --check --password=user "$shm/docEncrypted.pdf" >/dev/null
  printf '%-26s %10s %10s %14s\n' "$mode" "$enc_a" "$enc_b" "$enc_r"
done <<'MODES'
V2 (RC4 MD5)|--allow-weak-crypto --encrypt user owner 128 --use-aes=n
AESV2 (AES128 RC4 MD5)|--allow-weak-crypto --encrypt user owner 128 --use-aes=y
AESV3 (AES256 SHA256)|--encrypt user owner 256
MODES
