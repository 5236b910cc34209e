#!/bin/bash
# DeHackEd patches of several PWADs stack in the real program on freedoom2's MAP01, as a
# player loads add-ons: each changes what the ones loaded before it left (freedoom2's own
# lump first). One PWAD gives the former human 50 hit points and the next only changes its
# speed to 12: a former human spawned in front of the player reads 50 through
# player.query_object, and the last converted entry of it (debug_dehacked) holds both values
# and freedoom2's bright pistol frame. Two patches that both set the hit points give the
# later one's value in either order, the other's speed kept; the game reads it all with
# -strict.
# Usage: dehacked_stacking_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/dehacked_checks.sh"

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
make_wad "$work/hud.wad" LUAHUDS "$work/hud.lua"
header='Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n'
while read -r name fields; do
    printf "$header$fields" > "$work/$name.deh"
    make_wad "$work/$name.wad" DEHACKED "$work/$name.deh"
done << 'PATCHES'
health Thing 2\nHit points = 50\n
speed Thing 2\nSpeed = 12\n
both Thing 2\nHit points = 50\nSpeed = 12\n
more Thing 2\nHit points = 70\n
PATCHES

cat > "$work/plan.txt" <<PLAN
tics 20
camera $start_x $start_y 90
console spawn 3004 $start_x $((start_y + 128))
tics 3
quit
PLAN

# The last [ZOMBIEMAN:3004] entry the conversions wrote, as the definitions reader keeps it.
last_zombieman() {
    awk '/^\[ZOMBIEMAN:3004\]$/ { entry = ""; inside = 1 } inside { entry = entry $0 "\n" }
         inside && /^SPECIAL = / { inside = 0 } END { printf "%s", entry }' "$game/debug.txt"
}

while read -r first second health speed; do
    case="$first then $second"
    run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/hud.wad" "$work/$first.wad" \
        "$work/$second.wad" -debug_dehacked 1 -strict
    expect_status 0 "$case"
    expect_text "$game/debug.txt" "spawn health ahead: $health" "$case: the former human in play"
    entry=$(last_zombieman)
    expect_equal "$(grep -c "^SPAWNHEALTH = $health;\$" <<< "$entry")" 1 "$case: hit points written"
    expect_equal "$(grep -c "^SPEED = $speed;\$" <<< "$entry")" 1 "$case: speed written"
    expect_equal "$(grep -c '^ *POSS:F:8:BRIGHT:' <<< "$entry")" 1 "$case: freedoom2's bright frame"
done << 'CASES'
health speed 50 12
speed health 50 12
both more 70 12
more both 50 12
CASES

finish "stacked DeHackEd patches"
