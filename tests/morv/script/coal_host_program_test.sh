#!/bin/bash
# The COAL HUD as a modder meets it, with the real program under the virtual display: an
# add-on COALHUDS lump starts the COAL VM in place of the Lua state and is compiled after
# the shipped API; a test HUD that logs through sys.print sees new_game and begin_level once
# each, sys.gametic rising one a tic in draw_all and the inventory buttons cleared after
# each draw_all; a HUD declaring a native the engine lacks stops compiling; an API without
# sys.gametic only reports the engine's writes, one without end_level stops at the exit; a
# thing state with LUA_RUN_SCRIPT warns that there is no Lua HUD and play goes on.
# Usage: coal_host_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A COAL HUD lump: coal_wad NAME < script text.
coal_wad() {
    cat > "$work/$1.mq"
    make_wad "$work/$1.wad" COALHUDS "$work/$1.mq"
}

printf 'tics 40\nexit normal\ntics 10\nquit\n' > "$work/exit.txt"

# ---- Hooks and variables ---------------------------------------------------------------
coal_wad hooks << 'COAL'
var last_tic = -1
function new_game() = { sys.print("hook new_game") }
function begin_level() = { sys.print("hook begin_level") }
function end_level() =
{
    var v : vector = player.inventory_event_handler
    sys.print("hook end_level " + v)
}
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    var tic = sys.gametic
    if (last_tic >= 0 && tic != last_tic)
        sys.print("tic step " + (tic - last_tic))
    last_tic = tic
}
COAL
run_plan "$iwad" "$work/exit.txt" -warp 1 -file "$work/hooks.wad"
expect_status 0 "hooks"
expect_text "$game/debug.txt" "Starting COAL VM..." "COAL VM"
expect_order "$game/debug.txt" "Compiling: coal_api.mq in" "Compiling: COALHUDS in" \
    "API first"
expect_no_text "$game/debug.txt" "morv_hud.lua" "no Lua state"
expect_count "$game/debug.txt" "hook new_game" 1 "new_game once"
expect_count "$game/debug.txt" "hook begin_level" 1 "begin_level once"
expect_order "$game/debug.txt" "hook new_game" "hook begin_level" "new_game first"
expect_count "$game/debug.txt" "hook end_level '0 0 0'" 1 "end_level once, buttons cleared"
steps=$(grep -cF "tic step 1" "$game/debug.txt")
if [ "$steps" -lt 30 ] || grep -q "tic step [^1]" "$game/debug.txt"; then
    echo "FAIL (gametic): $steps single steps; other steps:"
    grep "tic step [^1]" "$game/debug.txt" | head -3
    failures=$((failures + 1))
fi

# ---- Compile errors --------------------------------------------------------------------
coal_wad unknown << 'COAL'
module hud { function no_such_native() = native }
COAL
run_plan "$iwad" "$work/exit.txt" -warp 1 -file "$work/unknown.wad"
expect_status 1 "unknown native"
expect_text "$game/debug.txt" "no such native function: hud.no_such_native" "unknown native"

# ---- A thing state that runs a Lua function under the COAL HUD ------------------------
cat > "$work/things.ddf" << 'DDF'
<THINGS>
[LUA_PROBE:30001]
RADIUS = 8;
HEIGHT = 16;
STATES(SPAWN) = BAR1:A:1:NORMAL:NOTHING, BAR1:A:-1:NORMAL:LUA_RUN_SCRIPT(LUA_PROBE_SEEN);
DDF
make_wad "$work/probe.wad" COALHUDS "$work/hooks.mq" DDFTHING "$work/things.ddf"
IFS=, read -r start_x start_y < <(player_start "$iwad" MAP01)
printf 'tics 5\nconsole spawn 30001 %d %d\ntics 10\nquit\n' $((start_x + 32)) \
    $((start_y - 32)) > "$work/probe.txt"
run_plan "$iwad" "$work/probe.txt" -warp 1 -file "$work/probe.wad"
expect_status 0 "LUA_RUN_SCRIPT"
expect_text "$game/debug.txt" "Error calling LUA function 'LUA_PROBE_SEEN': No LUAHUDS present" \
    "LUA_RUN_SCRIPT"
expect_count "$game/debug.txt" "hook new_game" 1 "LUA_RUN_SCRIPT, play goes on"

# ---- An API without sys.gametic and end_level ------------------------------------------
rm "$game/morv_defs"
cp -r "$source/morv_defs" "$game/morv_defs"
sed -e '/var gametic/d' -e '/^function end_level/d' "$source/morv_defs/coal_api.mq" \
    > "$game/morv_defs/coal_api.mq"
coal_wad plain << 'COAL'
function draw_all() = { hud.render_world(0, 0, 320, 200) }
COAL
run_plan "$iwad" "$work/exit.txt" -warp 1 -file "$work/plain.wad"
expect_status 1 "missing end_level"
expect_text "$game/debug.txt" "COAL: SetFloat failed: Could not find variable gametic" \
    "missing variable"
expect_text "$game/debug.txt" "Missing coal function: end_level" "missing end_level"

finish "COAL host program"
