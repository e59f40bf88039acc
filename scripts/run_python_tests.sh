#!/usr/bin/env bash
# Runs the Python tests (QUARLO_PYTHON_TEST_PATTERN, default test_*.py) once for
# every module built, under the interpreter it was built for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
status=0
found=0
for module_dir in "$build_dir"/modules/*/; do
  [ -f "$module_dir/interpreter.txt" ] || continue
  found=1
  interpreter=$(cat "$module_dir/interpreter.txt")
  echo "== Python tests with $interpreter ($(basename "$module_dir"))"
  if ! QUARLO_MODULE_DIR="$module_dir" QUARLO_BUILD_DIR="$build_dir" PYTHONPATH="$module_dir" \
       "$interpreter" -m unittest discover -s "$root/tests/python" -p "${QUARLO_PYTHON_TEST_PATTERN:-test_*.py}"; then
    status=1
  fi
done
[ "$found" -eq 1 ] || { echo "no module builds found in $build_dir/modules"; exit 1; }
exit $status
