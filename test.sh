#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test.
# Usage: ./test.sh [ctest arguments...]   e.g. ./test.sh -R Scheduler
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
duel_install_deps

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/duel-ccache}"
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Tests must not depend on a display or a sound card.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600 "$@"
