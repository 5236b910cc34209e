// Script sources found in data files: the two queues and the HUD language flags.

#include "morv/data/script_sources.h"

#include <utility>

// Collects script texts in two queues, and keeps two flags from which ShouldUseLuaHud picks the
// HUD language. The setters change one flag each, so a caller that wants the latest find to win
// must set one and clear the other.
std::vector<COALScriptSource> queued_coal_scripts;
std::vector<LuaScriptSource> queued_lua_scripts;

namespace
{
bool coal_hud_detected = false;
bool lua_hud_detected = false;
}  // namespace

void QueueCOALScript(int kind, std::string &text, const std::string &name)
{
    COALScriptSource source;
    source.kind = kind;
    source.text = std::move(text);
    source.name = name;
    // A moved-from string has an unspecified value, so the clear is what guarantees the caller an
    // empty one.
    text.clear();
    queued_coal_scripts.push_back(std::move(source));
}

void QueueLuaScript(const std::string &text, const std::string &name)
{
    queued_lua_scripts.push_back(LuaScriptSource{text, name});
}

void SetCOALHudDetected(bool detected)
{
    coal_hud_detected = detected;
}
void SetLuaHudDetected(bool detected)
{
    lua_hud_detected = detected;
}
bool IsCOALHudDetected()
{
    return coal_hud_detected;
}
bool IsLuaHudDetected()
{
    return lua_hud_detected;
}
bool ShouldUseLuaHud()
{
    // With neither flag set, or with both, the answer is Lua.
    return lua_hud_detected || !coal_hud_detected;
}
