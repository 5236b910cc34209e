#!/bin/bash
# A player's DeHackEd patch changes the game in the real program on freedoom2's MAP01: a PWAD
# whose DEHACKED gives the former human 1000 hit points and the pistol three bullets a shot,
# and makes the shotgun guy drop a new thing of an extended patch and bleed in a numbered
# colour (neither of which the definitions package has). A former human spawned in front of
# the player reads 1000 through player.query_object, the autopilot's 999 points of damage to
# every former human leave all of them alive, one pistol shot takes three times the bullets
# it takes in the same plan without the patch, and every shotgun guy killed drops the new
# thing; the game reads it all with -strict. The counts of former humans and shotgun guys
# come from the test's own reading of MAP01's THINGS.
# Usage: dehacked_play_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/dehacked_checks.sh"

# Former humans and shotgun guys of MAP01 on the third skill, single player.
read -r zombies sergeants < <(python3 - "$iwad" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
names = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
marker = [i for i, e in enumerate(names) if e[2].rstrip(b"\0") == b"MAP01"][0]
position, size, _ = names[marker + 1]
things = [struct.unpack_from("<hhhhh", data, o) for o in range(position, position + size, 10)]
on_skill = [t[3] for t in things if t[4] & 2 and not t[4] & 16]
print(on_skill.count(3004), on_skill.count(9))
PYTHON
)
start=$(player_start "$iwad" MAP01)
start_x=${start%,*}
start_y=${start#*,}

cat > "$work/hud.lua" <<'LUA'
local shipped_draw_all = draw_all
local last = ""
function draw_all()
    shipped_draw_all()
    local text = player.query_object(1024, 3)
    if text ~= last then
        last = text
        sys.print("spawn health ahead: " .. text)
    end
end
LUA
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nThing 2\nHit points = 1000\n\nThing 3\nDropped item = 152\nBlood color = 3\n\nWeapon 1\nAmmo per shot = 3\n' \
    > "$work/play.deh"
make_wad "$work/hud.wad" LUAHUDS "$work/hud.lua"
make_wad "$work/play.wad" LUAHUDS "$work/hud.lua" DEHACKED "$work/play.deh"

# One pistol shot, then a former human 128 units ahead of the player, then the damage.
cat > "$work/plan.txt" <<PLAN
tics 20
camera $start_x $start_y 90
key down Mouse1
tics 1
key up Mouse1
tics 30
dump $work/shot.txt
console spawn 3004 $start_x $((start_y + 128))
tics 3
damage ZOMBIEMAN 999
damage SHOTGUN_GUY 1000
tics 2
dump $work/damage.txt
quit
PLAN

bullets() {  # dump: the console player's bullets
    awk '$1 == "player" && $2 == 0 && $3 == "state" { for (i = 1; i <= NF; i++)
        if ($i ~ /^0:/) { split(substr($i, 3), n, "/"); print n[1]; exit } }' "$1"
}

run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/hud.wad"
expect_status 0 "served game"
served_used=$((50 - $(bullets "$work/shot.txt")))
expect_equal "$(dump_living "$work/damage.txt" ZOMBIEMAN)" 0 "999 points kill the served former humans"
expect_text "$game/debug.txt" "spawn health ahead: 20" "served former human ahead"

run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/play.wad" -strict
expect_status 0 "patched game"
expect_text "$game/debug.txt" "spawn health ahead: 1000" "patched former human ahead"
expect_equal "$(dump_living "$work/damage.txt" ZOMBIEMAN)" $((zombies + 1)) \
    "999 points leave every patched former human alive"
expect_equal "$(awk '$1 == "mobj" && $3 == "ZOMBIEMAN" && $(NF - 4) + 0 != 1' "$work/damage.txt")" "" \
    "each former human has the point left"
expect_equal "$(grep -c '^mobj [0-9]* MT_EXTRA01 ' "$work/damage.txt")" "$sergeants" \
    "every killed shotgun guy drops the new thing"
patched_used=$((50 - $(bullets "$work/shot.txt")))
if [ "$served_used" -lt 1 ] || [ "$patched_used" != $((3 * served_used)) ]; then
    echo "FAIL (pistol ammunition): the shot took $patched_used bullets, served $served_used"
    failures=$((failures + 1))
fi

finish "DeHackEd changes in play"
