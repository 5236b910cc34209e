#!/bin/bash
# Start-up time to the game loop on an IWAD, once the node cache exists: one warm-up run,
# then RUNS timed runs; prints each time and the best and median in milliseconds.
# Usage: bench/startup_bench.sh BUILD_DIR [IWAD] [RUNS]

set -u
build=$(cd "${1:-build}" && pwd)
iwad=${2:-/usr/share/games/doom/freedoom2.wad}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
debug=$work/data/morvane/debug.txt

# Milliseconds from launch until the debug file shows the game loop; the program is then
# asked to quit.
one_run() {
    rm -f "$debug"
    local start now
    start=$(date +%s%N)
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy HOME="$work" XDG_DATA_HOME="$work/data" \
        "$build/morvane" -iwad "$iwad" -windowed > /dev/null 2>&1) &
    local pid=$!
    while ! grep -qs -e '- Entering game loop' "$debug"; do
        if ! kill -0 "$pid" 2> /dev/null; then
            echo "the program stopped before the game loop" >&2
            exit 1
        fi
        sleep 0.005
    done
    now=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid"
    echo $(((now - start) / 1000000))
}

one_run > /dev/null  # builds the node cache
times=()
for ((i = 0; i < runs; i++)); do
    t=$(one_run)
    times+=("$t")
    echo "run $((i + 1)): $t ms"
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "best: $(echo "$sorted" | head -1) ms, median: $(echo "$sorted" | sed -n "$(((runs + 1) / 2))p") ms"
