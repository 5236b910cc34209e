#!/bin/bash
# The boss endings in the running program, one -warp plan a map at -skill 3 with god mode:
# 350 tics in which nothing tagged moves and the level goes on while a boss lives, then the
# bosses die (the kill cheat typed as keys, or a fixture script's DAMAGE_MONSTERS where one
# kind must die before another) and the map ends as its published rules say. The boss
# counts, the tagged sectors with their neighbours' floors and lower textures, the exit lines
# and the points of a walk come from this test's own reading of the IWADs
# (boss_map_facts.py); every figure checked comes from the autopilot's dumps.
#   E1M8: the closed tag-666 sector lowers to its lowest neighbour, a walk across it that it
#         blocked before now passes, and the map's exit line starts the intermission; a PWAD
#         whose RSCRIPT clears the map's scripts replaces the ending with its own;
#   E2M8, E3M8: the level ends at the script's delay after the death, bound for what
#         levels.ddf gives (the episode's end); on E3M8 the barons dying first end nothing;
#   E4M6 (no cyberdemon): the ending waits for ever, as the debug file says, and the map's
#         exit switch ends it; E4M8: the mastermind's death moves nothing where no sector has
#         the tag, with no warning, and the exit switch ends it;
#   MAP07: the mancubi lower the tag-666 floors, the arachnotrons then raise the tag-667 ones
#         by the shortest lower texture, and the exit switch facing the lowered sector works;
#   MAP11: the Keens' deaths open the tag-666 door (KEEN_DIE); MAP30: a script's THING_EVENT
#         BOSS_BRAIN DEATH ends the level through BRAINDIE once the death states have run.
# Usage: rts_boss_endings_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"
doom=/usr/share/games/doom
never=2147483647

facts() {
    python3 "$source/tests/morv/rts/boss_map_facts.py" "$@"
}

# Every check reads the dumps, none a frame: one frame is drawn in 35 tics, as in the other
# whole-map runs (drawing every tic was most of this test's time). Otherwise run_plan.
run_boss_plan() {  # wad, plan, options...
    sed -i '1i drawevery 35' "$2"
    run_plan "$@"
}

# Plan lines: the map's first normal exit line, used or walked across as its type asks.
leave_by_exit() {  # the exit line's facts
    local how x y angle
    read -r how x y angle _ <<< "$1"
    if [ "$how" = use ]; then
        echo "camera $x $y $angle"
        echo "key press Space"
    else
        walk "$x" "$y" "$angle" 20
    fi
    echo "tics 40"
}

# The fields of the first sector with the tag: "sector floor ceiling lowest shortest".
first_tagged() {  # wad, map, tag
    local all
    all=$(facts tagged "$1" "$2" "$3")
    echo "${all%%;*}"
}

has_map() {  # wad, map
    [ -f "$1" ] && python3 - "$source/tests/morv/render" "$1" "$2" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
sys.exit(0 if sys.argv[3] in fc.Wad(sys.argv[2]).maps() else 1)
PYTHON
}

# Checks that a dump holds as many live things of the name as the map has at skill index 2.
expect_bosses() {  # wad, map, editor number, name, dump
    local wanted
    wanted=$(facts bosses "$1" "$2" "$3")
    expect_equal "$(facts living "$5" "$4")" "$wanted" "$2: $4 at the start"
}

expect_floor() {  # dump, sector, floor, case
    local heights
    heights=$(facts sector "$1" "$2")
    expect_equal "${heights% *}" "$3.000" "$4"
}

