-- A small debugger for HUD script developers, loaded only with -lua_debug 1. The program
-- routes its protected calls through msgh; a script calls dbg() to print where it is and
-- the local variables of the calling function.

local debugger = {}

-- The message handler: the error text followed by a traceback.
function debugger.msgh(message)
    local text
    if type(message) == "string" or type(message) == "number" then
        text = tostring(message)
    else
        local meta = getmetatable(message)
        if meta and meta.__tostring then
            return tostring(message)
        end
        text = "(error object is a " .. type(message) .. " value)"
    end
    return debug.traceback(text, 2)
end

local function describe(value)
    if type(value) == "string" then
        return string.format("%q", value)
    end
    return tostring(value)
end

-- dbg(): the caller's place and its local variables, through io.write.
setmetatable(debugger, {
    __call = function(_)
        local info = debug.getinfo(2, "Sl")
        if info then
            io.write(string.format("dbg: %s:%d\n", info.short_src, info.currentline or 0))
        end
        local index = 1
        while true do
            local name, value = debug.getlocal(2, index)
            if not name then
                break
            end
            if string.sub(name, 1, 1) ~= "(" then
                io.write(string.format("  %s = %s\n", name, describe(value)))
            end
            index = index + 1
        end
    end,
})

return debugger
