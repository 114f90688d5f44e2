#!/bin/sh
# Gives a build tree that has never run its tests the committed cost of each test, so that CTest
# starts the longest first: without it a fresh clone runs them in the order they were found, and
# a sweep of several minutes that starts near the end runs alone. A tree that has run keeps the
# costs CTest measured there.
# usage: seed-test-costs.sh BUILD_DIR COST_FILE
set -eu
costs="$1/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$2" "$costs"
fi
