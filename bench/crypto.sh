#!/bin/sh
# Builds and runs the crypto benchmark: our AES-128-CBC, AES-256-CBC, RC4, MD5 and
# SHA-256 side by side with openssl speed -evp (AES instructions off), as ratios.
# Usage: bench/crypto.sh [build folder, default build-bench beside the tree] [seconds]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/../build-bench}
secs=${2:-2}
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target crypto_bench >/dev/null
"$build/bench/crypto_bench" "$secs"
