#!/bin/bash
# Bot matches in the running program, driven by test plans and read from their dumps:
# - FreeDM MAP01 with 7 bots for 10,500 tics: no fatal error and no warning a game without
#   bots does not give, every bot travels more than 5,000 units, picks things up and more
#   than one bot scores frags;
# - the same with -altdeath, twice: both runs write equal dumps;
# - the bot match started from the option menus (3 bots, MAP01): the bots act within 350 tics;
# - co-operative freedoom2 MAP01 with 3 bots and the player walking in god mode: every bot
#   takes the console player as its leader and the bots' kills rise;
# - -testbot alone: the console player is a bot that moves by itself;
# - a bot match saved after 700 tics and loaded in a new process: the bots come back with
#   their names, flags and the bot skill, and act again within 35 tics.
# Usage: bots_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"
source "$(dirname "$0")/bot_plans.sh"

keys() {  # count, key name: that many presses
    local i
    for ((i = 0; i < $1; i++)); do
        echo "key press $2"
    done
}
freedm=/usr/share/games/doom/freedm.wad

if [ ! -f "$freedm" ] || [ ! -f "$iwad" ]; then
    echo "SKIP: freedm.wad or freedoom2.wad is not installed"
    exit 0
fi

# ---- FreeDM MAP01, 7 bots, 10,500 tics ---------------------------------------------------
printf 'tics 35\nquit\n' > "$work/short.plan"
run_plan "$freedm" "$work/short.plan" -warp 1 -deathmatch
warnings_of "$game/debug.txt" > "$work/warnings_without_bots.txt"

dumps_plan "$work/match" 30 350 > "$work/match.plan"
run_plan "$freedm" "$work/match.plan" -warp 1 -deathmatch -bots 7
expect_status 0 "7-bot match"
expect_no_text "$work/stderr.txt" "Error" "7-bot match"
warnings_of "$game/debug.txt" > "$work/warnings_with_bots.txt"
extra=$(comm -13 "$work/warnings_without_bots.txt" "$work/warnings_with_bots.txt")
[ -z "$extra" ] || { echo "FAIL (7-bot match): new warnings: $extra"; failures=$((failures + 1)); }
bot_figures $(for n in $(seq 1 30); do echo "$work/match$n.txt"; done) > "$work/match_figures.txt"
[ "$(wc -l < "$work/match_figures.txt")" = 7 ] ||
    { echo "FAIL (7-bot match): $(wc -l < "$work/match_figures.txt") bots dumped"; failures=$((failures + 1)); }
echo "7-bot match, per bot: slot, travel, stores changed, frags, kills, leader"
cat "$work/match_figures.txt"
scorers=0
while read -r slot travel changed frags kills leader; do
    [ "$travel" -gt 5000 ] || { echo "FAIL (7-bot match): bot $slot travelled $travel"; failures=$((failures + 1)); }
    [ "$changed" = True ] || { echo "FAIL (7-bot match): bot $slot picked nothing up"; failures=$((failures + 1)); }
    [ "$frags" -gt 0 ] && scorers=$((scorers + 1))
done < "$work/match_figures.txt"
[ "$scorers" -gt 1 ] || { echo "FAIL (7-bot match): $scorers bots scored frags"; failures=$((failures + 1)); }

# ---- -altdeath, twice --------------------------------------------------------------------
dumps_plan "$work/alt_a" 4 350 > "$work/alt_a.plan"
dumps_plan "$work/alt_b" 4 350 > "$work/alt_b.plan"
run_plan "$freedm" "$work/alt_a.plan" -warp 1 -altdeath -bots 7
expect_status 0 "altdeath match, first run"
run_plan "$freedm" "$work/alt_b.plan" -warp 1 -altdeath -bots 7
expect_status 0 "altdeath match, second run"
expect_line "$work/alt_a4.txt" "deathmatch 2" "altdeath"
expect_same_game "$work/alt_a4.txt" "$work/alt_b4.txt" "two runs of one bot plan"
while read -r slot travel changed frags kills leader; do
    [ "$travel" -gt 500 ] || { echo "FAIL (altdeath): bot $slot travelled $travel"; failures=$((failures + 1)); }
done < <(bot_figures "$work"/alt_a[1-4].txt)

