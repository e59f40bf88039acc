#!/usr/bin/env bash
# Runs the whole real-kernel stage (run_in_guest.sh --sanitizers: the plain build, both
# sanitizer builds and the Python tests, each a fresh process) ROUNDS times in one guest boot,
# to find a check that fails only now and then. Not part of CI: a round takes about 40 s under
# emulation.
#
#   scripts/real_kernel.sh --timeout SECONDS tests/realkernel/repeat_in_guest.sh ROUNDS [LOG_DIR]
#
# Prints one line a round; the whole output of each failed round is kept in LOG_DIR (default
# the current folder) as failed-round-N.log. Exits 1 if any round failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:?number of rounds}
log_dir=${2:-$PWD}
mkdir -p "$log_dir"

failed=0
for ((round = 1; round <= rounds; round++)); do
  output=$(mktemp)
  start=$SECONDS
  if "$here/run_in_guest.sh" --sanitizers >"$output" 2>&1; then
    echo "round $round: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    cp "$output" "$log_dir/failed-round-$round.log"
    echo "round $round: FAILED ($((SECONDS - start)) s), output in $log_dir/failed-round-$round.log"
    grep -E '^\[  FAILED  \]|^FAIL:|^ERROR:|Sanitizer' "$output" | sort -u | head -20
  fi
  rm -f "$output"
done
echo "$((rounds - failed)) of $rounds rounds passed"
((failed == 0))
