#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of
# inputs (FUZZ_RUNS, default 200000).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build-fuzz
runs=${FUZZ_RUNS:-200000}
CXX=clang++ cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DQUARLO_SANITIZE=fuzz -DQUARLO_BUILD_PYTHON=OFF -DQUARLO_BUILD_TESTS=OFF \
  -DQUARLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
shopt -s nullglob
for fuzzer in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  corpus=$root/fuzz/corpus/$(basename "$fuzzer" | sed 's/^fuzz_//')
  # New inputs go to a scratch folder; the seeds in the tree stay as committed.
  scratch=$(mktemp -d)
  args=("$scratch")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "== $(basename "$fuzzer"): $runs runs"
  "$fuzzer" -runs="$runs" -seed=1 "${args[@]}"
  rm -rf "$scratch"
done
