#!/usr/bin/env bash
# Builds everything and runs every test: the C++ tests through CTest and the
# Python tests for each CPython build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
BUILD_DIR="$build_dir" "$root/scripts/run_python_tests.sh"
