#!/usr/bin/env bash
# The tests on a real CAN stack, run in the guest of scripts/real_kernel.sh (one boot for all):
# the C++ tests of CANInterface and of the adapter path over slcan, the module's Python tests
# with python-can peers; with --sanitizers the C++ tests again as scripts/sanitize.sh built
# them (build-address, build-thread, where present), and with --bench the query round-trip
# benchmark.
#
#   scripts/real_kernel.sh tests/realkernel/run_in_guest.sh [--sanitizers] [--bench]
#
# Uses the build in $BUILD_DIR (default build/): the module built for /usr/bin/python3, whose
# python-can (Debian's python3-can) plays the peers.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
interpreter=/usr/bin/python3

module_dir=
for file in "$build_dir"/modules/*/interpreter.txt; do
  [[ "$(cat "$file" 2>/dev/null)" == "$interpreter" ]] && module_dir=$(dirname "$file")
done
if [[ -z "$module_dir" ]]; then
  echo "run_in_guest: no module built for $interpreter in $build_dir/modules" >&2
  exit 1
fi

sanitizers=0 bench=0
for option in "$@"; do
  case $option in
    --sanitizers) sanitizers=1 ;;
    --bench) bench=1 ;;
    *) echo "run_in_guest: unknown option $option" >&2; exit 2 ;;
  esac
done

export GTEST_COLOR=no
status=0
echo "== C++ tests on a real CAN stack"
"$build_dir/tests/test_realkernel" || status=1
if ((sanitizers)); then
  for binary in "$root"/build-address/tests/test_realkernel; do
    [[ -x "$binary" ]] || continue
    echo "== C++ tests on a real CAN stack, AddressSanitizer"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$binary" || status=1
  done
  for binary in "$root"/build-thread/tests/test_realkernel; do
    [[ -x "$binary" ]] || continue
    echo "== C++ tests on a real CAN stack, ThreadSanitizer"
    # ThreadSanitizer needs a narrow address layout; setarch -R gives it one.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R "$binary" ||
      status=1
  done
fi
echo "== Python tests on a real CAN stack ($interpreter)"
PYTHONPATH="$module_dir" "$interpreter" -m unittest discover -s "$root/tests/realkernel" \
  -p 'test_*.py' -v || status=1
if ((bench)); then
  echo "== Query round trip: the module against python-can"
  PYTHONPATH="$module_dir:$root/tests/realkernel" "$interpreter" \
    "$root/bench/socketcan_query_roundtrip.py" || status=1
fi
exit $status
