#!/bin/bash
# Start-up time to the game loop on an IWAD, once the node cache exists: one warm-up run,
# then RUNS timed runs; prints each time and the best and median in milliseconds. Each round
# also times a start with a PWAD whose UMAPINFO has 100 map entries, interleaved with the
# plain runs, and prints its median and its ratio to the plain median.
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
one_run() {  # extra program options
    rm -f "$debug"
    local start now
    start=$(date +%s%N)
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy HOME="$work" XDG_DATA_HOME="$work/data" \
        "$build/morvane" -iwad "$iwad" -windowed "$@" > /dev/null 2>&1) &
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

# A UMAPINFO of 100 entries, MAP01 to MAP100, each with the usual keys.
python3 - "$work/umapinfo.wad" << 'PYTHON'
import struct, sys
text = "".join(
    'MAP MAP%02d {\n  levelname = "Level %d"\n  author = "Bench"\n  next = "MAP%02d"\n'
    '  music = "D_RUNNIN"\n  partime = %d\n  intertext = "One", "Two"\n}\n'
    % (n, n, n + 1, 30 + n) for n in range(1, 101)).encode()
directory = struct.pack("<ii8s", 12, len(text), b"UMAPINFO")
open(sys.argv[1], "wb").write(b"PWAD" + struct.pack("<ii", 1, 12 + len(text)) + text + directory)
PYTHON

one_run > /dev/null  # builds the node cache
times=()
umapinfo_times=()
for ((i = 0; i < runs; i++)); do
    t=$(one_run)
    times+=("$t")
    u=$(one_run -file "$work/umapinfo.wad")
    umapinfo_times+=("$u")
    echo "run $((i + 1)): $t ms, with UMAPINFO $u ms"
done
median() {
    printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"
}
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
plain_median=$(median "${times[@]}")
umapinfo_median=$(median "${umapinfo_times[@]}")
echo "best: $(echo "$sorted" | head -1) ms, median: $plain_median ms"
echo "with a 100-entry UMAPINFO: median $umapinfo_median ms, ratio" \
    "$(awk -v u="$umapinfo_median" -v p="$plain_median" 'BEGIN { printf "%.3f", u / p }')"
