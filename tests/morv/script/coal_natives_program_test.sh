#!/bin/bash
# The COAL natives against the Lua functions on the same game state: freedoom2 -warp 1 with
# the player record of the autopilot, a COAL HUD and a Lua HUD that each log the result of
# the same calls at tic 30 (numbers as COAL writes them, flags as 1 and 0, texts as they
# are, vectors as COAL writes them); every line must be the same in both logs. The rules of
# COAL's own (flags, get_text_width's required size) are the only difference the scripts
# carry: the calls are written once for both languages.
# Usage: coal_natives_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

calls=(
    'hud.game_mode()' 'hud.game_name()' 'hud.game_skill()' 'hud.map_name()' 'hud.map_title()'
    'hud.map_author()' 'hud.which_hud()' 'hud.check_automap()' 'hud.game_paused()'
    'hud.erraticism_active()' 'hud.time_stop_active()' 'hud.screen_aspect()'
    'hud.get_image_width("STBAR")' 'hud.get_image_height("STBAR")'
    'hud.get_image_width("NOSUCHPIC")' 'hud.get_text_width("HELLO", 0)'
    'hud.lookup_LDF("NoSuchEntry")' 'hud.get_average_color("STBAR")'
    'hud.get_average_top_border_color("TITLEPIC")' 'hud.get_lightest_color("STBAR")'
    'hud.get_darkest_color("STBAR", 0, 10, 0, 10)' 'hud.get_average_hue("STBAR")'
    'hud.rts_isactive("NOSUCHTAG")'
    'player.num_players()' 'player.is_bot()' 'player.get_name()' 'player.get_pos()'
    'player.get_angle()' 'player.get_mlook()' 'player.health()' 'player.armor(1)'
    'player.total_armor()' 'player.has_power(1)' 'player.power_left(1)' 'player.has_key(1)'
    'player.has_key(6)' 'player.air_in_lungs()' 'player.ammo(1)' 'player.ammomax(2)'
    'player.main_ammo()' 'player.ammo_type(1)' 'player.ammo_pershot(1)' 'player.clip_ammo(1)'
    'player.clip_size(1)' 'player.clip_is_shared()' 'player.has_weapon("PISTOL")'
    'player.has_weapon("BFG9000")' 'player.has_weapon_slot(2)' 'player.has_weapon_slot(3)'
    'player.cur_weapon()' 'player.cur_weapon_slot()' 'player.is_swimming()'
    'player.under_water()' 'player.is_jumping()' 'player.is_crouching()' 'player.on_ground()'
    'player.is_using()' 'player.is_action1()' 'player.is_action2()' 'player.is_attacking()'
    'player.is_rampaging()' 'player.is_grinning()' 'player.is_zoomed()' 'player.is_outside()'
    'player.move_speed()' 'player.hurt_by()' 'player.hurt_mon()' 'player.hurt_pain()'
    'player.hurt_dir()' 'player.hurt_angle()' 'player.kills()' 'player.items()'
    'player.secrets()' 'player.time()' 'player.map_enemies()' 'player.map_items()'
    'player.map_secrets()' 'player.frags()' 'player.sector_tag()' 'player.sector_light()'
    'player.floor_flat()' 'player.sector_floor_height()' 'player.sector_ceiling_height()'
    'player.inventory(1)' 'player.inventorymax(1)' 'player.counter(1)' 'player.counter_max(1)'
    'player.query_object(2048, 1)' 'player.query_object(2048, 2)'
    'player.query_weapon(2048, 1)' 'mapobject.count(3004)' 'mapobject.count(9)'
    'mapobject.query_tagged(0, 1)' 'mapobject.query_tid(0, 1)'
)

{
    echo 'var logged'
    echo 'function draw_all() ='
    echo '{'
    echo '    hud.coord_sys(320, 200)'
    echo '    hud.render_world(0, 0, 320, 200)'
    echo '    if (sys.gametic >= 30 && !logged)'
    echo '    {'
    echo '        logged = 1'
    for call in "${calls[@]}"; do
        echo "        sys.print(\"call ${call//\"/\\\"} = \" + $call)"
    done
    echo '    }'
    echo '}'
} > "$work/calls.mq"
make_wad "$work/coal.wad" COALHUDS "$work/calls.mq"

{
    cat << 'LUA'
-- Values written as COAL writes them.
local function whole(v)
    return math.abs(v - math.floor(v + 0.5)) < 1e-9 * math.max(1, math.abs(v))
end
local function show(v)
    if type(v) == "boolean" then
        return v and "1" or "0"
    elseif type(v) == "number" then
        return string.format(whole(v) and "%1.0f" or "%8.6f", v)
    elseif type(v) == "table" then
        local all = whole(v[1]) and whole(v[2]) and whole(v[3])
        local f = all and "'%1.0f %1.0f %1.0f'" or "'%6.4f %6.4f %6.4f'"
        return string.format(f, v[1], v[2], v[3])
    end
    return tostring(v)
end
local logged = false
function draw_all()
    hud.coord_sys(320, 200)
    hud.render_world(0, 0, 320, 200)
    if (sys.gametic or 0) >= 30 and not logged then
        logged = true
LUA
    for call in "${calls[@]}"; do
        echo "        sys.print(\"call ${call//\"/\\\"} = \" .. show($call))"
    done
    echo '    end'
    echo 'end'
} > "$work/calls.lua"
make_wad "$work/lua.wad" LUAHUDS "$work/calls.lua"

steps='player health 73\nplayer armour 1 42\nplayer ammo 1 37 200\nplayer ammo 2 8 50'
steps+='\nplayer key 1\nplayer key 6\nplayer weapon SHOTGUN'
printf "tics 5\n$steps\ntics 40\nquit\n" > "$work/plan.txt"

run_plan "$iwad" "$work/plan.txt" -warp 1 -file "$work/coal.wad"
expect_status 0 "COAL calls"
grep -E "^(COAL: )?call " "$game/debug.txt" | sed -e 's/^COAL: //' > "$work/coal.txt"
run_plan "$iwad" "$work/plan.txt" -warp 1 -file "$work/lua.wad"
expect_status 0 "Lua calls"
grep "^call " "$game/debug.txt" > "$work/lua.txt"

expect_equal "$(wc -l < "$work/coal.txt")" "${#calls[@]}" "every COAL call logged"
if ! diff "$work/lua.txt" "$work/coal.txt" > "$work/calls.diff"; then
    echo "FAIL (calls): the languages answer differently (< Lua, > COAL):"
    cat "$work/calls.diff"
    failures=$((failures + 1))
fi
expect_text "$work/coal.txt" "call player.health() = 73" "the record reached the player"

finish "COAL natives program"
