#!/bin/bash
# The Lua HUD as a player and a modder meet it, with the real program under the virtual
# display: the shipped scripts compile before the initial state on both IWADs (also
# -strict) into a locked-down state; add-on LUAHUDS lumps that log through sys.print see the
# hooks in order, sys.gametic rising one a tic and the inventory buttons cleared after each
# draw_all; a missing hook, a syntax error, a run error and a precompiled lump stop the
# program with the script's name and line; a script that replaces the engine's tables plays
# on with one warning a variable; a script that loops or allocates without end stops the
# program with its name and line or "not enough memory"; new_game asks about the new game's
# player; SIGTERM and SIGINT end the program at play and inside a script.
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

# ---- Scripts that would hang or exhaust the program end it with a script error ---------
# A loop at the top level and one in draw_all end the program at their line, well before the
# test's own time limit, which is all a hung program would meet.
plan_timeout=60
printf 'local n = 0\nwhile true do\n    n = n + 1\nend\n' > "$work/top_loop.lua"
make_wad "$work/top_loop.wad" LUAHUDS "$work/top_loop.lua"
run_plan "$iwad" "$work/short.txt" -file "$work/top_loop.wad"
expect_status 1 "top-level loop"
expect_text "$game/debug.txt" "LUA: Error in LUAHUDS in" "top-level loop"
expect_text "$game/debug.txt" "top_loop.wad:3: the script ran past its budget of" "top-level loop"

hud_wad draw_loop << 'LUA'
local shipped_draw_all = draw_all
local frames = 0
function draw_all()
    shipped_draw_all()
    frames = frames + 1
    if frames > 3 then
        while true do
            pcall(function() while true do end end)
        end
    end
end
LUA
run_plan "$iwad" "$work/long.txt" -warp 1 -file "$work/draw_loop.wad"
expect_status 1 "draw_all loop"
expect_text "$game/debug.txt" "Error calling global function draw_all" "draw_all loop"
expect_text "$game/debug.txt" "draw_loop.wad:8: the script ran past its budget of" "draw_all loop"

# A script that allocates without end meets the state's limit as Lua's "not enough memory";
# the limit is a command-line setting that the configuration never keeps.
hud_wad hungry << 'LUA'
local kept = {}
function begin_level()
    for i = 1, 100000 do
        kept[i] = string.rep("x", 1000000) .. i
    end
end
LUA
run_plan "$iwad" "$work/long.txt" -warp 1 -file "$work/hungry.wad"
expect_status 1 "allocating script"
expect_text "$game/debug.txt" "Error calling global function begin_level" "allocating script"
expect_text "$game/debug.txt" "not enough memory" "allocating script"
run_plan "$iwad" "$work/long.txt" -warp 1 -lua_memory_limit 16 -file "$work/hungry.wad"
expect_status 1 "allocating script, 16 MB"
expect_text "$game/debug.txt" "not enough memory" "allocating script, 16 MB"
plan_timeout=300

# ---- new_game asks about the new game's player -----------------------------------------
# The first new game's hook and one after a game was played see the same player: the new
# console player, not the freed one of the game before.
hud_wad new_player << 'LUA'
function new_game()
    player.use_inventory(1)
    sys.print(string.format("new_game player: [%s] health %d ammo %d kills %d", player.get_name(),
                            player.health(), player.ammo(1), player.kills()))
end
LUA
printf 'tics 60\nplayer health 37\nconsole map MAP02\ntics 30\nquit\n' > "$work/again.txt"
run_plan "$iwad" "$work/again.txt" -warp 1 -file "$work/new_player.wad"
expect_status 0 "new game after a game"
seen=$(grep -F "new_game player: " "$game/debug.txt" | sort | uniq -c | sed -e 's/^ *//')
case $seen in
    "2 new_game player: ["?*"] health 0 ammo 0 kills 0") ;;
    *)
        echo "FAIL (new game after a game): the two new_game hooks saw: $seen"
        failures=$((failures + 1))
        ;;
esac

# ---- SIGTERM and SIGINT end the program in every state ---------------------------------
# At play the program quits as for a closed window; stuck where no script budget reaches (a
# pattern match inside Lua's string library), the signal itself ends it after a grace time.
hud_wad stuck << 'LUA'
function begin_level()
    sys.print("stuck: matching")
    string.find(string.rep("a", 60), string.rep("a*", 60) .. "b")
end
LUA
hud_wad playing << 'LUA'
local shipped_draw_all = draw_all
local frames = 0
function draw_all()
    shipped_draw_all()
    frames = frames + 1
    if frames == 5 then sys.print("playing: frames") end
end
LUA
printf 'tics 100000\nquit\n' > "$work/endless.txt"
# signal_case SIGNAL WAD MARK EXPECTED_STATUS CASE: starts the program, waits for MARK in the
# debug file, sends the signal and waits at most 60 s for the program to end (the program's
# own grace time is 10 s; the rest is room for a busy machine).
signal_case() {
    rm -f "$game/debug.txt"
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed \
        -testplan "$work/endless.txt" -warp 1 -file "$2" > /dev/null 2> "$work/stderr.txt") &
    local pid=$! waited=0
    while ! grep -qF "$3" "$game/debug.txt" 2> /dev/null && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.5
    kill "-$1" "$pid"
    waited=0
    while kill -0 "$pid" 2> /dev/null && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2> /dev/null; then
        echo "FAIL ($5): still running 60 s after $1"
        failures=$((failures + 1))
        kill -KILL "$pid"
    fi
    wait "$pid"
    status=$?
    expect_status "$4" "$5"
}
signal_case TERM "$work/playing.wad" "playing: frames" 0 "SIGTERM at play"
signal_case INT "$work/playing.wad" "playing: frames" 0 "SIGINT at play"
signal_case TERM "$work/stuck.wad" "stuck: matching" 143 "SIGTERM in a script"
signal_case INT "$work/stuck.wad" "stuck: matching" 130 "SIGINT in a script"

finish "Lua HUD program"
