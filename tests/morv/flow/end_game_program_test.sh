#!/bin/bash
# Ending a game from the menus on freedoom2 at 640 x 400: in MAP01, hurt and with the level's
# music playing, F7 and "y" end the game. The program is back on the title page with the
# title's own music and no palette effect left over from the level, and the page looks as it
# does when the program starts.
# Usage: end_game_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../screens/screen_checks.sh" "$1" "$2"

title_music=$(awk '/^\[DOOM2\]/ { found = 1 } found && /^TITLE_MUSIC/ { gsub(/[^0-9]/, ""); print; exit }' \
    "$source/morv_defs/games.ddf")

printf 'tics 2\ndump %s/start.txt\nscreenshot %s/start.png\nquit\n' "$shots" "$shots" \
    > "$work/start.plan"
plan_run "$iwad" "$work/start.plan"
expect_status 0 "title at start"

cat > "$work/end.plan" << PLAN
seed 0
tics 35
damage OUR_HERO 40
tics 2
dump $shots/hurt.txt
key press F7
tics 2
key press y
tics 2
dump $shots/ended.txt
screenshot $shots/ended.png
quit
PLAN
plan_run "$iwad" "$work/end.plan" -warp 1 -skill 2
expect_status 0 "end game"

expect_dump "$shots/hurt.txt" current_map MAP01 "in the level"
level_music=$(dump_value "$shots/hurt.txt" music)
if [ -z "$level_music" ] || [ "$level_music" -le 0 ] || [ "$level_music" = "$title_music" ]; then
    echo "FAIL (level music): music '$level_music' in MAP01"
    failures=$((failures + 1))
fi
health=$(awk '$1 == "player" && $2 == 0 { print int($6) }' "$shots/hurt.txt")
if [ -z "$health" ] || [ "$health" -ge 100 ]; then
    echo "FAIL (hurt): health '$health'"
    failures=$((failures + 1))
fi
expect_dump "$shots/ended.txt" game_state "$(dump_value "$shots/start.txt" game_state)" \
    "title after the end"
expect_dump "$shots/ended.txt" music "$title_music" "title music after the end"
expect_dump "$shots/ended.txt" palette_effect 0 "palette after the end"
differing=$(compare -metric AE "$shots/start.png" "$shots/ended.png" null: 2>&1)
expect_equal "$differing" 0 "the title page after the end, pixels unlike the start's"

finish "end game"
