#!/usr/bin/env bash
# Builds the core and the C++ tests with a sanitizer and runs them.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    ThreadSanitizer
set -euo pipefail
kind=${1:?address or thread}
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build-$kind
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DQUARLO_SANITIZE="$kind" -DQUARLO_BUILD_PYTHON=OFF -DQUARLO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# ThreadSanitizer needs a narrow address layout; setarch -R gives it one.
runner=()
[ "$kind" = thread ] && runner=(setarch "$(uname -m)" -R)
"${runner[@]}" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
