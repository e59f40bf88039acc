#!/usr/bin/env bash
# Installs what is missing, builds, and runs the module's main job with every
# CPython build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"
for module_dir in "$build_dir"/modules/*/; do
  interpreter=$(cat "$module_dir/interpreter.txt")
  PYTHONPATH="$module_dir" "$interpreter" "$root/examples/show_version.py"
done
