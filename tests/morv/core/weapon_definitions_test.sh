#!/bin/bash
# Sounds, attacks and weapons as the program reads them: files given in any order are read
# kind by kind (sounds before attacks before weapons), names resolve across kinds, a problem
# warns with its position and a bad weapon stops the start-up.
# Usage: weapon_definitions_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

mkdir "$work/good"
printf '<WEAPONS>\n[PISTOL]\nAMMOTYPE = BULLETS;\nAMMOPERSHOT = 1;\nATTACK = PISTOL_SHOT;\nSTART_SOUND = PISTOL;\nUPGRADES = NOTHING_YET;\n' \
    > "$work/good/weapons.ddf"
printf '<ATTACKS>\n[PISTOL_SHOT]\nATTACKTYPE = SHOT;\nENGAGED_SOUND = PISTOL;\n' \
    > "$work/good/attacks.ddf"
printf '<SOUNDS>\n[PISTOL]\nLUMP_NAME = DSPISTOL;\n' > "$work/good/sounds.ddf"

# Given weapons first: still read after the attacks and sounds they name.
run -file "$work/good/weapons.ddf" "$work/good/attacks.ddf" "$work/good/sounds.ddf"
expect_status 0 "order"
expect_text "$game/morvane.log" "Parsing Sounds from: $work/good/sounds.ddf" "order"
expect_text "$game/morvane.log" "Parsing Weapons from: $work/good/weapons.ddf" "order"
expect_no_text "$game/morvane.log" "Unknown SFX" "order"
expect_no_text "$game/morvane.log" "Unknown Attack" "order"
expect_text "$game/morvane.log" "WARNING: Unknown weapon: NOTHING_YET" "order"
expect_text "$game/morvane.log" "  problem occurred near line 7 of DDFWEAP" "order"
sounds_line=$(grep -n "Parsing Sounds" "$game/morvane.log" | head -1 | cut -d: -f1)
weapons_line=$(grep -n "Parsing Weapons from: $work" "$game/morvane.log" | head -1 | cut -d: -f1)
if [ -z "$sounds_line" ] || [ -z "$weapons_line" ] || [ "$sounds_line" -gt "$weapons_line" ]; then
    echo "FAIL (order): sounds not read before weapons"
    failures=$((failures + 1))
fi

mkdir "$work/bad"
printf '<WEAPONS>\n[SHOTGUN]\nSPECIAL = NO_PARTIAL;\nSTATES(READY) = SHTG:A:1:NORMAL:READY;\nSTATES(DISCARD) = SHTG:B:1:NORMAL:NOTHING;\n' \
    > "$work/bad/weapons.ddf"
run -file "$work/bad/weapons.ddf"
expect_status 1 "discard"
expect_text "$work/stderr.txt" "Cannot use DISCARD states with NO_PARTIAL special." "discard"
expect_text "$work/stderr.txt" "Error occurred in entry: [SHOTGUN]" "discard"

printf '<ATTACKS>\n[BOTH]\nATTACKTYPE = DUALATTACK;\nDUALATTACK1 = LATER;\n' > "$work/bad/attacks.ddf"
run -file "$work/bad/attacks.ddf"
expect_status 1 "dual"
expect_text "$work/stderr.txt" "DUALATTACK BOTH missing one or both dual attack definitions!" "dual"

finish "weapon definition start-up"
