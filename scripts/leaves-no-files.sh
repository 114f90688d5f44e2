#!/bin/sh
# Runs a test stage, then fails when it wrote a file into the build's program folder or left a new
# file in the checkout: whatever a test's run saves belongs in that test's own folder, never beside
# the built programs (where a program started by hand would read it) nor among the sources. The
# build folders themselves (test logs, screenshots) are the tests' to write; a source edited while
# the stage runs is no test's doing and is let be.
# usage: leaves-no-files.sh BUILD_DIR COMMAND...
set -u
build=$1
shift
marker=$(mktemp)
"$@"
status=$?
written=$(mktemp)
find "$build/bin" -type f -newer "$marker" > "$written" 2>/dev/null
# The checkout's new files, without its build folders and git's own.
find . \( -path ./.git -o -path './build' -o -path './build-*' -o -path "./${build#./}" \) -prune \
  -o -type f -newer "$marker" -print | sed 's|^\./||' | sort > "$marker.new"
git ls-files 2>/dev/null | sort | comm -23 "$marker.new" - >> "$written"
if [ -s "$written" ]; then
  echo "The tests wrote into $build/bin or the checkout; a test's files belong in its own folder:" >&2
  sed 's/^/  /' "$written" >&2
  [ "$status" -eq 0 ] && status=1
fi
rm -f "$marker" "$marker.new" "$written"
exit "$status"
