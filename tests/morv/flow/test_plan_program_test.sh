#!/bin/bash
# New games from the command line driven by a test plan under the virtual display: freedoom2
# -warp 1 puts player 1 at MAP01's start (as a small THINGS reader here finds it), runs 70
# tics and dumps the same game twice; -warp numbers on both IWADs start the right map or
# stop with the program's message; -skill 5 plays at index 4 with fast monsters and
# respawn; an exit step enters the intermission; a damage step kills the things it names and
# an inlevel step runs only in a level; unreadable plan lines stop the program.
# Usage: test_plan_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
doom=/usr/share/games/doom

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A player's first look: 70 tics and a dump, twice.
cat > "$work/plan.txt" << PLAN
# seventy tics, then the state
seed 0
tics 70
dump $work/dump.txt
quit
PLAN
start=$(player_start "$iwad" MAP01)
for round in 1 2; do
    run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 2
    expect_status 0 "70 tics, run $round"
    cp "$work/dump.txt" "$work/dump$round.txt" 2> /dev/null
done
expect_line "$game/debug.txt" "* P_SpawnPlayer 1 @ $start" "player start"
expect_line "$game/debug.txt" "Deathmatch 0" "deathmatch mode"
# The HUD's level start names the level by its description in the shipped language file,
# or by the HUSTR_1 text of the IWAD's own DEHACKED lump, which replaces it.
key=$(awk '/^\[MAP01\]/ { found = 1 } found && /DESCRIPTION/ { print; exit }' \
    "$source/morv_defs/levels.ddf" | sed -e 's/.*"\(.*\)".*/\1/')
title=$(grep -i -m1 "^$key = " "$source/morv_defs/language.ldf" | sed -e 's/.*"\(.*\)".*/\1/')
lump_of "$iwad" DEHACKED "$work/iwad.deh"
patched=$(sed -n -e 's/^HUSTR_1\s*=\s*\(.*[^[:space:]]\)\s*$/\1/p' "$work/iwad.deh" 2> /dev/null)
[ -n "$patched" ] && title=$patched
expect_line "$game/debug.txt" "Entering $title" "level title"
for line in "game_state 2" "current_map MAP01" "skill 1" "level_time 70" "console_player 0"; do
    expect_line "$work/dump1.txt" "$line" "dump"
done
body=$(grep -m1 '^player 0 ' "$work/dump1.txt" | sed -e 's/.* pos //')
if [ "$body" != "$(echo "$start" | sed -e 's/,/.000 /').000 0.000" ]; then
    echo "FAIL (dump): the console player's object is at '$body', not at $start"
    failures=$((failures + 1))
fi
if ! cmp -s "$work/dump1.txt" "$work/dump2.txt"; then
    echo "FAIL (repeat): two runs of one plan differ"
    diff "$work/dump1.txt" "$work/dump2.txt" | head -12
    failures=$((failures + 1))
fi

# -warp as a table: IWAD, value, the map that starts or "none".
printf 'tics 1\ndump %s/warp.txt\n' "$work" > "$work/warp_plan.txt"
while read -r wad value map; do
    [ -f "$doom/$wad.wad" ] || continue
    rm -f "$work/warp.txt"
    run_plan "$doom/$wad.wad" "$work/warp_plan.txt" -warp "$value"
    if [ "$map" = none ]; then
        expect_status 1 "$wad -warp $value"
        expect_text "$work/stderr.txt" "-warp: no such level '$value'" "$wad -warp $value"
    else
        expect_status 0 "$wad -warp $value"
        expect_line "$work/warp.txt" "current_map $map" "$wad -warp $value"
        expect_line "$work/warp.txt" "game_state 2" "$wad -warp $value"
    fi
done << TABLE
freedoom2 7 MAP07
freedoom1 7 E1M7
freedoom1 23 E2M3
freedoom2 123 none
freedoom2 A1 none
freedoom2 E1M1 none
TABLE

# Nightmare: skill index 4 with fast monsters and respawn after the level set-up.
run_plan "$iwad" "$work/warp_plan.txt" -warp 1 -skill 5
expect_status 0 "-skill 5"
expect_line "$work/warp.txt" "skill 4" "-skill 5"
expect_line "$work/warp.txt" "fast_monsters 1" "-skill 5"
expect_line "$work/warp.txt" "respawn 1" "-skill 5"

# A normal exit from MAP01 enters the intermission between MAP01 and MAP02.
printf 'tics 2\nexit normal\ntics 10\ndump %s/exit.txt\n' "$work" > "$work/exit_plan.txt"
run_plan "$iwad" "$work/exit_plan.txt" -warp 1
expect_status 0 "exit normal"
expect_line "$work/exit.txt" "game_state 3" "exit normal"
expect_line "$work/exit.txt" "current_map MAP01" "exit normal"
expect_line "$work/exit.txt" "next_map MAP02" "exit normal"

