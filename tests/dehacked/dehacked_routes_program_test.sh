#!/bin/bash
# The DeHackEd converter in the real program on fixture patches: the same patch as a -file
# ".deh", a DEHACKED lump, a ".bex" entry of a zip and of a folder gives the same converted
# text and the same game, also under -strict; a patch that renames the pistol's sound makes
# the pistol and the chaingun play its tone; a rejected patch stops the program.
# Usage: dehacked_routes_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/dehacked_checks.sh"

# One fixture patch by every route: the same converted text in the debug file with
# debug_dehacked 1, the same game, also under -strict; with debug_dehacked 0 none of it.
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n[STRINGS]\nGOTARMOR = Fixture \\\n  armour\nHUSTR_1 = level 1: fixture hall\n\n[MUSIC]\nrunnin = stalks\n' \
    > "$work/fixture.deh"
write_hud "$work/fixture.lua" GotArmour Map01Desc
make_wad "$work/fixture-hud.wad" LUAHUDS "$work/fixture.lua"
make_wad "$work/fixture.wad" DEHACKED "$work/fixture.deh"
mkdir -p "$work/folder" "$work/zipped"
cp "$work/fixture.deh" "$work/folder/fixture.bex"
cp "$work/fixture.deh" "$work/zipped/fixture.bex"
(cd "$work/zipped" && zip -q ../fixture.zip fixture.bex)
cp "$work/fixture.deh" "$work/plain.deh"
printf 'tics 3\ndump %s\nquit\n' "$work/route.txt" > "$work/plan.txt"
expected='<LANGUAGES>

[ENGLISH]
GotArmour = "Fixture armour";
Map01Desc = "level 1: fixture hall";



// <SCRIPTS>

// --- DOOM I Scripts ---

// --- DOOM II Scripts ---



<PLAYLISTS>

[01] MUSICINFO = MUS:LUMP:"D_STALKS";'
for route in "$work/plain.deh" "$work/fixture.wad" "$work/fixture.zip" "$work/folder"; do
    for strict in "" -strict; do
        case="route $(basename "$route") $strict"
        run_plan "$iwad" "$work/plan.txt" -file "$route" "$work/fixture-hud.wad" -warp 1 \
            -skill 3 -debug_dehacked 1 $strict
        expect_status 0 "$case"
        # The fixture's texts with the scripts lump every conversion writes: the IWAD's own
        # lump is dumped before them, and the sounds every conversion names (those of the
        # brain's death rockets) between them.
        dumped=$(awk '/^<LANGUAGES>$/ { block = ""; sounds = 0 } /^<SOUNDS>$/ { sounds = 1 }
            /^<PLAYLISTS>$/ { sounds = 0 } !sounds { block = block $0 "\n" }
            /D_STALKS/ { printf "%s", block; exit }' "$game/debug.txt")
        expect_equal "$dumped" "$expected" "$case dump"
        expect_line "$game/morvane.log" "LDF GotArmour=Fixture armour" "$case text"
        expect_line "$game/morvane.log" "TITLE level 1: fixture hall" "$case title"
        # MAP01's track, renamed to another Freedoom track, plays that lump.
        expect_line "$work/route.txt" "music entry 1 info D_STALKS" "$case music"
    done
done
expect_text "$game/morvane.log" "Converting DEH file: $work/folder/fixture.bex in folder" \
    "folder message"
run_plan "$iwad" "$work/plan.txt" -file "$work/fixture.zip" "$work/fixture-hud.wad" -warp 1 -skill 3
expect_text "$game/morvane.log" "Converting DEH file in MPK: fixture.bex in" "zip message"
expect_no_text "$game/debug.txt" 'GotArmour = "Fixture armour";' "debug_dehacked 0"
expect_line "$game/morvane.log" "LDF GotArmour=Fixture armour" "debug_dehacked 0 text"

# Sounds: a PWAD whose DEHACKED gives the pistol the lump PISTL2, which it carries (a tone).
# The pistol's shot, and the chaingun's (its sound follows the pistol's), are that tone in
# the capture of SDL's disk driver.
python3 - "$work/DSPISTL2.lump" <<'PYTHON'
import math, struct, sys
rate, count = 11025, 4410
samples = bytes(128 + int(100 * math.sin(2 * math.pi * 700 * i / rate)) for i in range(count))
open(sys.argv[1], "wb").write(struct.pack("<HHI", 3, rate, count + 32) + bytes([128]) * 16
                              + samples + bytes([128]) * 16)
PYTHON
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n[SOUNDS]\npistol = PISTL2\n' \
    > "$work/sound.deh"
make_wad "$work/sound.wad" DEHACKED "$work/sound.deh" DSPISTL2 "$work/DSPISTL2.lump"
for weapon in pistol chaingun; do
    {
        echo "tics 35"
        if [ "$weapon" = chaingun ]; then
            echo "player weapon CHAINGUN"
            echo "key press 4"
            echo "tics 35"
        fi
        echo "key press Mouse1"
        echo "tics 50"
        echo "quit"
    } > "$work/$weapon.plan"
    capture_plan "$work/$weapon.plan" "$work/$weapon.raw" -file "$work/sound.wad" -warp 1 -skill 3
    expect_status 0 "$weapon shot"
    read -r rate channels < <(sed -n 's/.*StartupSound: Success @ \([0-9]*\) Hz, \([0-9]*\) channels.*/\1 \2/p' \
        "$game/debug.txt" | head -n 1)
    read -r _ correlation _ found_at <<< "$("$build/tests/find_sound" "$work/sound.wad" DSPISTL2 \
        "$work/$weapon.raw" "${rate:-44100}" "${channels:-2}")"
    read -r _ served _ _ <<< "$("$build/tests/find_sound" "$iwad" DSPISTOL \
        "$work/$weapon.raw" "${rate:-44100}" "${channels:-2}")"
    # The tone is heard (two chaingun shots overlap it), the served pistol sound is not.
    if ! awk "BEGIN { exit !(${correlation:-0} >= 0.6 && ${correlation:-0} >= ${served:-1} + 0.3) }"; then
        echo "FAIL ($weapon shot): the tone's correlation in the capture is ${correlation:-none}," \
            "DSPISTOL's ${served:-none}"
        failures=$((failures + 1))
    fi
done

# A patch the reader rejects stops the program, naming the reason and the patch.
printf 'Patch File for DeHackEd v3.2\n' > "$work/bad.deh"
run -file "$work/bad.deh"
expect_status 1 "rejected patch"
expect_text "$game/morvane.log" "- This patch file has an incorrect version number !" "rejected patch"
expect_text "$game/morvane.log" "[Version 3.2]" "rejected patch"
expect_text "$work/stderr.txt" "Failed to convert Dehacked file: $work/bad.deh" "rejected patch"

finish "DeHackEd patch routes"
