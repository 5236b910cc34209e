#!/bin/bash
# Every FreeDM map as a bot match in the running program: 3 bots play each map for 3,010
# tics, dumped every 35 tics; every bot moves on every map, no map ends the program, and no
# live bot stays within 64 units of one spot for 350 tics (10 s). Four maps share a program
# start, frames are drawn only once a map, and the dumps of a start are read and removed
# before the next. Then the MAP16 corner: with the console player a bot too and seed 7, bot
# 1 stood at x 368 from tic 70 to tic 665 where the 64-unit ledge, the floor-0 corridor
# south of it and the floor-128 room west of it meet, going for the rocket launcher at
# 160 544 along the foot of the room's wall, its side-steps never carrying it clear and
# every new item task sending it back the same way.
# Usage: bots_every_map_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"
source "$(dirname "$0")/bot_plans.sh"
freedm=/usr/share/games/doom/freedm.wad
every=35
dumps=86  # 3,010 tics a map
maps_a_start=4

if [ ! -f "$freedm" ]; then
    echo "SKIP: $freedm is not installed"
    exit 0
fi

# match_plan SEED MAP...: the plan of one program start, the first map warped to.
match_plan() {
    local seed=$1 map n
    shift
    echo "seed $seed"
    echo "drawevery $((every * dumps))"
    for map in "$@"; do
        [ "$map" = "$1" ] || echo "exit map $map skip"
        for ((n = 1; n <= dumps; n++)); do
            echo "tics $every"
            echo "dump $work/${map}_$n.txt"
        done
    done
    echo "quit"
}

# check_maps CASE MAP...: every map of a start reached its last dump, every bot moved and
# none stayed pinned; the dumps are removed.
check_maps() {
    local case=$1 map n slot travel rest first last x y
    shift
    for map in "$@"; do
        local files=()
        for ((n = 1; n <= dumps; n++)); do
            files+=("$work/${map}_$n.txt")
        done
        if [ ! -f "${files[-1]}" ]; then
            echo "FAIL ($case): no dump at the end of $map"
            failures=$((failures + 1))
            continue
        fi
        expect_line "${files[-1]}" "current_map $map" "$case"
        while read -r slot travel rest; do
            [ "$travel" -gt 0 ] || { echo "FAIL ($case, $map): bot $slot did not move"; failures=$((failures + 1)); }
        done < <(bot_figures "${files[0]}" "${files[-1]}")
        while read -r slot first last x y; do
            echo "FAIL ($case, $map): bot $slot stayed by $x $y from tic $first to tic $last"
            failures=$((failures + 1))
        done < <(pinned_bots "$every" "${files[@]}")
        rm -f "${files[@]}"
    done
}

# ---- every FreeDM map, 3 bots ---------------------------------------------------------------
mapfile -t maps < <(iwad_maps "$freedm")
for ((i = 0; i < ${#maps[@]}; i += maps_a_start)); do
    group=("${maps[@]:i:maps_a_start}")
    match_plan 0 "${group[@]}" > "$work/maps.plan"
    plan_timeout=600 run_plan "$freedm" "$work/maps.plan" -warp "${group[0]#MAP}" -deathmatch -bots 3
    expect_status 0 "FreeDM ${group[0]} to ${group[-1]}"
    check_maps "every FreeDM map" "${group[@]}"
done

# ---- the MAP16 corner -----------------------------------------------------------------------
match_plan 7 MAP16 > "$work/corner.plan"
run_plan "$freedm" "$work/corner.plan" -warp 16 -deathmatch -bots 3 -testbot
expect_status 0 "the MAP16 corner"
check_maps "the MAP16 corner" MAP16

finish "bots on every map"
