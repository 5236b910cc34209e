#!/bin/bash
# Freedoom's full-bright firing frames on screen, as a new user sees them: a PWAD map over
# freedoom2, a dark room of light 16 with a former human and a chaingunner facing the player
# (god mode on), run by a plan that takes a screenshot and a dump every tic while they fire.
# In the frames where the test finds POSS F or CPOS F (matching the pictures it decodes
# itself through PLAYPAL where the dump puts each monster) the pixels are the pictures'
# colours at full light. The same plan with a second PWAD whose DEHACKED sets frames 185 and
# 419 back to subnumber 5 is the same game, and shows the frames of those two states at the
# room's light: the colours of the colour map that the test computes for light 16; frames of
# other states stay as they were. A third PWAD whose DEHACKED only sets a code pointer on
# another frame of the former human leaves all its POSS F frames at full light.
# Usage: dehacked_bright_frames_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/dehacked_checks.sh"
checks="python3 $source/tests/dehacked/bright_frame_checks.py"

$checks room "$work/room.wad"
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nFrame 185\nSprite subnumber = 5\n\nFrame 419\nSprite subnumber = 5\n' > "$work/dim.deh"
make_wad "$work/dim.wad" DEHACKED "$work/dim.deh"

# With -fast they fire whenever they may, from about the 40th tic on; the tics from the 35th
# to the 79th are kept. Each pass of the autopilot dumps the game, puts the player back where
# it started, draws the frame it captures and then runs one tic, so each dump and frame show
# the same tic.
frames=45
write_plan() {  # folder
    {
        printf 'tics 1\nconsole god\ntics 33\ncamera 64 256 0\ntics 1\n'
        for n in $(seq 1 $frames); do
            printf 'dump %s/%d.txt\ncamera 64 256 0\nscreenshot %s/%d.png\n' "$1" "$n" "$1" "$n"
        done
        echo "quit"
    } > "$1.plan"
}
# An add-on whose DEHACKED only sets a code pointer on a frame of the former human's (the
# action it has already): the former human is written again, from what freedoom2's own lump
# left, so its firing frames stay full bright.
printf 'Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n[CODEPTR]\nFRAME 174 = A_Look\n' > "$work/addon.deh"
make_wad "$work/addon.wad" DEHACKED "$work/addon.deh"
for run in bright dim addon; do
    mkdir -p "$work/$run"
    write_plan "$work/$run"
done
run_plan "$iwad" "$work/bright.plan" -file "$work/room.wad" -warp 1 -skill 3 -fast -width 320 -height 240
expect_status 0 "bright run"
run_plan "$iwad" "$work/dim.plan" -file "$work/room.wad" "$work/dim.wad" -warp 1 -skill 3 -fast \
    -width 320 -height 240
expect_status 0 "dimmed run"

run_plan "$iwad" "$work/addon.plan" -file "$work/room.wad" "$work/addon.wad" -warp 1 -skill 3 \
    -fast -width 320 -height 240
expect_status 0 "add-on run"

if ! $checks frames "$iwad" "$work/bright" "$work/dim" $frames > "$work/frames.txt"; then
    failures=$((failures + 1))
fi
if ! $checks frames "$iwad" "$work/bright" "$work/addon" $frames > "$work/addon-frames.txt"; then
    failures=$((failures + 1))
fi
cat "$work/addon-frames.txt"
read -r _ _ addon_found _ addon_dimmed _ <<< "$(grep '^ZOMBIEMAN found' "$work/addon-frames.txt")"
if [ "${addon_found:-0}" -lt 2 ] || [ "$addon_dimmed" != 0 ]; then
    echo "FAIL (former human after the add-on): ${addon_found:-no} POSS F frames found, ${addon_dimmed:-?} dimmed"
    failures=$((failures + 1))
fi
cat "$work/frames.txt"
# Every POSS F frame is state 185, so the second lump darkens each one; the chaingunner's
# picture is the same in its E and F frames and its firing shows state 418 (E) and 417 (F)
# bright too, so only some of its frames go dark.
read -r _ _ zombie_found _ zombie_dimmed _ <<< "$(grep '^ZOMBIEMAN found' "$work/frames.txt")"
read -r _ _ gunner_found _ gunner_dimmed _ <<< "$(grep '^HEAVY_WEAPON_DUDE found' "$work/frames.txt")"
if [ "${zombie_found:-0}" -lt 2 ] || [ "$zombie_dimmed" != "$zombie_found" ]; then
    echo "FAIL (former human): ${zombie_found:-no} POSS F frames found, ${zombie_dimmed:-none} dimmed"
    failures=$((failures + 1))
fi
if [ "${gunner_found:-0}" -lt 2 ] || [ "${gunner_dimmed:-0}" -lt 1 ] ||
    [ "$gunner_dimmed" -ge "$gunner_found" ]; then
    echo "FAIL (chaingunner): ${gunner_found:-no} CPOS F frames found, ${gunner_dimmed:-none} dimmed"
    failures=$((failures + 1))
fi

finish "bright firing frames"