# ---- the bot match from the option menus -------------------------------------------------
{
    echo "tics 2"
    echo "key press F5"
    keys 3 "Up Arrow"  # Start Bot Match
    echo "key press Enter"
    echo "key press Down Arrow"  # Level: MAP01
    echo "key press Down Arrow"  # Mode
    echo "key press Right Arrow"  # deathmatch
    echo "key press Down Arrow"  # Skill
    echo "key press Down Arrow"  # Bots
    keys 3 "Right Arrow"
    keys 6 "Down Arrow"  # Start
    echo "key press Enter"
    echo "tics 1"
    echo "dump $work/menu_start.txt"
    echo "tics 350"
    echo "dump $work/menu_end.txt"
    echo "quit"
} > "$work/menu.plan"
run_plan "$freedm" "$work/menu.plan"
expect_status 0 "bot match from the menus"
expect_line "$work/menu_end.txt" "current_map MAP01" "bot match from the menus"
expect_line "$work/menu_end.txt" "total_players 4" "bot match from the menus"
moved=$(bots_moved "$work/menu_start.txt" "$work/menu_end.txt")
[ "$moved" = 3 ] || { echo "FAIL (bot match from the menus): $moved of 3 bots acted"; failures=$((failures + 1)); }

# ---- co-operative freedoom2 MAP01 --------------------------------------------------------
{
    echo "drawevery 350"
    god_mode
    echo "dump $work/coop_start.txt"
    movement_steps 0 2100
    echo "dump $work/coop_end.txt"
    echo "quit"
} > "$work/coop.plan"
run_plan "$iwad" "$work/coop.plan" -warp 1 -bots 3 -skill 3
expect_status 0 "co-operative game"
kills=0
bot_figures "$work/coop_start.txt" "$work/coop_end.txt" > "$work/coop_figures.txt"
echo "co-operative game, per bot: slot, travel, stores changed, frags, kills, leader"
cat "$work/coop_figures.txt"
while read -r slot travel changed frags bot_kills leader; do
    [ "$leader" = 0 ] || { echo "FAIL (co-operative game): bot $slot follows $leader"; failures=$((failures + 1)); }
    kills=$((kills + bot_kills))
done < "$work/coop_figures.txt"
[ "$kills" -gt 0 ] || { echo "FAIL (co-operative game): the bots killed nothing"; failures=$((failures + 1)); }

# ---- -testbot --------------------------------------------------------------------------
printf 'drawevery 350\ntics 35\ndump %s/testbot_a.txt\ntics 350\ndump %s/testbot_b.txt\nquit\n' \
    "$work" "$work" > "$work/testbot.plan"
run_plan "$iwad" "$work/testbot.plan" -warp 1 -testbot
expect_status 0 "-testbot"
expect_text "$work/testbot_b.txt" "bot 0 task" "-testbot makes the console player a bot"
a=$(grep -m1 '^player 0 ' "$work/testbot_a.txt" | sed -e 's/.* pos //')
b=$(grep -m1 '^player 0 ' "$work/testbot_b.txt" | sed -e 's/.* pos //')
[ "$a" != "$b" ] || { echo "FAIL (-testbot): the console player stood at $a"; failures=$((failures + 1)); }

# ---- saving and loading a bot match ------------------------------------------------------
printf 'drawevery 700\ntics 700\nsave 1 "bots"\ntics 1\ndump %s/saved.txt\nquit\n' "$work" > "$work/save.plan"
run_plan "$freedm" "$work/save.plan" -warp 1 -deathmatch -bots 3
expect_status 0 "saving a bot match"
skill_saved=$(grep '^/bot_skill' "$game/morvane.cfg")
printf 'load 1\ntics 1\ndump %s/loaded_a.txt\ntics 35\ndump %s/loaded_b.txt\nquit\n' "$work" "$work" > "$work/load.plan"
run_plan "$freedm" "$work/load.plan"
expect_status 0 "loading a bot match"
for slot in 1 2 3; do
    expect_line "$work/loaded_a.txt" "$(grep "^player_scores $slot " "$work/saved.txt")" "bot $slot loaded"
done
expect_line "$work/loaded_a.txt" "total_players 4" "the loaded match"
moved=$(bots_moved "$work/loaded_a.txt" "$work/loaded_b.txt")
[ "$moved" = 3 ] || { echo "FAIL (the loaded match): $moved of 3 bots acted within 35 tics"; failures=$((failures + 1)); }
[ "$(grep '^/bot_skill' "$game/morvane.cfg")" = "$skill_saved" ] ||
    { echo "FAIL (the loaded match): bot_skill is not kept"; failures=$((failures + 1)); }

finish "bots program"
