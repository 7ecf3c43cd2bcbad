#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test; then,
# unless ctest arguments narrow the run, builds the fuzz targets and runs each for
# DUEL_FUZZ_SECONDS (20; 0 skips them).
# Usage: ./test.sh [ctest arguments...]   e.g. ./test.sh -R Scheduler
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
duel_install_deps

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/duel-ccache}"
# Paths below the checkout count as relative, so every checkout shares the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# As many jobs as this machine (or its CPU affinity) has cores.
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Tests must not depend on a display or a sound card.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600 "$@"

# A fuzz target that no longer builds or that finds a crash fails the run.
fuzz_seconds="${DUEL_FUZZ_SECONDS:-20}"
if [ $# -eq 0 ] && [ "$fuzz_seconds" != 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs" --target fuzz_all
  fuzz/run_all.sh build/fuzz "$fuzz_seconds" 2
fi
