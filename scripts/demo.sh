#!/usr/bin/env bash
# Installs what is missing, builds, prints the module version under every
# CPython build, then runs the adapter example against the simulated adapter
# (in a private mount namespace, which needs root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
BUILD_DIR="$build_dir" "$root/scripts/build.sh"
module_dir=""
for module_dir in "$build_dir"/modules/*/; do
  interpreter=$(cat "$module_dir/interpreter.txt")
  PYTHONPATH="$module_dir" "$interpreter" "$root/examples/show_version.py"
done
[ -n "$module_dir" ] || { echo "no module builds found in $build_dir/modules"; exit 1; }

echo
echo "== examples/usb_adapter_demo.py against the simulated Wendrel adapter"
status=0
"$root/scripts/in_test_namespace.sh" env PYTHONPATH="$module_dir:$root/tests/python" \
  "$interpreter" "$root/tests/python/demo_world.py" "$root/examples/usb_adapter_demo.py" || status=$?
if [ "$status" -eq 77 ]; then
  echo "Skipped: the simulated adapter needs root for a private mount namespace."
  echo "With a real adapter: python examples/usb_adapter_demo.py /dev/ttyUSB0"
  exit 0
fi
exit "$status"
