#!/usr/bin/env bash
# Builds everything and runs every test: the C++ tests through CTest, the
# Python tests for each CPython build, and the end-to-end adapter tests in a
# private mount namespace (root only; skipped elsewhere).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"
# Most tests spend their time waiting on devices (200 ms heartbeats, reply time
# limits), so four at a time per core keep the cores busy.
ctest --test-dir "$build_dir" --output-on-failure -j "$((4 * $(nproc)))"
BUILD_DIR="$build_dir" "$root/scripts/run_python_tests.sh"

# The whole adapter suite takes seconds of real time, so it runs in full on
# one interpreter and as a smoke test on the others.
full_tag=$(basename "$(ls -d "$build_dir"/modules/*/ | head -n 1)")
status=0
"$root/scripts/in_test_namespace.sh" env BUILD_DIR="$build_dir" QUARLO_USB_E2E_FULL="$full_tag" \
  QUARLO_PYTHON_TEST_PATTERN='test_usb_e2e*.py' "$root/scripts/run_python_tests.sh" || status=$?
if [ "$status" -eq 77 ]; then
  echo "End-to-end adapter tests skipped: they need root for a mount namespace"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
