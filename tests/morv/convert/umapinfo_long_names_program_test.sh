#!/bin/bash
# UMAPINFO names far longer than any screen shows, in the running program over freedoom2.wad:
# a level name, an author and a label of 200 KB each are clipped to 128 characters where
# they are read, each with a warning naming the key, the map and the lump, and MAP01 and its
# intermission play as usual (unclipped, the intermission alone would take minutes, past the
# plan's time limit); a par time of -2147483648 seconds is clamped with a warning before it
# becomes tics.
# Usage: umapinfo_long_names_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

python3 - "$work/umapinfo.txt" << 'PYTHON'
import sys
long_name = "Hall " * 40000
open(sys.argv[1], "w").write(
    'MAP MAP01 {\n  levelname = "%s"\n  author = "%s"\n  label = "%s"\n'
    '  partime = -2147483648\n  next = "MAP02"\n}\n' % (long_name, long_name, long_name))
PYTHON
make_wad "$work/names.wad" UMAPINFO "$work/umapinfo.txt"
printf 'tics 5\nexit normal\ntics 100\ndump %s\nquit\n' "$work/stats.txt" > "$work/plan.txt"
plan_timeout=120
run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/names.wad"
expect_status 0 "long names"
for key in levelname author label; do
    expect_line "$game/debug.txt" "WARNING: UMAPINFO: Entry for \"$key\" of MAP01 in UMAPINFO in \
names.wad over 128 characters, clipped!" "$key clipped"
done
expect_line "$game/debug.txt" "WARNING: UMAPINFO: Entry for \"partime\" of MAP01 in UMAPINFO in \
names.wad out of range: -2147483648" "partime clamped"
clipped=$(python3 -c 'print(("Hall " * 40000)[:128])')
expect_text "$game/debug.txt" "Entering  $clipped " "the clipped name on entering"
expect_line "$work/stats.txt" "game_state 3" "the intermission"
expect_line "$work/stats.txt" "next_map MAP02" "next is MAP02"

finish "long UMAPINFO name"
