// The Lua and COAL routines behind the HUD script seams.

#include "morv/script/hud_script_bindings.h"

#include "morv/data/script_sources.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/script/coal_vm.h"
#include "morv/script/compat/lua_compat.h"

namespace
{
// Fills the seam table hud_script_seams with routines that pick between the Lua and the COAL side.
// A hook takes its two language routines as template arguments, so each instantiation is a plain
// function without parameters. ShouldUseLuaHud is asked at the call and not at the binding, so the
// bindings still hold if its answer changes later.
template <void (*kLuaHook)(), void (*kCOALHook)()>
void RunHudLanguageHook()
{
    if (ShouldUseLuaHud())
        kLuaHook();
    else
        kCOALHook();
}

double ReadHudLanguageNumber(const char *table, const char *field)
{
    if (ShouldUseLuaHud())
        return ReadLuaScriptNumber(table, field);
    return GetCOALFloat(table, field);
}

void WriteHudLanguageVector(const char *table, const char *field, double x, double y, double z)
{
    // Lua takes the vector as one tagged value, so the kind is set along with the three numbers;
    // COAL takes the components directly.
    if (ShouldUseLuaHud())
    {
        LuaScriptValue vector;
        vector.kind = LuaScriptValue::kVector;
        vector.numbers[0] = x;
        vector.numbers[1] = y;
        vector.numbers[2] = z;
        WriteLuaScriptVariable(table, field, vector);
        return;
    }
    SetCOALVector(table, field, x, y, z);
}
}  // namespace

void BindHudScriptSeams()
{
    hud_script_seams.run_new_game_hook = RunHudLanguageHook<RunLuaNewGameHook, RunCOALNewGameHook>;
    hud_script_seams.run_load_game_hook =
        RunHudLanguageHook<RunLuaLoadGameHook, RunCOALLoadGameHook>;
    hud_script_seams.run_save_game_hook =
        RunHudLanguageHook<RunLuaSaveGameHook, RunCOALSaveGameHook>;
    hud_script_seams.run_begin_level_hook =
        RunHudLanguageHook<RunLuaBeginLevelHook, RunCOALBeginLevelHook>;
    hud_script_seams.run_end_level_hook =
        RunHudLanguageHook<RunLuaEndLevelHook, RunCOALEndLevelHook>;
    hud_script_seams.read_number = ReadHudLanguageNumber;
    hud_script_seams.write_vector = WriteHudLanguageVector;
    // Bound straight to the Lua routine, with no language choice in between here.
    hud_script_seams.call_lua_function = CallLuaGlobalHook;
}
