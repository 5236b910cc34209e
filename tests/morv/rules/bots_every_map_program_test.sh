#!/bin/bash
# Every FreeDM map as a bot match in the running program: one plan plays each map in turn
# for 2,100 tics with 3 bots; every bot moves on every map, and no map ends the program.
# Usage: bots_every_map_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"
source "$(dirname "$0")/bot_plans.sh"
freedm=/usr/share/games/doom/freedm.wad

if [ ! -f "$freedm" ]; then
    echo "SKIP: $freedm is not installed"
    exit 0
fi

# ---- every FreeDM map, 3 bots, 2,100 tics each --------------------------------------------
{
    echo "drawevery 2100"
    first=1
    while read -r map; do
        [ "$first" = 1 ] || echo "exit map $map skip"
        first=0
        echo "tics 1"
        echo "dump $work/map_${map}_start.txt"
        echo "tics 2100"
        echo "dump $work/map_${map}_end.txt"
    done < <(iwad_maps "$freedm")
    echo "quit"
} > "$work/maps.plan"
plan_timeout=600 run_plan "$freedm" "$work/maps.plan" -warp 1 -deathmatch -bots 3
expect_status 0 "every FreeDM map"
while read -r map; do
    if [ ! -f "$work/map_${map}_end.txt" ]; then
        echo "FAIL (every FreeDM map): no dump at the end of $map"
        failures=$((failures + 1))
        continue
    fi
    expect_line "$work/map_${map}_end.txt" "current_map $map" "every FreeDM map"
    while read -r slot travel changed frags kills leader; do
        [ "$travel" -gt 0 ] || { echo "FAIL ($map): bot $slot did not move"; failures=$((failures + 1)); }
    done < <(bot_figures "$work/map_${map}_start.txt" "$work/map_${map}_end.txt")
done < <(iwad_maps "$freedm")

finish "bots on every map"
