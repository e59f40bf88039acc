#!/usr/bin/env bash
# Configures the sanitizer build tree of KIND, build-KIND, and prints its path:
#   scripts/sanitizer_tree.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, built by
#                                       clang; the tree also holds the fuzz programs
#   scripts/sanitizer_tree.sh thread    ThreadSanitizer
# scripts/sanitize.sh and scripts/fuzz.sh share these trees, so each is built once.
set -euo pipefail
kind=${1:?address or thread}
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$root/build-$kind
compiler=()
# clang builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer in about a
# third of GCC's time, and the fuzz programs need clang anyway.
[ "$kind" = address ] && compiler=(-DCMAKE_CXX_COMPILER=clang++)
# Line tables are all a sanitizer's report reads (function, file and line of every frame);
# full debug info would cost a third more compile time.
cmake -S "$root" -B "$build_dir" "${compiler[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUARLO_SANITIZE="$kind" -DQUARLO_BUILD_PYTHON=OFF \
  -DQUARLO_BUILD_BENCH=OFF >/dev/null
echo "$build_dir"
