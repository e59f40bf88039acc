#!/usr/bin/env bash
# Builds the core and the C++ tests with a sanitizer and runs them.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread    ThreadSanitizer
# With --build-only it builds and runs nothing (.ci/run builds ahead while other tests run).
set -euo pipefail
kind=${1:?address or thread}
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$("$root/scripts/sanitizer_tree.sh" "$kind")
cmake --build "$build_dir" -j "$(nproc)"
[ "${2:-}" = --build-only ] && exit 0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# ThreadSanitizer needs a narrow address layout; setarch -R gives it one.
runner=()
[ "$kind" = thread ] && runner=(setarch "$(uname -m)" -R)
# Most tests spend their time waiting on devices (200 ms heartbeats, reply time limits), so
# three at a time per core keep the cores busy.
"${runner[@]}" ctest --test-dir "$build_dir" --output-on-failure -j "$((3 * $(nproc)))"
