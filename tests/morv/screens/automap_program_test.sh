#!/bin/bash
# The automap and the cheats in the running program on freedoom2: after a few frames of play
# TAB opens the map; the one-sided walls the player has seen are red and the floor steps in
# a step colour at the positions this test computes from the map with its own reader and
# the automap's transform, the white arrow sits at the centre, unseen walls wait for the
# reveal cheat, 'g' shows the grid with its message, 'm' marks the spot, 'f' then the arrow
# keys pan, TAB closes.
# Then a table of cheats typed through the autopilot's keys, read back from game dumps.
# Usage: automap_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
checks="python3 $source/tests/morv/screens/automap_checks.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# count_of LIST: the entries of a comma list ("-" is none).
count_of() {
    if [ "$1" = "-" ]; then echo 0; else echo "$1" | tr ',' '\n' | wc -l; fi
}

at_least() {  # value, limit, case
    if [ "$1" -lt "$2" ]; then
        echo "FAIL ($3): $1 is below $2"
        failures=$((failures + 1))
    fi
}

start=$(player_start "$iwad" MAP01)
reveal=$(language_text wosk)
{
    echo "tics 3"
    echo "camera ${start%,*} ${start#*,} 90"
    echo "frames 3"
    echo "key press Tab"
    echo "tics 2"
    echo "screenshot $work/map.png"
    echo "tics 1"
    echo "dump $work/map.txt"
    echo "key press g"
    echo "tics 2"
    echo "screenshot $work/grid.png"
    echo "tics 1"
    echo "dump $work/grid.txt"
    echo "key press g"
    type_word "$reveal"
    echo "tics 2"
    echo "screenshot $work/all.png"
    echo "tics 1"
    echo "dump $work/all.txt"
    echo "key press m"
    echo "tics 2"
    echo "dump $work/mark.txt"
    echo "key press f"
    echo "key down Left Arrow"
    echo "tics 10"
    echo "key up Left Arrow"
    echo "tics 2"
    echo "dump $work/pan.txt"
    echo "key press Tab"
    echo "tics 2"
    echo "dump $work/closed.txt"
    echo "quit"
} > "$work/map_plan.txt"
run_plan "$iwad" "$work/map_plan.txt" -warp 1 -skill 3 -width 640 -height 400
expect_status 0 "automap run"

expect_text "$work/map.txt" "automap active 1 follow 1 grid 0 cheat 0 zoom 2.0000" "opened"
read -r seen_walls seen_steps <<< "$($checks lines "$iwad" MAP01 "$work/map.png" "$work/map.txt")"
read -r all_walls all_steps <<< "$($checks lines "$iwad" MAP01 "$work/all.png" "$work/all.txt")"
at_least "$(count_of "$seen_walls")" 4 "seen one-sided walls drawn red"
at_least "$(count_of "$all_walls")" $(($(count_of "$seen_walls") + 1)) "the reveal cheat shows unseen walls"
at_least "$(count_of "$all_steps")" 1 "floor steps in the step colour"
at_least "$($checks arrow "$work/map.png" "$work/map.txt")" 6 "white arrow at the centre"
expect_text "$work/all.txt" "cheat 1" "reveal cheat level"

grid_before=$($checks count "$work/map.png" 282870)
grid_after=$($checks count "$work/grid.png" 282870)
at_least "$grid_after" $((grid_before + 200)) "grid drawn"
expect_text "$work/grid.txt" "hud_message $(language_text AutoMapGridOn)" "grid message"

expect_text "$work/mark.txt" "hud_message $(language_text AutoMapMarkedSpot) 1" "mark message"
expect_text "$work/pan.txt" "automap active 1 follow 0" "follow off"
centre_x() { sed -n -e 's/^automap .* centre \([-0-9.]*\) .*/\1/p' "$1"; }
if ! python3 -c "import sys; sys.exit(0 if float('$(centre_x "$work/pan.txt")') < float('$(centre_x "$work/all.txt")') - 20 else 1)"; then
    echo "FAIL (pan): the centre did not move west"
    failures=$((failures + 1))
fi
expect_text "$work/closed.txt" "automap active 0" "TAB closes"

# ---- Cheats typed through the autopilot ------------------------------------------------

# One game: each case's set-up steps (';'-separated), a dump, the language text of its cheat
# typed, and a dump: $work/NAME-before.txt and $work/NAME.txt.
cheat_steps() {  # name, set-up steps, cheat key
    tr ';' '\n' <<< "$2"
    echo "tics 1"
    echo "dump $work/$1-before.txt"
    type_word "$(language_text "$3")"
    echo "tics 2"
    echo "dump $work/$1.txt"
}
{
    echo "tics 3"
    cheat_steps god "player health 30" velkt
    cheat_steps all_keys "" wumpo
    cheat_steps loaded "player ammo 1 7 400" merskilo
    cheat_steps take "player weapon SHOTGUN" pondruvex
    cheat_steps kill "" bormidefs
    echo "quit"
} > "$work/cheats.txt"
run_plan "$iwad" "$work/cheats.txt" -warp 1 -skill 3
expect_status 0 "cheats run"

expect_text "$work/god.txt" "player 0 state 0 health 100.000" "god mode restores health"
expect_text "$work/god.txt" "important_message $(language_text GodModeON)" "god mode message"
expect_text "$work/all_keys.txt" "BFG_9000" "the longer ammunition cheat gives weapons"
expect_text "$work/all_keys.txt" "important_message $(language_text VeryHappyAmmo)" "its message"
expect_text "$work/loaded.txt" " 0:400/400" "ammunition filled"

grep '^player 0 ' "$work/take-before.txt" > "$work/take-player-before.txt"
grep '^player 0 ' "$work/take.txt" > "$work/take-player.txt"
expect_text "$work/take-player-before.txt" "SHOTGUN" "the shotgun given first"
expect_no_text "$work/take-player.txt" "SHOTGUN" "weapons taken"
expect_text "$work/take-player.txt" "PISTOL" "initial benefits given again"
expect_text "$work/take.txt" "important_message $(language_text StuffRemoval)" "its message"

# Live monsters of the dump before: MONSTER (0x40000) in the extended flags, health above 0.
monsters=$(python3 - "$work/kill-before.txt" <<'PYTHON'
import sys
count = 0
for line in open(sys.argv[1]):
    words = line.split()
    if words and words[0] == "mobj":
        health = float(words[words.index("health") + 1])
        extended = int(words[words.index("flags") + 2], 16)
        count += 1 if extended & 0x40000 and health > 0 else 0
print(count)
PYTHON
)
at_least "$monsters" 1 "monsters on MAP01"
expect_text "$work/kill.txt" "important_message $monsters $(language_text MonstersKilled)" "kill count"

{
    echo "tics 3"
    cheat_steps deathmatch "player health 30" velkt
    echo "quit"
} > "$work/deathmatch-plan.txt"
run_plan "$iwad" "$work/deathmatch-plan.txt" -warp 1 -skill 3 -deathmatch
expect_status 0 "deathmatch run"
expect_text "$work/deathmatch.txt" "health 30.000" "no god mode in a deathmatch"
expect_no_text "$work/deathmatch.txt" "important_message $(language_text GodModeON)" \
    "no message in a deathmatch"

finish "automap and cheat"
