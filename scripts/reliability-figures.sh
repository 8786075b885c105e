#!/usr/bin/env bash
# Produces the figures in docs/reliability.md, with more rounds than the test
# suite runs. Usage: scripts/reliability-figures.sh [BUILD_DIR]
#   WRITER_APPENDS (default 1000) appends per writer in the two-writer run
#   KILL_ROUNDS    (default 300)  kills of a writer
#   FUZZ_TIME      (default 60)   seconds of fuzzing; 0 leaves the fuzzer out
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tests="$build/tests/nameform_tests"
export QT_QPA_PLATFORM=offscreen

echo "== injected faults"
out=$("$tests" --gtest_filter='EachFileCall/SaveFailureTest.*:SaveFailureTest.*' 2>&1 || true)
echo "$out" | grep -E '^\[==========\] [0-9]+ tests|PASSED|FAILED' | tail -3

echo "== two writers"
NAMEFORM_WRITER_APPENDS=${WRITER_APPENDS:-1000} "$tests" --gtest_filter='ConcurrencyTest.TwoWriters*' 2>&1 |
  grep -E 'figures|OK|FAILED|Failure' || true

echo "== killed writer"
NAMEFORM_KILL_ROUNDS=${KILL_ROUNDS:-300} "$tests" --gtest_filter='DurabilityTest.*' 2>&1 |
  grep -E 'figures|OK|FAILED|Failure|missing' || true

if [ "${FUZZ_TIME:-60}" != 0 ]; then
  echo "== fuzzer"
  make --no-print-directory fuzz FUZZ_TIME="${FUZZ_TIME:-60}" 2>&1 |
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs|ERROR|crash-|table fuzzer' || true
fi
