#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of
# inputs (FUZZ_RUNS, default 200000). fuzz/<name>.options, when present, holds
# more libFuzzer flags for that target, one line.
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
  name=$(basename "$fuzzer" | sed 's/^fuzz_//')
  corpus=$root/fuzz/corpus/$name
  options=()
  [ -f "$root/fuzz/$name.options" ] && read -r -a options <"$root/fuzz/$name.options"
  # New inputs go to a scratch folder; the seeds in the tree stay as committed.
  scratch=$(mktemp -d)
  args=("$scratch")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "== $(basename "$fuzzer"): $runs runs"
  "$fuzzer" -runs="$runs" -seed=1 ${options[@]+"${options[@]}"} "${args[@]}"
  rm -rf "$scratch"
done