# The level has ended into the intermission, bound for the next map levels.ddf names (none
# at an episode's end, where the finale of its end text follows the intermission).
expect_ended() {  # dump, map, case
    local next
    next=$(awk -v entry="[$2]" '$0 == entry { found = 1; next } found && /^\[/ { exit }
        found && /NEXT_MAP/ { gsub(/[ ;"]/, ""); sub(/NEXT_MAP=/, ""); print; exit }' \
        "$source/morv_defs/levels.ddf")
    expect_text "$1" "game_state 3" "$2: $3"
    expect_text "$1" "next_map ${next:-none}" "$2: $3, then as levels.ddf says"
}

freedoom1=$doom/freedoom1.wad
freedoom2=$doom/freedoom2.wad

# ---- E1M8 ------------------------------------------------------------------------------
if has_map "$freedoom1" E1M8; then
    read -r sector floor ceiling lowest _ <<< "$(first_tagged "$freedoom1" E1M8 666)"
    expect_equal "$floor" "$ceiling" "E1M8: the tag-666 sector is closed at the start"
    read -r ax ay angle near far <<< "$(facts walk "$freedoom1" E1M8 "$sector")"
    exit_line=$(facts exit "$freedoom1" E1M8)
    {
        god_mode
        echo "tics 1"
        echo "dump $work/e1m8-start.txt"
        walk "$ax" "$ay" "$angle" 20
        echo "tics 329"
        echo "dump $work/e1m8-before.txt"
        kill_cheat
        echo "tics 2"
        echo "dump $work/e1m8-killed.txt"
        echo "tics 300"
        echo "dump $work/e1m8-after.txt"
        walk "$ax" "$ay" "$angle" 20
        echo "tics 5"
        echo "dump $work/e1m8-walked.txt"
        leave_by_exit "$exit_line"
        echo "dump $work/e1m8-exit.txt"
        echo "quit"
    } > "$work/e1m8.txt"
    run_boss_plan "$freedoom1" "$work/e1m8.txt" -warp 18 -skill 3
    expect_status 0 "E1M8 run"
    expect_bosses "$freedoom1" E1M8 3003 BARON_OF_HELL "$work/e1m8-start.txt"
    expect_floor "$work/e1m8-before.txt" "$sector" "$floor" "E1M8: closed while the barons live"
    blocked=$(facts progress "$work/e1m8-before.txt" "$ax" "$ay" "$angle")
    # Stopped at the closed sector's edge: the player's radius (16) short of it.
    if [ "$blocked" -ge "$near" ] || [ "$blocked" -lt $((near - 24)) ]; then
        echo "FAIL (E1M8: the closed sector stops the walk at its edge): $blocked units on," \
            "it starts at $near"
        failures=$((failures + 1))
    fi
    expect_equal "$(facts value "$work/e1m8-before.txt" exit_time)" "$never" \
        "E1M8: the level goes on"
    expect_equal "$(facts living "$work/e1m8-killed.txt" BARON_OF_HELL)" 0 "E1M8: barons killed"
    expect_floor "$work/e1m8-after.txt" "$sector" "$lowest" "E1M8: lowered to the lowest neighbour"
    walked=$(facts progress "$work/e1m8-walked.txt" "$ax" "$ay" "$angle")
    if [ "$walked" -le "$far" ]; then
        echo "FAIL (E1M8: the walk passes): $walked units on, the sector ends at $far"
        failures=$((failures + 1))
    fi
    expect_ended "$work/e1m8-exit.txt" E1M8 "the exit line starts the intermission"

    # An add-on's #CLEAR_MAP and a block of its own replace the shipped ending.
    cat > "$work/replace.rts" << RTS
#CLEAR_MAP E1M8
START_MAP E1M8
  RADIUS_TRIGGER 0 0 -1
    WAIT_UNTIL_DEAD BARON_OF_HELL
    EXITLEVEL 2
  END_RADIUS_TRIGGER
END_MAP
RTS
    make_wad "$work/replace.wad" RSCRIPT "$work/replace.rts"
    {
        god_mode
        echo "tics 350"
        kill_cheat
        echo "tics 2"
        echo "dump $work/replace-killed.txt"
        echo "tics 300"
        echo "dump $work/replace-after.txt"
        echo "quit"
    } > "$work/replace.txt"
    run_boss_plan "$freedoom1" "$work/replace.txt" -warp 18 -skill 3 -file "$work/replace.wad"
    expect_status 0 "E1M8 replaced run"
    expect_floor "$work/replace-killed.txt" "$sector" "$floor" "E1M8 replaced: no floor moves"
    expect_floor "$work/replace-after.txt" "$sector" "$floor" "E1M8 replaced: no floor moves"
    expect_ended "$work/replace-after.txt" E1M8 "replaced: its own ending"
fi

# ---- E2M8 and E3M8: the level ends a few seconds after the death -----------------------
while read -r map warp number name; do
    has_map "$freedoom1" "$map" || continue
    lower=$(echo "$map" | tr 'A-Z' 'a-z')
    {
        god_mode
        echo "tics 1"
        echo "dump $work/$lower-start.txt"
        echo "tics 349"
        echo "dump $work/$lower-before.txt"
        kill_cheat
        echo "tics 1"
        echo "dump $work/$lower-killed.txt"
        echo "tics 150"
        echo "dump $work/$lower-exit.txt"
        echo "quit"
    } > "$work/$lower.txt"
    run_boss_plan "$freedoom1" "$work/$lower.txt" -warp "$warp" -skill 3
    expect_status 0 "$map run"
    expect_bosses "$freedoom1" "$map" "$number" "$name" "$work/$lower-start.txt"
    expect_equal "$(facts value "$work/$lower-before.txt" exit_time)" "$never" \
        "$map: the level goes on while the boss lives"
    expect_equal "$(facts living "$work/$lower-killed.txt" "$name")" 0 "$map: killed"
    killed=$(facts value "$work/$lower-killed.txt" level_time)
    exit_time=$(facts value "$work/$lower-killed.txt" exit_time)
    delay=$((exit_time - killed))
    if [ "$delay" -lt 138 ] || [ "$delay" -gt 141 ]; then
        echo "FAIL ($map: the script's delay): the level ends $delay tics after the death"
        failures=$((failures + 1))
    fi
    expect_ended "$work/$lower-exit.txt" "$map" "the level ended"
done << TABLE
E2M8 28 16 THE_CYBERDEMON
E3M8 38 7 THE_SPIDER_MASTERMIND
TABLE

if has_map "$freedoom1" E3M8; then
    cat > "$work/barons.rts" << RTS
START_MAP E3M8
  RADIUS_TRIGGER 0 0 -1
    WAIT 300T
    DAMAGE_MONSTERS BARON_OF_HELL 10000
  END_RADIUS_TRIGGER
END_MAP
RTS
    printf 'tics 1\nplayer cheat 2\ntics 699\ndump %s\nquit\n' "$work/barons-after.txt" > "$work/barons.txt"
    run_boss_plan "$freedoom1" "$work/barons.txt" -warp 38 -skill 3 -file "$work/barons.rts"
    expect_status 0 "E3M8 barons run"
    expect_equal "$(facts living "$work/barons-after.txt" BARON_OF_HELL)" 0 "E3M8: barons dead"
    expect_equal "$(facts living "$work/barons-after.txt" THE_SPIDER_MASTERMIND)" \
        "$(facts bosses "$freedoom1" E3M8 7)" "E3M8: the mastermind lives"
    expect_equal "$(facts value "$work/barons-after.txt" exit_time)" "$never" \
        "E3M8: the barons' deaths end nothing"
    expect_text "$work/barons-after.txt" "game_state 2" "E3M8: still in the level"
fi

# ---- E4M6 and E4M8: Freedoom's maps lack what the scripts wait for or move --------------
while read -r map warp number name; do
    has_map "$freedoom1" "$map" || continue
    lower=$(echo "$map" | tr 'A-Z' 'a-z')
    exit_line=$(facts exit "$freedoom1" "$map")
    bosses=$(facts bosses "$freedoom1" "$map" "$number")
    {
        god_mode
        echo "tics 350"
        kill_cheat
        echo "tics 300"
        echo "dump $work/$lower-after.txt"
        leave_by_exit "$exit_line"
        echo "dump $work/$lower-exit.txt"
        echo "quit"
    } > "$work/$lower.txt"
    run_boss_plan "$freedoom1" "$work/$lower.txt" -warp "$warp" -skill 3
    expect_status 0 "$map run"
    if [ "$bosses" = 0 ]; then
        expect_text "$game/debug.txt" "RTS: waiting forever, no $name found" "$map: waits for ever"
    else
        expect_no_text "$game/debug.txt" "RTS: waiting forever" "$map: finds its boss"
        expect_equal "$(facts living "$work/$lower-after.txt" "$name")" 0 "$map: killed"
    fi
    expect_equal "$(facts tagged "$freedoom1" "$map" 666)" "" "$map: no tag-666 sector in Freedoom"
    expect_no_text "$game/morvane.log" "RTS" "$map: no warning"
    expect_equal "$(facts value "$work/$lower-after.txt" exit_time)" "$never" \
        "$map: the script does not end the level"
    expect_ended "$work/$lower-exit.txt" "$map" "its own exit line ends it"
done << TABLE
E4M6 46 16 THE_CYBERDEMON
E4M8 48 7 THE_SPIDER_MASTERMIND
TABLE

# ---- MAP07: each kind on its own --------------------------------------------------------
if has_map "$freedoom2" MAP07; then
    read -r low low_floor _ low_lowest _ <<< "$(first_tagged "$freedoom2" MAP07 666)"
    read -r high high_floor _ _ high_shortest <<< "$(first_tagged "$freedoom2" MAP07 667)"
    exit_line=$(facts exit "$freedoom2" MAP07)
    expect_equal "${exit_line##* }" "$low" "MAP07: the exit switch faces into the tag-666 sector"
    cat > "$work/mancubi.rts" << RTS
START_MAP MAP07
  RADIUS_TRIGGER 0 0 -1
    WAIT 350T
    DAMAGE_MONSTERS MANCUBUS 10000
  END_RADIUS_TRIGGER
END_MAP
RTS
    {
        god_mode
        echo "tics 1"
        echo "dump $work/map07-start.txt"
        echo "tics 340"
        echo "dump $work/map07-before.txt"
        echo "tics 360"
        echo "dump $work/map07-mancubi.txt"
        kill_cheat
        echo "tics 300"
        echo "dump $work/map07-arachnotrons.txt"
        leave_by_exit "$exit_line"
        echo "dump $work/map07-exit.txt"
        echo "quit"
    } > "$work/map07.txt"
    run_boss_plan "$freedoom2" "$work/map07.txt" -warp 7 -skill 3 -file "$work/mancubi.rts"
    expect_status 0 "MAP07 run"
    expect_bosses "$freedoom2" MAP07 67 MANCUBUS "$work/map07-start.txt"
    expect_bosses "$freedoom2" MAP07 68 ARACHNOTRON "$work/map07-start.txt"
    expect_floor "$work/map07-before.txt" "$low" "$low_floor" "MAP07: 666 still while they live"
    expect_floor "$work/map07-before.txt" "$high" "$high_floor" "MAP07: 667 still while they live"
    expect_equal "$(facts living "$work/map07-mancubi.txt" MANCUBUS)" 0 "MAP07: mancubi dead"
    expect_floor "$work/map07-mancubi.txt" "$low" "$low_lowest" "MAP07: 666 lowered"
    expect_floor "$work/map07-mancubi.txt" "$high" "$high_floor" "MAP07: 667 left alone"
    expect_floor "$work/map07-arachnotrons.txt" "$high" "$((high_floor + high_shortest))" \
        "MAP07: 667 raised by the shortest lower texture"
    expect_ended "$work/map07-exit.txt" MAP07 "the exit switch ends the level"
fi

# ---- MAP11 and MAP30: the endings of the things' own actions ----------------------------
if has_map "$freedoom2" MAP11 && [ "$(facts bosses "$freedoom2" MAP11 72)" != 0 ]; then
    read -r door floor ceiling _ <<< "$(first_tagged "$freedoom2" MAP11 666)"
    {
        god_mode
        echo "tics 1"
        echo "dump $work/map11-start.txt"
        echo "tics 349"
        echo "dump $work/map11-before.txt"
        kill_cheat
        echo "tics 150"
        echo "dump $work/map11-after.txt"
        echo "quit"
    } > "$work/map11.txt"
    run_boss_plan "$freedoom2" "$work/map11.txt" -warp 11 -skill 3
    expect_status 0 "MAP11 run"
    expect_bosses "$freedoom2" MAP11 72 COMMANDER_KEEN "$work/map11-start.txt"
    expect_equal "$(facts sector "$work/map11-before.txt" "$door")" "$floor.000 $ceiling.000" \
        "MAP11: the door stays shut while a Keen lives"
    read -r open_floor open_ceiling <<< "$(facts sector "$work/map11-after.txt" "$door")"
    if ! python3 -c "import sys; sys.exit(0 if float('$open_ceiling') > float('$open_floor') + 56 else 1)"; then
        echo "FAIL (MAP11: the Keens' deaths open the door): $open_floor $open_ceiling"
        failures=$((failures + 1))
    fi
fi

if has_map "$freedoom2" MAP30; then
    cat > "$work/brain.rts" << RTS
START_MAP MAP30
  RADIUS_TRIGGER 0 0 -1
    WAIT 100T
    THING_EVENT BOSS_BRAIN DEATH
  END_RADIUS_TRIGGER
END_MAP
RTS
    {
        god_mode
        echo "tics 103"
        echo "dump $work/map30-dying.txt"
        echo "tics 400"
        echo "dump $work/map30-after.txt"
        echo "quit"
    } > "$work/map30.txt"
    run_boss_plan "$freedoom2" "$work/map30.txt" -warp 30 -skill 3 -file "$work/brain.rts"
    expect_status 0 "MAP30 run"
    expect_text "$work/map30-dying.txt" "game_state 2" "MAP30: the death states run first"
    expect_equal "$(facts value "$work/map30-dying.txt" exit_time)" "$never" \
        "MAP30: no exit before BRAINDIE"
    if ! grep -q "^mobj .* BOSS_BRAIN .* state DEATH" "$work/map30-dying.txt"; then
        echo "FAIL (MAP30: the brain is sent to its death states)"
        grep "BOSS_BRAIN" "$work/map30-dying.txt"
        failures=$((failures + 1))
    fi
    expect_no_text "$work/map30-after.txt" "game_state 2" "MAP30: BRAINDIE ends the level"
fi

finish "boss ending"
