#!/bin/sh
# Runs one stage of `make test`, says how long it took and adds that to the stage file (when one
# is named), so the run can end with every stage's time: a slower stage shows in the next change.
# usage: stage.sh STAGE_FILE|'' NAME COMMAND...
set -u
stage_file=$1
name=$2
shift 2
start=$(date +%s)
"$@"
status=$?
seconds=$(( $(date +%s) - start ))
if [ "$status" -eq 0 ]; then
  line=$(printf '%-18s %5d s' "$name" "$seconds")
else
  line=$(printf '%-18s %5d s (failed: %d)' "$name" "$seconds" "$status")
fi
if [ -n "$stage_file" ]; then
  mkdir -p "$(dirname "$stage_file")"
  echo "$line" >> "$stage_file"
fi
echo "stage $line"
exit "$status"
