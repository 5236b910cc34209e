// The HUD scripts' side of the HUD script seams (rules/hud_script_seams.h).

#pragma once

// Puts the Lua and COAL routines behind the HUD script seams; each bound routine asks
// ShouldUseLuaHud at its call which language's routine runs. The start of the HUD script
// machine runs it; tests that drive the game with a HUD script present run it too.
void BindHudScriptSeams();
