#!/bin/bash
# Saved games go on as the game that never saved, on every map of an IWAD. On each map the
# scripted walk with fire plays in god mode: once 1,050 tics without a break and dumped;
# once 700 tics and saved to slot 0; then a new program loads the slot, plays the same walk
# on to tic 1,050 and dumps. The two dumps hold the same game: objects, players, sectors,
# lines, sides, movers, lights, scripts and every checksum alike, and the frames of the
# same tics drawn (one in 35). Only the HUD's messages may differ: they belong to the
# screen, and no savegame keeps them.
#
# The cosmetic random numbers (flickering lights) are keyed from the game's draw at a save,
# as at its load; the run that never saves keys them at the same tic (the plan's rekey).
# Usage: savegame_every_map.sh BUILD_DIR SOURCE_DIR WAD SHARD SHARDS
#   plays the maps of /usr/share/games/doom/WAD.wad whose number modulo SHARDS is SHARD

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/map_plans.sh"
wad=/usr/share/games/doom/$3.wad
shard=$4
shards=$5

if [ ! -f "$wad" ]; then
    echo "SKIP: $wad is not installed"
    exit 0
fi
kSaveTic=700
kLastTic=1050

# God mode once the level is up, and one frame in 35 tics of the level from the start.
start_steps() {
    printf 'drawevery 35\ntics 1\nplayer cheat 2\n'
}

# The dumps are alike but for the HUD's message lines; the first differences are shown.
expect_same_dump() {  # never saved, loaded, case
    if ! diff <(grep -v -e '^hud_message ' -e '^important_message ' "$1") \
        <(grep -v -e '^hud_message ' -e '^important_message ' "$2") > "$work/dump_diff.txt"; then
        echo "FAIL ($3): the loaded game differs from the one never saved"
        head -n 12 "$work/dump_diff.txt"
        failures=$((failures + 1))
    fi
}

number=0
for map in $(iwad_maps "$wad"); do
    number=$((number + 1))
    [ $(((number - 1) % shards)) = "$shard" ] || continue
    name=$3_$map
    {
        start_steps
        movement_steps 0 $kSaveTic
        echo rekey
        movement_steps $kSaveTic $kLastTic
        echo "dump $work/$name.never_saved"
        echo quit
    } > "$work/never_saved.txt"
    {
        start_steps
        movement_steps 0 $kSaveTic
        echo "save 0 \"$map\""
        echo quit
    } > "$work/saved.txt"
    {
        echo "drawevery 35"
        movement_steps $kSaveTic $kLastTic
        echo "dump $work/$name.loaded"
        echo quit
    } > "$work/loaded.txt"

    rm -rf "$game/savegame"
    run_plan "$wad" "$work/never_saved.txt" -warp "$map" -skill 3
    expect_status 0 "$name: never saved"
    run_plan "$wad" "$work/saved.txt" -warp "$map" -skill 3
    expect_status 0 "$name: saved"
    run_plan "$wad" "$work/loaded.txt" -loadgame 0
    expect_status 0 "$name: loaded"
    if [ ! -f "$work/$name.never_saved" ] || [ ! -f "$work/$name.loaded" ]; then
        echo "FAIL ($name): a run wrote no dump"
        failures=$((failures + 1))
        continue
    fi
    expect_line "$work/$name.loaded" "current_map $map" "$name: the loaded map"
    expect_same_dump "$work/$name.never_saved" "$work/$name.loaded" "$name"
done

finish "savegame every map ($3, shard $shard of $shards)"
