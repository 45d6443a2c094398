#!/usr/bin/env bash
# Our AES-128-CBC, AES-256-CBC, RC4, MD5 and SHA-256 against openssl enc / openssl dgst
# on the same input file, as throughput ratios (ours/openssl, above 1 is faster).
# Both sides run pinned to one core, in interleaved pairs; each figure is the median of
# the pairs. Both read the file from memory (/dev/shm) in 16 KiB blocks; openssl's
# start-up (measured on an empty file) is taken off its time. Both sides use every
# instruction the processor has (AES and SHA extensions included).
# Usage: bench/crypto.sh [build folder, default build-bench beside the tree] [pairs, default 5] [MiB, default 256]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
pairs=${2:-5}
mib=${3:-256}
. "$here/bench/common.sh"
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }
command -v taskset >/dev/null || { echo "taskset (util-linux) is not installed" >&2; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target crypto_bench >/dev/null
ours="$build/bench/crypto_bench"

core=$(($(nproc) - 1))
work=$(mktemp -d /dev/shm/wyr_crypto_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/data"
empty="$work/empty"
head -c $((mib * 1048576)) /dev/urandom >"$data"
: >"$empty"
key128=$(printf '%032x' 0)
key256=$(printf '%064x' 0)
iv=$(printf '%032x' 0)

openssl_cmd() { # ALGORITHM FILE
  case $1 in
  aes-128-cbc) openssl enc -aes-128-cbc -K "$key128" -iv "$iv" -in "$2" -out /dev/null ;;
  aes-256-cbc) openssl enc -aes-256-cbc -K "$key256" -iv "$iv" -in "$2" -out /dev/null ;;
  rc4) openssl enc -provider legacy -provider default -rc4 -K "$key128" -in "$2" -out /dev/null ;;
  md5) openssl dgst -md5 "$2" >/dev/null ;;
  sha256) openssl dgst -sha256 "$2" >/dev/null ;;
  esac
}
wall() { # seconds a command takes
  local t0 t1
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  echo "scale=6; ($t1 - $t0) / 1000000000" | bc
}
export -f openssl_cmd wall
export key128 key256 iv

echo "$mib MiB from /dev/shm, $pairs interleaved pairs on core $core; openssl $(openssl version | cut -d' ' -f2)"
printf '%-12s %12s %14s %10s\n' algorithm "ours MB/s" "openssl MB/s" ours/ossl
for algo in aes-128-cbc aes-256-cbc rc4 md5 sha256; do
  startups=() ourtimes=() theirtimes=() ratios=()
  for ((k = 0; k < pairs; k++)); do
    startups+=("$(taskset -c "$core" bash -c "wall openssl_cmd $algo $empty")")
  done
  startup=$(printf '%s\n' "${startups[@]}" | median)
  for ((k = 0; k < pairs; k++)); do
    o=$(taskset -c "$core" "$ours" "$algo" "$data" | cut -d' ' -f1)
    t=$(taskset -c "$core" bash -c "wall openssl_cmd $algo $data")
    t=$(echo "t = $t - $startup; if (t < 0.000001) t = 0.000001; t" | bc -l)
    ourtimes+=("$o") theirtimes+=("$t")
    ratios+=("$(echo "$t / $o" | bc -l)")
  done
  o=$(printf '%s\n' "${ourtimes[@]}" | median)
  t=$(printf '%s\n' "${theirtimes[@]}" | median)
  r=$(printf '%s\n' "${ratios[@]}" | median)
  printf '%-12s %12.1f %14.1f %10.2f\n' "$algo" "$(echo "$mib * 1.048576 / $o" | bc -l)" \
    "$(echo "$mib * 1.048576 / $t" | bc -l)" "$r"
done
