#!/usr/bin/env bash
# Installs what is missing, builds the release build, starts the local servers and
# opens the game. Extra arguments go to the game:
#   ./run.sh                      the start-up screen in a window, up to the sign-in
#   ./run.sh --headless           a whole bot match played by the computer on both sides,
#                                 then its summary
#   ./run.sh --scene "HUD Demo"   any other scene
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
duel_install_deps

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/duel-ccache}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=build/release/bin
data="${XDG_DATA_HOME:-$HOME/.local/share}/duel"
mkdir -p "$data"

# The local stand-in servers, when they are built, run for as long as the game.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$bin/duel-gameserver" ]; then
  # The game's settings file and --set overrides reach the game server too, so both
  # sides agree on the shared members (port, encoding table, displayed-id digits).
  shared=()
  args=("$@")
  for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[i]}" in
      --config | --set | --assets) shared+=("${args[i]}" "${args[i + 1]:-}"); i=$((i + 1)) ;;
    esac
  done
  "$bin/duel-gameserver" --db "$data/gameserver.db" --http-port 7580 "${shared[@]}" \
    >"$data/gameserver.log" 2>&1 &
  pids+=($!)
  # The game connects at once: wait (at most 5 s) until the server listens or has failed.
  for _ in $(seq 50); do
    grep -q '^listening' "$data/gameserver.log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
fi
if [ -x "$bin/duel-roomserver" ]; then
  "$bin/duel-roomserver" >"$data/roomserver.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q 'listening' "$data/roomserver.log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
fi

# A window opens the start-up screen (the setting StartScene). A headless run
# without --scene plays the bot match instead, signed in to the local game
# server as the player of this machine.
args=("$@")
has() { local a; for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done; return 1; }
# The last match of the run can be watched again (see README, Replays).
has --replay || has --record || args+=(--record "$data/last-replay.json")
if ! has --scene && has --headless; then
  args+=(--scene Bot)
  has --user || args+=(--user "${USER:-player}")
  report="$data/last_match.json"
  rm -f "$report"
  has --autoplay || args+=(--autoplay)
  has --report || args+=(--report "$report")
  code=0
  "$bin/duel" "${args[@]}" || code=$?
  if [ -f "$report" ]; then echo "match summary ($report):"; cat "$report"; fi
  exit "$code"
fi
"$bin/duel" "${args[@]}"
