#!/bin/bash
# The Lua HUD as a player and a modder meet it, with the real program under the virtual
# display: the shipped scripts compile before the initial state on both IWADs (also
# -strict) into a locked-down state; add-on LUAHUDS lumps that log through sys.print see the
# hooks in order, sys.gametic rising one a tic and the inventory buttons cleared after each
# draw_all; a missing hook, a syntax error, a run error and a precompiled lump stop the
# program with the script's name and line; a script that replaces the engine's tables plays
# on with one warning a variable.
# Usage: lua_hud_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
doom=/usr/share/games/doom

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A script lump: hud_wad NAME < script text.
hud_wad() {
    cat > "$work/$1.lua"
    make_wad "$work/$1.wad" LUAHUDS "$work/$1.lua"
}

count_lines() {  # file, exact text
    grep -cF -- "$2" "$1"
}

printf 'tics 5\nquit\n' > "$work/short.txt"

# ---- Start-up with the shipped scripts -------------------------------------------------
hud_wad state << 'LUA'
local names = { "hud", "player", "vec3", "new_game", "load_game", "save_game", "begin_level",
                "end_level", "draw_all", "io", "debug" }
local text = ""
for _, name in ipairs(names) do
    text = text .. " " .. name .. "=" .. type(_G[name])
end
sys.print("state:" .. text .. " loadlib=" .. type(package.loadlib) ..
          " searchpath=" .. type(package.searchpath))
LUA
for wad in "$doom/freedoom1.wad" "$doom/freedoom2.wad"; do
    for strict in "" "-strict"; do
        case="$(basename "$wad") $strict"
        run_plan "$wad" "$work/short.txt" $strict
        expect_status 0 "shipped scripts, $case"
        expect_order "$game/debug.txt" "Compiling: morv_defs => morv_api.lua" \
            "Compiling: morv_defs => morv_hud.lua" "$case"
        expect_order "$game/debug.txt" "Compiling: morv_defs => morv_hud.lua" \
            "- Setting up Initial State..." "$case"
        run_plan "$wad" "$work/short.txt" $strict -file "$work/state.wad"
        expect_status 0 "state, $case"
        expect_text "$game/debug.txt" "state: hud=table player=table vec3=function new_game=function load_game=function save_game=function begin_level=function end_level=function draw_all=function io=nil debug=nil loadlib=nil searchpath=nil" "state, $case"
    done
done

# ---- Image queries against the test's own reading of the IWAD --------------------------
hud_wad images << 'LUA'
local c = hud.get_average_top_border_color("TITLEPIC")
sys.print(string.format("images: %d %d %d %d %d", hud.get_image_width("NOSUCH"),
                        hud.get_image_width("STBAR"), c[1], c[2], c[3]))
LUA
run_plan "$iwad" "$work/short.txt" -file "$work/images.wad"
expect_status 0 "image queries"
# The most frequent colour of TITLEPIC's top row, decoded here with PLAYPAL.
top=$(python3 - "$iwad" <<'PYTHON'
import collections, struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
lumps = {}
for i in range(count):
    position, size, name = struct.unpack_from("<ii8s", data, directory + i * 16)
    lumps.setdefault(name.rstrip(b"\0").decode(), data[position:position + size])
palette = lumps["PLAYPAL"]
patch = lumps["TITLEPIC"]
width = struct.unpack_from("<h", patch, 0)[0]
colours = collections.Counter()
for x in range(width):
    offset = struct.unpack_from("<I", patch, 8 + 4 * x)[0]
    if patch[offset] == 0:  # the column's first post starts at the top row
        index = patch[offset + 3]
        colours[tuple(palette[index * 3:index * 3 + 3])] += 1
print("%d %d %d" % colours.most_common(1)[0][0])
PYTHON
)
expect_text "$game/debug.txt" "images: 0 320 $top" "image queries"

# ---- Hooks and variables ---------------------------------------------------------------
hud_wad hooks << 'LUA'
local shipped_draw_all = draw_all
function new_game() sys.print("hook new_game") end
function begin_level() sys.print("hook begin_level") end
function end_level()
    local v = player.inventory_event_handler
    sys.print(string.format("hook end_level %g %g %g", v[1], v[2], v[3]))