# One frame in 35 tics: the player walks and turns as with every frame drawn (the input
# of a pass without a frame is still read), and a screenshot step still gets its frame.
for every in 1 35; do
    {
        echo "drawevery $every"
        # The keys go down again every tic: a focus change on the shared display lets go
        # of held keys.
        for ((tic = 0; tic < 70; tic++)); do
            echo "key down Up Arrow"
            if [ $tic -lt 50 ]; then echo "key down Left Arrow"; fi
            if [ $tic = 50 ]; then echo "key up Left Arrow"; fi
            echo "tics 1"
        done
        echo "screenshot $work/every$every.png"
        echo "tics 1"
        echo "dump $work/every$every.txt"
        echo "quit"
    } > "$work/every_plan.txt"
    run_plan "$iwad" "$work/every_plan.txt" -warp 1
    expect_status 0 "drawevery $every"
    [ -s "$work/every$every.png" ] || {
        echo "FAIL (drawevery $every): no screenshot"
        failures=$((failures + 1))
    }
done
# What the drawing itself records differs: the last frame's view and counts, and the lines
# the frames marked as seen for the automap.
game_only() { grep -v -E '^(frame|view|line|lines) ' "$1"; }
if ! diff <(game_only "$work/every1.txt") <(game_only "$work/every35.txt") > /dev/null; then
    echo "FAIL (drawevery): the game differs with one frame in 35 tics"
    diff <(game_only "$work/every1.txt") <(game_only "$work/every35.txt") | head -5
    failures=$((failures + 1))
fi
if grep -q "^player 0 .* pos $(echo "$start" | sed -e 's/,/.000 /').000 " "$work/every35.txt"; then
    echo "FAIL (drawevery): the player did not move"
    failures=$((failures + 1))
fi

# A damage step hurts every live object of the thing named, and nothing else; an inlevel step
# runs only while a level is played (a camera step outside one would stop the program).
victim=$(python3 - "$work/dump1.txt" << 'PYTHON'
import sys
for line in open(sys.argv[1]):
    w = line.split()
    # The first shootable thing (flag 4) other than the player.
    if w and w[0] == "mobj" and w[2] != "OUR_HERO" and int(w[w.index("flags") + 1], 16) & 4:
        print(w[2])
        break
PYTHON
)
{
    echo "tics 1"
    echo "dump $work/before_damage.txt"
    echo "damage $victim 100000"
    echo "inlevel player health 37"
    echo "tics 1"
    echo "dump $work/damaged.txt"
    echo "exit normal"
    echo "tics 10"
    echo "inlevel camera 0 0 0"
    echo "inlevel player health 5"
    echo "dump $work/left.txt"
    echo "quit"
} > "$work/damage_plan.txt"
run_plan "$iwad" "$work/damage_plan.txt" -warp 1 -skill 3
expect_status 0 "damage and inlevel"
if [ "$(dump_living "$work/before_damage.txt" "$victim")" = 0 ]; then
    echo "FAIL (damage): no live $victim to damage"
    failures=$((failures + 1))
fi
expect_equal "$(dump_living "$work/damaged.txt" "$victim")" 0 "damage: every $victim dies"
others() { grep -c "^mobj .* health [1-9]" "$1"; }
expect_equal "$(( $(others "$work/before_damage.txt") - $(dump_living "$work/before_damage.txt" "$victim") ))" \
    "$(others "$work/damaged.txt")" "damage: the other things live on"
expect_text "$work/damaged.txt" "player 0 state 0 health 37.000" "inlevel in a level"
expect_line "$work/left.txt" "game_state 3" "inlevel outside a level"
expect_text "$work/left.txt" "player 0 state 0 health 37.000" "inlevel outside a level"
printf 'tics 1\ndamage NO_SUCH_THING 5\n' > "$work/bad_plan.txt"
run_plan "$iwad" "$work/bad_plan.txt" -warp 1
expect_status 1 "damage of an unknown thing"
expect_text "$work/stderr.txt" "bad_plan.txt:2: no thing NO_SUCH_THING" "damage of an unknown thing"

# Lines the plan cannot read.
while read -r line; do
    printf 'tics 1\n%s\n' "$line" > "$work/bad_plan.txt"
    run_plan "$iwad" "$work/bad_plan.txt" -warp 1
    expect_status 1 "bad line '$line'"
    expect_text "$work/stderr.txt" "bad_plan.txt:2: cannot read the step '$line'" "bad line '$line'"
done << LINES
fly 3
tics many
key down NoSuchKey
exit sideways
drawevery 0
damage IMP
damage IMP lots
inlevel
inlevel fly 3
exit
LINES

finish "test plan"
