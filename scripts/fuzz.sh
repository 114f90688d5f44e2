#!/usr/bin/env bash
# Runs each libFuzzer target from its seed corpus for a fixed time, as many at once as there
# are jobs: one fuzzer keeps one core busy, so running them one after another leaves the
# others idle. Each target's output goes to its own log; a failing target's log ends the run.
# An input that takes more than 512 MB is a finding: a small file must cost what its size says.
#   fuzz.sh <fuzz build folder> <seconds> <jobs> <target>...
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
seconds=$2
jobs=$3
shift 3

mkdir -p "$build/logs" "$build/artifacts"

run_target() {
  local target=$1 seeds
  seeds=${target#vx_}
  seeds=$root/tests/fuzz/corpus/${seeds%_fuzz}
  mkdir -p "$build/corpus/$target"
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus/$target" "$seeds" > "$build/logs/$target.log" 2>&1; then
    echo "$target: $(grep -m1 '^Done' "$build/logs/$target.log")"
  else
    echo "$target FAILED; its log, $build/logs/$target.log, ends:"
    tail -n 60 "$build/logs/$target.log"
    return 1
  fi
}
export -f run_target
export root build seconds

printf '%s\n' "$@" | xargs -P "$jobs" -n 1 bash -c 'run_target "$1"' fuzz
