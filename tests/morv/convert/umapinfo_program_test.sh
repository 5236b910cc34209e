#!/bin/bash
# UMAPINFO in the running program over freedoom2.wad: a PWAD whose UMAPINFO lump renames
# MAP01, gives it a sky, a par time, an intermission text and MAP05 as the next map shows the
# name on entering, that sky, the par time in the intermission, the text screen, and then
# MAP05; a malformed UMAPINFO from a lump, from UMAPINFO.txt in a folder and in a zip stops
# the program with status 1 and its message. A boss action on MAP01's former humans with a
# tag found by the test's own map reader lowers the tagged floor once all of them are dead,
# and not before; endpic, endbunny and endcast end the game after MAP01 on their screens;
# bossaction = clear on freedoom1's E1M8 leaves the tag-666 floor where it
# is when the barons die.
# Usage: umapinfo_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"

facts() {
    python3 "$source/tests/morv/rts/boss_map_facts.py" "$@"
}

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi
# Screen wipes run on the wall clock: off, so that the key presses meet the same screens.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"

write_umapinfo_wad() {  # out.wad, UMAPINFO text
    python3 - "$source/tests/morv/render" "$1" "$2" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
fc.write_pwad(sys.argv[2], [("UMAPINFO", sys.argv[3].encode())])
PYTHON
}

# ---- A renamed MAP01 leading to MAP05 ----------------------------------------------------
write_umapinfo_wad "$work/mapinfo.wad" 'MAP MAP01 {
  levelname = "Umap Hall"
  author = "Tester"
  next = "MAP05"
  skytexture = "SKY3"
  music = "D_STALKS"
  intertext = "First line", "Second line"
  partime = 45
}'
{
    echo "tics 5"
    echo "dump $work/level.txt"
    echo "exit normal"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $work/stats.txt"
    echo "key press Mouse1"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 60"
    echo "dump $work/text.txt"
    echo "key press x"
    echo "tics 2"
    echo "key press x"
    echo "tics 20"
    echo "dump $work/next.txt"
    echo "quit"
} > "$work/plan.txt"
run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/mapinfo.wad"
expect_status 0 "renamed MAP01 run"
expect_text "$game/debug.txt" "Parsing UMAPINFO lump in $work/mapinfo.wad" "the lump is read"
expect_text "$game/debug.txt" "Entering  Umap Hall " "the level name"
expect_text "$game/debug.txt" "Sky is: SKY3." "the sky"
expect_line "$work/level.txt" "current_map MAP01" "MAP01 first"
expect_line "$work/stats.txt" "game_state 3" "the intermission"
expect_line "$work/stats.txt" "next_map MAP05" "next is MAP05"
expect_text "$work/stats.txt" "par 1575 level MAP01" "the par time of 45 s"
expect_line "$work/text.txt" "game_state 4" "the text screen"
expect_line "$work/next.txt" "current_map MAP05" "MAP05 after the text"
expect_line "$work/next.txt" "game_state 2" "MAP05 is played"

# ---- End sequences after MAP01 ----------------------------------------------------------------
# One table: the key and its value, and the finale stage that must be showing 80 and 280 tics
# after the intermission is left (2 the end picture, waiting for a key; 3 the bunny scroller;
# 4 the cast call), with a line the later dump must hold ('+' for a blank).
while read -r key value stage line; do
    write_umapinfo_wad "$work/$key.wad" "MAP MAP01 { $key = $value }"
    {
        echo "tics 5"
        echo "exit normal"
        echo "tics 5"
        for press in 1 2 3; do
            echo "key press Mouse1"
            echo "tics 3"
        done
        echo "tics 80"
        echo "dump $work/$key-1.txt"
        echo "tics 200"
        echo "dump $work/$key-2.txt"
        echo "quit"
    } > "$work/$key.txt"
    run_plan "$iwad" "$work/$key.txt" -warp 1 -skill 3 -file "$work/$key.wad"
    expect_status 0 "$key run"
    for dump in "$work/$key-1.txt" "$work/$key-2.txt"; do
        expect_line "$dump" "game_state 4" "$key: the finale"
        expect_line "$dump" "next_map none" "$key: the game ends after MAP01"
        expect_text "$dump" "finale_state stage $stage " "$key: finale stage $stage"
    done
    expect_text "$work/$key-2.txt" "${line//+/ }" "$key"