end
function draw_all()
    shipped_draw_all()
    local tic = sys.gametic
    if last_tic and tic ~= last_tic then
        sys.print("tic step " .. (tic - last_tic))
    end
    last_tic = tic
end
LUA
printf 'tics 40\nexit normal\ntics 10\nquit\n' > "$work/exit.txt"
run_plan "$iwad" "$work/exit.txt" -warp 1 -file "$work/hooks.wad"
expect_status 0 "hooks"
expect_count "$game/debug.txt" "hook new_game" 1 "new_game once"
expect_count "$game/debug.txt" "hook begin_level" 1 "begin_level once"
expect_order "$game/debug.txt" "hook new_game" "hook begin_level" "new_game first"
expect_count "$game/debug.txt" "hook end_level 0 0 0" 1 "end_level once, buttons cleared"
steps=$(count_lines "$game/debug.txt" "tic step 1")
if [ "$steps" -lt 30 ] || grep -q "tic step [^1]" "$game/debug.txt"; then
    echo "FAIL (gametic): $steps single steps; other steps:"
    grep "tic step [^1]" "$game/debug.txt" | head -3
    failures=$((failures + 1))
fi

sed -e 's/^function end_level()/function old_end_level()/' "$work/hooks.lua" |
    sed -e '$a end_level = nil' > "$work/no_end.lua"
make_wad "$work/no_end.wad" LUAHUDS "$work/no_end.lua"
run_plan "$iwad" "$work/exit.txt" -warp 1 -file "$work/no_end.wad"
expect_status 1 "missing end_level"
expect_text "$game/debug.txt" "Error calling global function end_level" "missing end_level"
expect_text "$game/debug.txt" "attempt to call a nil value" "missing end_level"

# ---- A script that replaces the engine's tables plays on -------------------------------
hud_wad replaced << 'LUA'
function begin_level()
    sys = 5
    hud = nil
    player = "x"
end
function draw_all()
    _hud.render_world(0, 0, 320, 200)
end
LUA
printf 'tics 350\nquit\n' > "$work/long.txt"
run_plan "$iwad" "$work/long.txt" -warp 1 -file "$work/replaced.wad"
expect_status 0 "replaced tables"
expect_count "$game/debug.txt" "LUA: Script variable sys.gametic not set" 1 "one warning for sys"
expect_count "$game/debug.txt" "LUA: Script variable player.inventory_event_handler not set" 1 \
    "one warning for player"

# ---- Script errors end cleanly with the script's name and line -------------------------
printf 'x = 1\ny = 2\nz = = 3\n' > "$work/syntax.lua"
make_wad "$work/syntax.wad" LUAHUDS "$work/syntax.lua"
run_plan "$iwad" "$work/short.txt" -file "$work/syntax.wad"
expect_status 1 "syntax error"
expect_text "$game/debug.txt" "LUA: Error compiling LUAHUDS in" "syntax error"
expect_text "$game/debug.txt" "syntax.wad:3:" "syntax error line"

hud_wad run_error << 'LUA'
-- line 1
-- line 2
-- line 3
-- line 4
-- line 5
-- line 6
-- line 7
-- line 8
-- line 9
function draw_all()
    local t = {}
    t.missing.call()
end
LUA
run_plan "$iwad" "$work/short.txt" -warp 1 -file "$work/run_error.wad"
expect_status 1 "run error"
expect_text "$game/debug.txt" "Error calling global function draw_all" "run error"
expect_text "$game/debug.txt" "run_error.wad:12:" "run error line"
expect_text "$game/debug.txt" ">" "traceback"
if grep -qP '\t' "$game/debug.txt"; then
    echo "FAIL (traceback): a tab is left in the error text"
    failures=$((failures + 1))
fi

printf '\033LuaT\000\031\223\r\n\032\n' > "$work/binary.lua"
make_wad "$work/binary.wad" LUAHUDS "$work/binary.lua"
run_plan "$iwad" "$work/short.txt" -file "$work/binary.wad"
expect_status 1 "precompiled lump"
expect_text "$game/debug.txt" "LUA: Error compiling LUAHUDS in" "precompiled lump"
expect_text "$game/debug.txt" "binary chunk" "precompiled lump"

finish "Lua HUD program"
