// Script sources found in data files, and which HUD script language they ask for.
//
// While data files are processed, the WAD reader and the package processing queue the COAL
// and Lua texts they find (interface scripts of the definitions package, HUD scripts of any
// data file) and mark which HUD language was met last. The scripting system compiles the
// queues at start-up and starts the one machine ShouldUseLuaHud chooses. Main thread only.

#pragma once

#include <string>
#include <vector>

struct COALScriptSource
{
    int kind = 0;  // the WAD and package loaders pass 0
    std::string text;
    std::string name;  // where it came from, for messages
};

struct LuaScriptSource
{
    std::string text;
    std::string name;
};

extern std::vector<COALScriptSource> queued_coal_scripts;  // in queuing order
extern std::vector<LuaScriptSource> queued_lua_scripts;    // in queuing order

// Takes the text over (the caller's string is left empty) and copies the name.
void QueueCOALScript(int kind, std::string &text, const std::string &name);
void QueueLuaScript(const std::string &text, const std::string &name);

void SetCOALHudDetected(bool detected);
void SetLuaHudDetected(bool detected);
bool IsCOALHudDetected();
bool IsLuaHudDetected();
// Lua unless only COAL HUD scripts were found.
bool ShouldUseLuaHud();
