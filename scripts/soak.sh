#!/usr/bin/env bash
# A long soak of the table under real processes: COPIES copies of the program
# append and edit one table for DURATION seconds (the first of them deletes
# records and takes each delete back instead), killed at random moments and
# started again, while cp and mv put tables over the file. Prints the soak
# test's figures and which checks still wait for a fix.
# Usage: scripts/soak.sh [DURATION] [COPIES] [BUILD_DIR]   (default 1800 8 build)
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:-1800}
copies=${2:-8}
build=${3:-build}
export QT_QPA_PLATFORM=offscreen
# Assertion failures are listed one a line; only their count and the first
# few are worth the screen.
out=$(NAMEFORM_SOAK_SECONDS="$duration" NAMEFORM_SOAK_COPIES="$copies" \
  "$build/tests/nameform_tests" --gtest_filter='SoakTest.*' 2>&1) || status=$?
echo "$out" | grep -E '^\[ figures  \]|Needs fixes|^\[  (FAILED|SKIPPED|     OK) \]' || true
failures=$(echo "$out" | grep -c 'Failure$' || true)
echo "assertion failures: $failures"
echo "$out" | grep -A4 'Failure$' | head -20 || true
exit "${status:-0}"
