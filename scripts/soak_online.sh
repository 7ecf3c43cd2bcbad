#!/usr/bin/env bash
# Soak of online matches over TCP: N matches, each two `duel` processes that sign
# in to one duel-gameserver, meet in their own room on one duel-roomserver and
# play a whole match by autoplay. Both clients of a match get the same seed (so
# their brains often choose alike on the same frame); the character pairs cycle
# through the four pairings. A match is
#   finished     both clients ended and their reports agree (winner, rounds and
#                every fighter's health),
#   stalled      a client was still running after the time limit (then killed),
#   disagreeing  both ended but their reports differ,
#   failed       a client exited with an error or wrote no report.
#
#   scripts/soak_online.sh N [AT_ONCE]
#
# AT_ONCE matches run at a time (default N). BIN (default build/release/bin) holds
# the programs; SOAK_LIMIT is the time limit of a match in seconds (default 360);
# SOAK_DIR keeps the logs and reports (default a new temporary folder). The exit
# status is 0 only when every match finished.
set -euo pipefail

total=${1:?usage: scripts/soak_online.sh N [AT_ONCE]}
at_once=${2:-$total}
bin=${BIN:-build/release/bin}
limit=${SOAK_LIMIT:-360}
dir=${SOAK_DIR:-$(mktemp -d -t duel-soak.XXXXXX)}
mkdir -p "$dir"
pairs=("SwordMaster Shadow" "Shadow SwordMaster" "SwordMaster SwordMaster" "Shadow Shadow")

for program in duel duel-roomserver duel-gameserver; do
    [[ -x "$bin/$program" ]] || { echo "soak: no $bin/$program (set BIN)" >&2; exit 2; }
done

servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits for a server's first line naming its port.
port_after() {
    local file=$1 prefix=$2
    for _ in $(seq 100); do
        if grep -q "$prefix" "$file" 2>/dev/null; then
            grep -o "$prefix[0-9]*" "$file" | head -1 | sed "s/.*$prefix//"
            return 0
        fi
        sleep 0.1
    done
    echo "soak: no '$prefix' in $file" >&2
    return 1
}

"$bin/duel-roomserver" --port 0 >"$dir/roomserver.log" 2>&1 &
servers+=($!)
echo '{}' >"$dir/gameserver.json"
"$bin/duel-gameserver" --db "$dir/game.db" --config "$dir/gameserver.json" --port 0 \
    --http-port -1 >"$dir/gameserver.out" 2>"$dir/gameserver.log" &
servers+=($!)
room_port=$(port_after "$dir/roomserver.log" "listening on 127.0.0.1:")
game_port=$(port_after "$dir/gameserver.out" "listening tcp=")
echo '{}' >"$dir/client.json"

# Whether two reports tell the same match: winner, rounds, each team's health.
reports_agree() {
    local summary='{winner, ending, rounds, health: ([.fighters[] | {(.team): .health}] | add)}'
    [[ "$(jq -S "$summary" "$1")" == "$(jq -S "$summary" "$2")" ]]
}

play_match() {
    local match=$1 here="$dir/match-$1"
    local -a characters=(${pairs[$(((match - 1) % ${#pairs[@]}))]})
    local -a pids=()
    for side in 0 1; do
        mkdir -p "$here/$side"
        "$bin/duel" --headless --join "soak-$match" --user "soak${match}p$side" \
            --character "${characters[$side]}" --autoplay --seed "$match" \
            --report "$here/$side/report.json" --config "$dir/client.json" \
            --data-dir "$here/$side" --set "RoomServerPort=$room_port" \
            --set "GameServerPort=$game_port" >"$here/$side/log.txt" 2>&1 &
        pids+=($!)
    done
    local waited=0 outcome=""
    while kill -0 "${pids[0]}" 2>/dev/null || kill -0 "${pids[1]}" 2>/dev/null; do
        if ((waited >= limit)); then
            kill -9 "${pids[@]}" 2>/dev/null || true
            outcome=stalled
            break
        fi
        sleep 1
        waited=$((waited + 1))
    done
    local codes=()
    for pid in "${pids[@]}"; do
        if wait "$pid"; then codes+=(0); else codes+=($?); fi
    done
    if [[ -z "$outcome" ]]; then
        if [[ "${codes[*]}" != "0 0" || ! -s "$here/0/report.json" || ! -s "$here/1/report.json" ]]; then
            outcome=failed
        elif reports_agree "$here/0/report.json" "$here/1/report.json"; then
            outcome=finished
        else
            outcome=disagreeing
        fi
    fi
    echo "match $match (${characters[*]}, seed $match): $outcome after ${waited}s" \
        | tee -a "$dir/results.txt"
}

: >"$dir/results.txt"
# Only the matches are waited for: the servers run until the end.
matches=()
for match in $(seq "$total"); do
    play_match "$match" &
    matches+=($!)
    if ((${#matches[@]} >= at_once)); then
        wait -n "${matches[@]}" || true
        alive=()
        for pid in "${matches[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
        matches=("${alive[@]}")
    fi
done
for pid in "${matches[@]}"; do wait "$pid" || true; done

count() { grep -c ": $1 after" "$dir/results.txt" || true; }
finished=$(count finished)
echo "soak: $total matches, $at_once at a time: finished $finished, stalled $(count stalled)," \
    "disagreeing $(count disagreeing), failed $(count failed) (logs in $dir)"
[[ "$finished" == "$total" ]]
