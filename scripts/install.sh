#!/usr/bin/env bash
# Installs the built module into an interpreter's own platlib folder, so that
# `import libquarlo_transport_python` works from any program and any folder.
#
#   scripts/install.sh                     every interpreter a module was built for
#   scripts/install.sh --prefix VENV       the virtual environment VENV (VENV/bin/python)
#   scripts/install.sh --python PYTHON     the interpreter PYTHON
#
# Each target gets the build made for its own CPython version (a build refuses
# any other). Installing again replaces the file: the script is idempotent.
# Build first (scripts/build.sh, or scripts/demo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

usage() {
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix)
      [ $# -ge 2 ] || usage
      [ -x "$2/bin/python" ] || { echo "install.sh: $2 is not a virtual environment (no $2/bin/python)" >&2; exit 1; }
      targets+=("$2/bin/python"); shift 2 ;;
    --python)
      [ $# -ge 2 ] || usage
      targets+=("$2"); shift 2 ;;
    -h|--help) usage ;;
    *) echo "install.sh: unknown argument $1" >&2; usage ;;
  esac
done

builds=()
for folder in "$build_dir"/modules/*/; do
  [ -f "$folder/interpreter.txt" ] && compgen -G "$folder/libquarlo_transport_python*.so" >/dev/null && builds+=("$folder")
done
[ ${#builds[@]} -gt 0 ] || { echo "install.sh: no module builds in $build_dir/modules; run scripts/build.sh first" >&2; exit 1; }

if [ ${#targets[@]} -eq 0 ]; then
  for folder in "${builds[@]}"; do targets+=("$(cat "$folder/interpreter.txt")"); done
fi

# "major.minor base_prefix platlib" of an interpreter.
describe() {
  "$1" -c 'import sys, sysconfig; print("%d.%d" % sys.version_info[:2], sys.base_prefix, sysconfig.get_paths()["platlib"])'
}

status=0
for python in "${targets[@]}"; do
  if ! read -r version base platlib < <(describe "$python"); then
    echo "install.sh: cannot run $python" >&2; status=1; continue
  fi
  # Among the builds of this version, prefer the one made with this very
  # installation's headers (a virtual environment shares its base's).
  chosen=""
  for folder in "${builds[@]}"; do
    read -r build_version build_base _ < <(describe "$(cat "$folder/interpreter.txt")") || continue
    [ "$build_version" = "$version" ] || continue
    if [ -z "$chosen" ] || [ "$build_base" = "$base" ]; then chosen=$folder; fi
  done
  if [ -z "$chosen" ]; then
    echo "install.sh: no build for Python $version ($python)" >&2; status=1; continue
  fi
  module=$(compgen -G "$chosen/libquarlo_transport_python*.so" | head -n 1)
  mkdir -p "$platlib"
  install -m 644 "$module" "$platlib/"
  echo "Installed $(basename "$module") for $python into $platlib"
done
exit $status
