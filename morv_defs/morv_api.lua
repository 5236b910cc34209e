-- The Lua interface of the HUD scripts: the tables a HUD script draws and asks through, the
-- vector constructor and the game hooks. A HUD script (LUAHUDS, morv_hud.lua) is run after
-- this one and defines draw_all and any hook it needs.

-- A vector is a table whose elements 1, 2 and 3 are numbers.
function vec3(x, y, z)
    return { x, y, z }
end

local function copy_module(module)
    local result = {}
    for name, value in pairs(module) do
        result[name] = value
    end
    return result
end

-- The drawing and query functions, and the variables the engine reads and writes.
hud = copy_module(_hud)
hud.custom_stbar = false
hud.x_left = 0
hud.x_right = 320
hud.universal_y_adjust = 0

player = copy_module(_player)
player.inventory_event_handler = vec3(0, 0, 0)

-- The queries about the level's things.
mapobject = copy_module(_mapobject)

-- sys is the engine's own table; sys.gametic is written by the engine every tic.

-- The game hooks: HUD scripts replace the ones they need.
function new_game()
end

function load_game()
end

function save_game()
end

function begin_level()
end

function end_level()
end
