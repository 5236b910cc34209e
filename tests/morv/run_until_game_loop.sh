#!/bin/bash
# Runs the program until it reaches its game loop, then asks it to quit as the desktop would
# (SIGTERM becomes a quit event); a run that stops earlier keeps its own exit status.
# Usage: run_until_game_loop.sh ERROR_FILE DEBUG_FILE PROGRAM [ARGUMENTS...]
# Exits with the program's status; 99 when it neither stops nor reaches the loop in 120 s.
error_file=$1
debug_file=$2
shift 2
rm -f "$debug_file"
"$@" > /dev/null 2> "$error_file" &
pid=$!
for i in $(seq 1 1200); do
    if ! kill -0 "$pid" 2> /dev/null; then
        wait "$pid"
        exit $?
    fi
    if grep -q -- '- Entering game loop...' "$debug_file" 2> /dev/null; then
        kill -TERM "$pid"
        wait "$pid"
        exit $?
    fi
    sleep 0.1
done
kill -KILL "$pid"
exit 99
