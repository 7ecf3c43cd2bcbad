#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with, skipping what is
# already present. Sourced by run.sh and test.sh; safe to run again and again.
set -euo pipefail

duel_packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang-14 libclang-rt-14-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-image-dev
  libbox2d-dev nlohmann-json3-dev libasio-dev libcpp-httplib-dev libssl-dev
  libsqlite3-dev libfmt-dev fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev
)

# Only for regenerating the sounds (assets/audio/generate_sounds.py): the spoken
# calls and the Ogg encoder. The build and the game never need them.
duel_asset_packages=(espeak-ng vorbis-tools)

duel_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# Installs the given packages, or the build's when none are given.
duel_install_deps() {
  local missing
  [ $# -eq 0 ] && set -- "${duel_packages[@]}"
  missing=$(duel_missing_packages "$@" | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  echo "Installing: $missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ "${1:-}" = "assets" ]; then
    duel_install_deps "${duel_asset_packages[@]}"
  else
    duel_install_deps
  fi
fi
