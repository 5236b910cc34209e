#!/bin/bash
# Runs the program until its start-up is done, then asks it to quit as Ctrl-C does: SDL
# turns SIGTERM into a quit request, which ends the main loop and shuts the program down
# normally. A start-up that stops by itself (a fatal error) is simply waited for. Exits with
# the program's status; a program still running after two minutes is killed.
# Usage: run_program.sh DEBUG_FILE PROGRAM ARGUMENTS...
# The debug file is removed first, so that only this run's lines count.

debug=$1
shift
rm -f "$debug"
"$@" &
pid=$!
for ((tries = 0; tries < 2400; tries++)); do
    kill -0 "$pid" 2> /dev/null || break
    if grep -qs -e '- Entering game loop' "$debug"; then
        kill -TERM "$pid"
        break
    fi
    sleep 0.05
done
kill -0 "$pid" 2> /dev/null && [ "$tries" -ge 2400 ] && kill -KILL "$pid"
wait "$pid"
