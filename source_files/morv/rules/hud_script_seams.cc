// The HUD script seams: their routine slots and the calls through them.

#include "morv/rules/hud_script_seams.h"

#include "morv/core/seam_names.h"

HudScriptSeams hud_script_seams = {};

namespace
{
#define SEAM_ROW(name, member) MORV_SEAM_ROW(hud_script_seams, name, member)
// Rows stand in the order of the record's members, because ListUnboundHudScriptSeams promises its
// names in that order. A new slot needs its row at the matching place.
const SeamName kSeamNames[] = {
    SEAM_ROW("RunHudNewGameHook", run_new_game_hook),
    SEAM_ROW("RunHudLoadGameHook", run_load_game_hook),
    SEAM_ROW("RunHudSaveGameHook", run_save_game_hook),
    SEAM_ROW("RunHudBeginLevelHook", run_begin_level_hook),
    SEAM_ROW("RunHudEndLevelHook", run_end_level_hook),
    SEAM_ROW("ReadHudScriptNumber", read_number),
    SEAM_ROW("WriteHudScriptVector", write_vector),
    SEAM_ROW("CallLuaGlobalFunction", call_lua_function),
};
#undef SEAM_ROW
// The record holds nothing but function pointers, so its size divided by that of one pointer is
// its number of slots: eight slots against eight rows. A slot without a row stops the build, but
// only the counts are compared, so a wrong order would still compile.
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) ==
                  sizeof(HudScriptSeams) / sizeof(void (*)()),
              "every seam has its name");

void RunHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
}  // namespace

void UnbindAllHudScriptSeams()
{
    // A fresh value-initialised record has null in every slot, which the call functions below take
    // as unbound.
    hud_script_seams = HudScriptSeams{};
}

std::vector<std::string> ListUnboundHudScriptSeams()
{
    return ListUnboundSeamNames(kSeamNames);
}

void RunHudNewGameHook()
{
    RunHook(hud_script_seams.run_new_game_hook);
}

void RunHudLoadGameHook()
{
    RunHook(hud_script_seams.run_load_game_hook);
}

void RunHudSaveGameHook()
{
    RunHook(hud_script_seams.run_save_game_hook);
}

void RunHudBeginLevelHook()
{
    RunHook(hud_script_seams.run_begin_level_hook);
}

void RunHudEndLevelHook()
{
    RunHook(hud_script_seams.run_end_level_hook);
}

double ReadHudScriptNumber(const char *table, const char *field)
{
    // A caller cannot tell this 0 from a script variable that really holds 0.
    if (hud_script_seams.read_number == nullptr)
        return 0;
    return hud_script_seams.read_number(table, field);
}

void WriteHudScriptVector(const char *table, const char *field, double x, double y, double z)
{
    if (hud_script_seams.write_vector != nullptr)
        hud_script_seams.write_vector(table, field, x, y, z);
}

void CallLuaGlobalFunction(const char *name, MapObject *object)
{
    if (hud_script_seams.call_lua_function != nullptr)
        hud_script_seams.call_lua_function(name, object);
}
