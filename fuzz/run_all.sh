#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while, two at a time, each on
# a scratch copy of its seed corpus (new inputs stay out of the repository).
# Fails when a target crashes, leaks, hangs or has no corpus.
# Usage: fuzz/run_all.sh BUILD_DIR [SECONDS] [PARALLEL]
set -euo pipefail
build=$1 seconds=${2:-20} parallel=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
out="$build/fuzz-runs"
rm -rf "$out" && mkdir -p "$out"

run_one() {
  local exe=$1 name=${1##*/fuzz_}
  mkdir -p "$out/$name.corpus"
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/$name-" "$out/$name.corpus" "$here/corpus/$name" \
      >"$out/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" |
      grep -o '[0-9]*$') runs, $(grep -Eo 'cov: [0-9]+' "$out/$name.log" | tail -1)"
  else
    echo "fuzz $name: FAILED"
    tail -n 40 "$out/$name.log"
    return 1
  fi
}
export -f run_one
export out seconds here
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

targets=$(find "$build/bin" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort)
[ -n "$targets" ] || { echo "no fuzz targets in $build/bin"; exit 1; }
echo "$targets" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
