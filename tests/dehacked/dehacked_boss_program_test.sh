#!/bin/bash
# Boss duties moved by DeHackEd patches, in the real program on freedoom1 E1M8 at -skill 3
# with god mode; the barons, the tag-666 sector with its lowest neighbour and the spawn points
# come from the test's own reading of the IWAD, every figure checked from the autopilot's
# dumps.
#   moved: a patch takes E1M8BOSS from the baron and gives it to the imp. Freedoom's E1M8
#          holds no imps, so a fixture script read before the patch spawns one beside each
#          baron as the level starts, then kills the barons and later the imps: the barons'
#          deaths leave the tag-666 floor where it is, the imps' deaths lower it.
#   cleared: a patch clears the baron's flag only: killing every monster moves no floor.
# Usage: dehacked_boss_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$source/tests/morv/flow/map_plans.sh"
freedoom1=/usr/share/games/doom/freedoom1.wad
[ -f "$freedoom1" ] || { echo "no freedoom1.wad: skipped"; exit 0; }

facts() {
    python3 "$source/tests/morv/rts/boss_map_facts.py" "$@"
}

expect_floor() {  # dump, sector, floor, case
    local heights
    heights=$(facts sector "$1" "$2")
    expect_equal "${heights% *}" "$3.000" "$4"
}

# Every tag-666 sector of the dump still at its floor of the map.
expect_tagged_floors() {  # dump, case
    local row tagged_sector tagged_floor
    for row in "${tagged_rows[@]}"; do
        read -r tagged_sector tagged_floor _ <<< "$row"
        expect_floor "$1" "$tagged_sector" "$tagged_floor" "$2 (sector $tagged_sector)"
    done
}

# "X Y" a line: beside each baron present at skill 3, a point whose square of 48 units lies
# in one sector with room for an imp (the barons stand on small pedestals).
spawn_points() {
    python3 - "$source/tests/morv/render" "$freedoom1" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
level = fc.Level(fc.Wad(sys.argv[2]), "E1M8")

def free_point(x, y):
    for distance in (64, 96, 128, 160):
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            px, py = x + dx * distance, y + dy * distance
            sectors = {level.sector_at(px + cx, py + cy) for cx in (-24, 24) for cy in (-24, 24)}
            sector = level.sector_at(px, py)
            if sectors == {sector} and level.sectors[sector][1] - level.sectors[sector][0] >= 64:
                return px, py
    return None

for x, y, _, kind, options in level.things:
    if kind == 3003 and options & 0x2 and not options & 0x10:
        point = free_point(x, y)
        if point is not None:
            print(*point)
PYTHON
}

patch_header='Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n'
IFS=';' read -r -a tagged_rows <<< "$(facts tagged "$freedoom1" E1M8 666)"
read -r sector floor ceiling lowest _ <<< "${tagged_rows[0]}"
barons=$(facts bosses "$freedoom1" E1M8 3003)
expect_equal "$(facts bosses "$freedoom1" E1M8 3001)" 0 "E1M8 holds no imps of its own"
if [ "$floor" = "$lowest" ]; then
    echo "FAIL (E1M8: the tag-666 floor has a lower neighbour): $floor, lowest $lowest"
    failures=$((failures + 1))
fi

# ---- moved: the imps' deaths lower the floor, the barons' do not --------------------------
printf "${patch_header}Thing 16 (Baron of Hell)\nMBF21 Bits = 0\n\nThing 12 (Imp)\nMBF21 Bits = E1M8BOSS\n" \
    > "$work/moved.deh"
{
    echo "START_MAP E1M8"
    echo "  RADIUS_TRIGGER 0 0 -1"
    spawn_points | while read -r x y; do echo "    SPAWNTHING IMP X=$x Y=$y"; done
    echo "    WAIT 35T"
    echo "    DAMAGE_MONSTERS BARON_OF_HELL 100000"
    echo "    WAIT 250T"
    echo "    DAMAGE_MONSTERS IMP 100000"
    echo "  END_RADIUS_TRIGGER"
    echo "END_MAP"
} > "$work/fixture.rts"
expect_equal "$(grep -c SPAWNTHING "$work/fixture.rts")" "$barons" "an imp beside each baron"
{
    god_mode
    echo "tics 1"
    echo "dump $work/moved-start.txt"
    echo "tics 280"
    echo "dump $work/moved-barons.txt"
    echo "tics 250"
    echo "dump $work/moved-imps.txt"
    echo "quit"
} > "$work/moved.txt"
run_plan "$freedoom1" "$work/moved.txt" -warp 18 -skill 3 -file "$work/fixture.rts" \
    "$work/moved.deh"
expect_status 0 "moved run"
expect_equal "$(facts living "$work/moved-start.txt" IMP)" "$barons" "moved: the imps spawned"
expect_equal "$(facts living "$work/moved-barons.txt" BARON_OF_HELL)" 0 "moved: barons killed"
expect_equal "$(facts living "$work/moved-barons.txt" IMP)" "$barons" "moved: the imps live on"
expect_tagged_floors "$work/moved-barons.txt" "moved: the barons' deaths leave the floors"
expect_equal "$(facts living "$work/moved-imps.txt" IMP)" 0 "moved: imps killed"
expect_floor "$work/moved-imps.txt" "$sector" "$lowest" \
    "moved: the imps' deaths lower the floor to its lowest neighbour"

# ---- cleared: no floor moves at all ------------------------------------------------------
printf "${patch_header}Thing 16 (Baron of Hell)\nMBF21 Bits = 0\n" > "$work/cleared.deh"
{
    god_mode
    echo "tics 100"
    kill_cheat
    echo "tics 2"
    echo "dump $work/cleared-killed.txt"
    echo "tics 250"
    echo "dump $work/cleared-after.txt"
    echo "quit"
} > "$work/cleared.txt"
run_plan "$freedoom1" "$work/cleared.txt" -warp 18 -skill 3 -file "$work/cleared.deh"
expect_status 0 "cleared run"
expect_equal "$(facts living "$work/cleared-killed.txt" BARON_OF_HELL)" 0 "cleared: barons killed"
expect_tagged_floors "$work/cleared-after.txt" "cleared: no tag-666 floor moves"

finish "DeHackEd boss duty"
