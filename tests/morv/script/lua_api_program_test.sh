#!/bin/bash
# The object and weapon queries of the Lua API in the real program on freedoom2's MAP01
# (-warp 1 -skill 3) under the virtual display, driven by the autopilot: an add-on LUAHUDS
# lump keeps the shipped HUD and writes through sys.print whatever the queries return when
# it changes. Checked against the test's own reading of the IWAD's THINGS and of the shipped
# definitions: the live count of former humans before and after one is killed, the object
# and the weapon pickup ahead, the game table, the damage facts and the face after a former
# human shoots from the player's left, player.weapon_state, and a fixture thing whose state
# runs LUA_RUN_SCRIPT with its own table.
# Usage: lua_api_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The facts of MAP01 on the third skill: former humans, the shotgun pickup, the start, and
# the south-west corner of the start's room (the nearest solid wall south of the start and
# the nearest one west of the corner), a player's radius and one unit away from both walls.
read -r zombies shotgun_x shotgun_y start_x start_y corner_x corner_y < <(python3 - "$iwad" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
names = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
marker = [i for i, e in enumerate(names) if e[2].rstrip(b"\0") == b"MAP01"][0]
def records(offset, form):
    position, size, _ = names[marker + offset]
    step = struct.calcsize(form)
    return [struct.unpack_from(form, data, position + i * step) for i in range(size // step)]
vertices = records(4, "<hh")
walls = [(vertices[line[0]], vertices[line[1]]) for line in records(2, "<7h") if line[6] == -1]
position, size, _ = names[marker + 1]
zombies, shotgun, start = 0, None, None
for offset in range(position, position + size, 10):
    x, y, angle, kind, options = struct.unpack_from("<hhhhh", data, offset)
    on_skill = options & 2 and not options & 16  # medium skill, not multiplayer only
    if kind == 3004 and on_skill:
        zombies += 1
    if kind == 2001 and on_skill and shotgun is None:
        shotgun = (x, y)
    if kind == 1 and start is None:
        start = (x, y)
south = max(a[1] for a, b in walls if a[1] == b[1] and a[1] < start[1]
            and min(a[0], b[0]) <= start[0] <= max(a[0], b[0]))
west = max(a[0] for a, b in walls if a[0] == b[0] and a[0] < start[0]
           and min(a[1], b[1]) <= south + 17 <= max(a[1], b[1]))
print(zombies, shotgun[0], shotgun[1], start[0], start[1], west + 17, south + 17)
PYTHON
)

# The shotgun's first attack as the shipped definitions give it: "damage max range automatic".
shotgun_attack=$(python3 - "$source/morv_defs" <<'PYTHON'
import re, sys
def entry(path, name):
    text = open(path).read()
    body = re.search(r"^\[" + name + r"\]\n(.*?)(?=^\[|\Z)", text, re.S | re.M).group(1)
    return dict(re.findall(r"^([A-Z_.]+)\s*=\s*([^;]*);", body, re.M))
weapon = entry(sys.argv[1] + "/weapons.ddf", "SHOTGUN")
attack = entry(sys.argv[1] + "/attacks.ddf", weapon["ATTACK"])
automatic = "true" if weapon.get("AUTOMATIC", "FALSE").upper() == "TRUE" else "false"
print("%d.0 %d.0 %d %s" % (float(attack["DAMAGE.VAL"]), float(attack["DAMAGE.MAX"]),
                           float(attack["ATTACKRANGE"]), automatic))
PYTHON
)
# The DOOM2 game's description text, or its name with blanks for underscores.
game_name=$(python3 - "$source/morv_defs" <<'PYTHON'
import re, sys
defs = sys.argv[1]
text = open(defs + "/games.ddf").read()
body = re.search(r"^\[DOOM2\]\n(.*?)(?=^\[|\Z)", text, re.S | re.M).group(1)
found = re.search(r"^DESCRIPTION\s*=\s*([^;]*);", body, re.M)
if found:
    reference = found.group(1).strip().strip('"')
    language = open(defs + "/language.ldf").read()
    text = re.search(r"^" + reference + r'\s*=\s*"([^"]*)"', language, re.M | re.I)
    print(text.group(1) if text else reference)
else:
    print("DOOM2".replace("_", " "))
PYTHON
)

cat > "$work/hud.lua" <<'LUA'
local shipped_draw_all = draw_all
local last = {}
local function report(key, text)
    if last[key] ~= text then
        last[key] = text
        sys.print(key .. ": " .. text)
    end
end

local function describe_object(o)
    if type(o) ~= "table" then
        return type(o) .. "[" .. o .. "]"
    end
    return string.format("%s %s %d %d %d %d %d %d %s %s %s", o.name, o.type, o.current_health,
        o.spawn_health, o.radius, o.x, o.y, o.z, math.type(o.angle),
        tostring(o.angle >= 0 and o.angle <= 359), o.benefits and "benefits" or "nil")
end

local function describe_weapon(w)
    if type(w) ~= "table" then
        return type(w) .. "[" .. w .. "]"
    end
    local a = w.attacks[0]
    return string.format("%s %s %s %s %d %d %s %s %d %s", w.name, math.type(w.zoom_factor),
        tostring(w.shared_clip), tostring(w.attacks[1]), a.ammo_type, a.ammo_per_shot,
        tostring(a.damage), tostring(a.damage_max), a.range, tostring(a.is_automatic))
end

function LUA_PROBE_SEEN(o)
    report("probe", o.name .. " " .. o.x .. " " .. o.y .. " " .. o.type)
end

function draw_all()
    shipped_draw_all()
    local g = _game.info()
    report("game", g.name .. " " .. g.mode .. " " .. g.skill)
    report("count", mapobject.count(3004) .. " " .. math.type(mapobject.count(3004)))
    report("ahead", describe_object(mapobject.object_info(1024)))
    report("weapon", describe_weapon(mapobject.weapon_info(1024)))
    report("query", player.query_object(1024, 1) .. "|" .. player.query_object(1024, 2) .. "|"
        .. player.query_object(1024, 4) .. "|" .. player.query_weapon(1024, 1) .. "|"
        .. player.query_weapon(1024, 6, 1) .. "|" .. player.query_weapon(1024, 1, 1))
    if player.hurt_by() ~= "" then
        report("hurt", player.hurt_by() .. " " .. player.hurt_mon() .. " " .. player.hurt_dir()
            .. " " .. face_state.picture)
    end
    if not weapon_state_done and player.cur_weapon() == "PISTOL" then
        weapon_state_done = true
        report("weapon_state", tostring(player.weapon_state("PISTOL", "READY")))
    end
end
LUA
# A fixture thing whose spawn state hands itself to a Lua function.
cat > "$work/things.ddf" <<'DDF'
<THINGS>
[LUA_PROBE:30001]
RADIUS = 8;
HEIGHT = 16;
STATES(SPAWN) = BAR1:A:1:NORMAL:NOTHING, BAR1:A:-1:NORMAL:LUA_RUN_SCRIPT(LUA_PROBE_SEEN);
DDF
make_wad "$work/api.wad" LUAHUDS "$work/hud.lua" DDFTHING "$work/things.ddf"

# Facing the shotgun from 64 units east (on its own floor); then, with the rocket launcher
# up, a former human spawned 128 units north of the start with the player facing it, killed
# by a rocket; then the player stands in the south-west corner of the room and a second one
# is spawned 128 units north and 32 east of it while the player faces south (a spawned thing
# faces as the player does, so it sees the player), and the player is turned to face
# south-east: wherever the former human's random chase takes it in the room before it shoots,
# it stands between north and east of the player (the walls keep it east of the player's
# centre and north of it), so between 45 and 135 degrees to its left; then the fixture thing.
zombie_y=$((start_y + 128))
cat > "$work/plan.txt" <<PLAN
tics 30
camera $((shotgun_x + 64)) $shotgun_y 180
tics 3
player weapon ROCKET_LAUNCHER
player ammo 3 20 50
key press 5
tics 40
camera $start_x $start_y 90
console spawn 3004 $start_x $zombie_y
tics 2
key down Mouse1
tics 4
key up Mouse1
tics 60
player health 100
camera $corner_x $corner_y 270
console spawn 3004 $((corner_x + 32)) $((corner_y + 128))
camera $corner_x $corner_y 315
tics 140
console spawn 30001 $((start_x + 32)) $((start_y - 32))
tics 5
quit
PLAN
run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/api.wad"
expect_status 0 "queries in play"
log=$game/debug.txt
expect_text "$log" "game: $game_name sp 2" "game table"
counts=$(grep -o "count: [0-9]* integer" "$log" | cut -d' ' -f2 | tr '\n' ' ')
if [ "$counts" != "$zombies $((zombies + 1)) $zombies $((zombies + 1)) " ]; then
    echo "FAIL (former humans alive): counts '$counts', expected $zombies, one spawned, killed," \
        "another spawned"
    failures=$((failures + 1))
fi
expect_text "$log" "weapon: SHOTGUN float false nil 2 1 $shotgun_attack" "weapon ahead"
expect_text "$log" "|WEAPON=1AMMO02=8|SHOTGUN||SHOTGUN" "shotgun texts"
# The former human's name is its cast title, which the IWAD's DEHACKED gives.
zombie_name=$(language_text ZombiemanName)
expect_text "$log" "ahead: $zombie_name MONSTER 20 20 20 $start_x $zombie_y" "former human ahead"
expect_text "$log" "query: $zombie_name|20||||" "former human texts"
expect_text "$log" "weapon: string[]" "no weapon on a monster"
# The face turns left unless the hits so far add up to a big hit (then it shows the ouch
# face); which one the random damage gives is not this check's concern.
if ! grep -qE "hurt: enemy ZOMBIEMAN -1 STF(TL|OUCH)" "$log"; then
    echo "FAIL (hurt from the left): no 'hurt: enemy ZOMBIEMAN -1' line with the face turned" \
        "left or in pain"
    failures=$((failures + 1))
fi
expect_text "$log" "weapon_state: true" "weapon_state"
expect_text "$log" "probe: LUA PROBE $((start_x + 32)) $((start_y - 32)) SCENERY" "LUA_RUN_SCRIPT"
if [ "$failures" != 0 ]; then
    echo "What the script wrote:"
    grep -E "^(game|count|ahead|weapon|query|hurt|probe|weapon_state): " "$log" | head -40
fi

# ---- The view of an object by tid, inside its rectangle only ----------------------------
# The whole frame is the player's view; the rectangle (200, 20, 80, 60) of the 320x200 frame
# gets the view of a fixture thing with ASSIGN_TID while the player holds one inventory item,
# and a magenta box while it holds two (where the rectangle lies on the screen); an unused
# tid draws nothing. Three captures of the same still world are compared.
cat > "$work/view.lua" <<'LUA'
local last
function draw_all()
    hud.coord_sys(320, 200)
    hud.render_world(0, 0, 320, 200)
    local unused = mapobject.render_view_tid(200, 20, 80, 60, 99)
    local drawn = false
    if player.inventory(1) == 1 then
        drawn = mapobject.render_view_tid(200, 20, 80, 60, 1)
    elseif player.inventory(1) == 2 then
        hud.solid_box(200, 20, 80, 60, vec3(255, 0, 255))
    end
    local text = "view: " .. tostring(unused) .. " " .. tostring(drawn) .. " " ..
        type(mapobject.tid_info(1))
    if text ~= last then
        last = text
        sys.print(text)
    end
end
LUA
cat > "$work/eye.ddf" <<'DDF'
<THINGS>
[TID_EYE:30002]
RADIUS = 8;
HEIGHT = 56;
SPECIAL = ASSIGN_TID;
STATES(SPAWN) = BAR1:A:-1:NORMAL:NOTHING;
DDF
make_wad "$work/view.wad" LUAHUDS "$work/view.lua" DDFTHING "$work/eye.ddf"
cat > "$work/view.txt" <<PLAN
tics 5
camera $start_x $start_y 0
console spawn 30002 $((shotgun_x + 64)) $shotgun_y
tics 2
frames 3
screenshot $work/without.png
player inventory 1 1
frames 3
screenshot $work/with.png
player inventory 1 2
frames 3
screenshot $work/box.png
quit
PLAN
run_plan "$iwad" "$work/view.txt" -warp 1 -skill 3 -width 640 -height 400 -file "$work/view.wad"
expect_status 0 "view by tid"
expect_text "$game/debug.txt" "view: false false table" "unused tid draws nothing"
expect_text "$game/debug.txt" "view: false true table" "used tid drawn"
outside=$(python3 - "$source/tests/morv/render" "$work" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from frame_checks import read_png
width, height, before = read_png(sys.argv[2] + "/without.png")
_, _, after = read_png(sys.argv[2] + "/with.png")
_, _, box = read_png(sys.argv[2] + "/box.png")
marked = [(x, y) for y in range(height) for x in range(width) if box[y][x] == (255, 0, 255)]
x0, x1 = min(x for x, _ in marked), max(x for x, _ in marked)
y0, y1 = min(y for _, y in marked), max(y for _, y in marked)
# A few edge pixels of the main view may differ by some levels between two frames; a
# drawn view differs by far more. The weapon sprite's place (the lower middle third) is left
# out: a tic may pass between the captures, and the weapon bobs.
def changed(a, b):
    return max(abs(p - q) for p, q in zip(a, b)) > 32
inside = outside = 0
for y in range(height):
    for x in range(width):
        if changed(before[y][x], after[y][x]):
            if x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1:
                inside += 1
            elif not (width // 3 <= x < 2 * width // 3 and y >= height // 2):
                outside += 1
print(outside, inside, len(marked))
PYTHON
)
read -r changed_outside changed_inside area <<< "$outside"
if [ "$changed_outside" != 0 ] || [ "$changed_inside" -lt $((area / 4)) ]; then
    echo "FAIL (view inside its rectangle): $changed_outside pixels changed outside," \
        "$changed_inside of $area inside"
    failures=$((failures + 1))
fi
finish "Lua API program"
