#!/usr/bin/env bash
# Runs the test suite and prints a short summary: the lines of tests that
# passed are left out, so what remains is the full output of each test that
# failed, the names of those skipped, and ctest's totals. The whole output goes
# to BUILD_DIR/Testing/ctest.log. Usage: scripts/run-tests.sh [BUILD_DIR] [JOBS]
set -euo pipefail
build=${1:-build}
jobs=${2:-2}
log="$build/Testing/ctest.log"
mkdir -p "$build/Testing"

set +e
(cd "$build" && ctest -j "$jobs" --no-tests=error --output-on-failure) 2>&1 |
  tee "$log" |
  grep -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^Test project |^Label Time Summary:|^[[:alnum:]_-]+ += +[0-9.]+ sec\*proc|^$'
status=${PIPESTATUS[0]}
set -e
echo "(full output: $log)"
exit "$status"
