#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in the AddressSanitizer tree of
# scripts/sanitize.sh, which they share) and runs each for a fixed number of
# inputs (FUZZ_RUNS, default 200000), as many at once as there are cores.
# fuzz/<name>.options, when present, holds more libFuzzer flags for that
# target, one line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$("$root/scripts/sanitizer_tree.sh" address)
runs=${FUZZ_RUNS:-200000}
cmake --build "$build_dir" -j "$(nproc)" --target fuzzers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
fuzzers=()
for fuzzer in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  fuzzers+=("$name")
  corpus=$root/fuzz/corpus/${name#fuzz_}
  options=()
  [ -f "$root/fuzz/${name#fuzz_}.options" ] && read -r -a options <"$root/fuzz/${name#fuzz_}.options"
  # New inputs go to a scratch folder; the seeds in the tree stay as committed.
  mkdir "$work/$name"
  args=("$work/$name")
  [ -d "$corpus" ] && args+=("$corpus")
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  { status=0; "$fuzzer" -runs="$runs" -seed=1 ${options[@]+"${options[@]}"} "${args[@]}" >"$work/$name.log" 2>&1 || status=$?
    echo "$status" >"$work/$name.status"; } &
done
wait
status=0
for name in "${fuzzers[@]}"; do
  echo "== $name: $runs runs"
  cat "$work/$name.log"
  fuzzer_status=$(cat "$work/$name.status")
  [ "$fuzzer_status" -eq 0 ] || { echo "$name failed (status $fuzzer_status)"; status=1; }
done
[ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzz programs in $build_dir/fuzz"; exit 1; }
exit $status