done << TABLE
endpic "CREDIT" 2 picture+0
endbunny true 3 bunny_end+0
endcast true 4 finale_cast+member+ZOMBIEMAN
TABLE

# ---- A boss action on MAP01's former humans ------------------------------------------------
# The tag: the first on MAP01 whose one sector's lowest neighbour floor lies below its own.
for tag in $(seq 1 99); do
    tagged=$(facts tagged "$iwad" MAP01 "$tag")
    if [ -n "$tagged" ] && [ "${tagged#*;}" = "$tagged" ]; then
        read -r sector floor _ lowest _ <<< "$tagged"
        [ "$lowest" -lt "$floor" ] && break
    fi
done
write_umapinfo_wad "$work/boss.wad" "MAP MAP01 { bossaction = ZombieMan, 23, $tag }"
{
    god_mode
    echo "tics 100"
    echo "dump $work/boss-before.txt"
    echo "damage ZOMBIEMAN 10000"
    echo "tics 300"
    echo "dump $work/boss-after.txt"
    echo "quit"
} > "$work/boss.txt"
run_plan "$iwad" "$work/boss.txt" -warp 1 -skill 3 -file "$work/boss.wad"
expect_status 0 "boss action run"
expect_equal "$(facts living "$work/boss-before.txt" ZOMBIEMAN)" \
    "$(facts bosses "$iwad" MAP01 3004)" "the former humans live at first"
expect_equal "$(facts sector "$work/boss-before.txt" "$sector" | cut -d' ' -f1)" "$floor.000" \
    "tag $tag: the floor stays while a former human lives"
expect_equal "$(facts living "$work/boss-after.txt" ZOMBIEMAN)" 0 "every former human is dead"
expect_equal "$(facts sector "$work/boss-after.txt" "$sector" | cut -d' ' -f1)" "$lowest.000" \
    "tag $tag: the floor lowers to its lowest neighbour"

# ---- bossaction = clear disarms E1M8's shipped ending -----------------------------------------
freedoom1=/usr/share/games/doom/freedoom1.wad
if [ -f "$freedoom1" ]; then
    read -r sector floor _ <<< "$(facts tagged "$freedoom1" E1M8 666 | cut -d';' -f1)"
    write_umapinfo_wad "$work/clear.wad" "MAP E1M8 { bossaction = clear }"
    {
        god_mode
        echo "tics 5"
        echo "damage BARON_OF_HELL 10000"
        echo "tics 300"
        echo "dump $work/clear-after.txt"
        echo "quit"
    } > "$work/clear.txt"
    run_plan "$freedoom1" "$work/clear.txt" -warp 18 -skill 3 -file "$work/clear.wad"
    expect_status 0 "E1M8 clear run"
    expect_equal "$(facts living "$work/clear-after.txt" BARON_OF_HELL)" 0 "E1M8: the barons die"
    expect_equal "$(facts sector "$work/clear-after.txt" "$sector" | cut -d' ' -f1)" \
        "$floor.000" "E1M8: with the ending cleared the tag-666 floor stays"
    expect_text "$work/clear-after.txt" "game_state 2" "E1M8: the level goes on"
fi

# ---- Malformed texts stop the program ------------------------------------------------------
bad_text='MAP MAP01 { levelpic = "ABCDEFGHI" }'
message='UMAPINFO: Entry for "levelpic" over 8 characters!'
write_umapinfo_wad "$work/bad.wad" "$bad_text"
mkdir -p "$work/badfolder"
printf '%s\n' "$bad_text" > "$work/badfolder/UMAPINFO.txt"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("UMAPINFO.txt", sys.argv[2])' "$work/bad.zip" "$bad_text"
for bad in bad.wad badfolder bad.zip; do
    printf 'tics 5\nquit\n' > "$work/bad-plan.txt"
    run_plan "$iwad" "$work/bad-plan.txt" -warp 1 -skill 3 -file "$work/$bad"
    expect_status 1 "malformed UMAPINFO in $bad"
    if ! grep -qF -- "$message" "$work/stderr.txt" "$game/debug.txt" 2> /dev/null; then
        echo "FAIL (malformed UMAPINFO in $bad): no message '$message'"
        failures=$((failures + 1))
    fi
done

finish "UMAPINFO program"
