// The screen seams: their routine slots and the calls through them.

#include "morv/core/screen_seams.h"

// Lets code below the screens call them through one record of function pointers, and can report
// which pointers are still null. Each forwarder tests its slot on every call, so binding and
// unbinding take effect at once. A table pairs each public name with a test of its slot; a new
// seam therefore needs a slot, a table row and a forwarder.
ScreenSeams screen_seams = {};

namespace
{
struct SeamName
{
    const char *name;
    // A function rather than a stored pointer value, so that it reads the slot when asked and sees
    // later bindings.
    bool (*is_bound)();
};

// The lambda captures nothing, which lets it convert to the plain function pointer in SeamName.
// The member has to be a macro argument because its name is pasted into the lambda's body.
#define SEAM_ROW(name, member)                              \
    {                                                       \
        name, [] { return screen_seams.member != nullptr; } \
    }
// Rows follow the order of the slots in ScreenSeams, because ListUnboundScreenSeams reports them
// in table order.
const SeamName kSeamNames[] = {
    SEAM_ROW("AddHudMessage", add_hud_message),
    SEAM_ROW("SetImportantMessage", set_important_message),
    SEAM_ROW("BeginLevelHud", begin_level_hud),
    SEAM_ROW("TickHudMessages", tick_hud_messages),
    SEAM_ROW("DeleteFontAtlasTextures", delete_font_atlas_textures),
    SEAM_ROW("FreeOverlayImages", free_overlay_images),
    SEAM_ROW("FreeSaveSlotTextures", free_save_slot_textures),
    SEAM_ROW("ForgetQuickSaveSlot", forget_quick_save_slot),
    SEAM_ROW("PrepareAutomapForLevel", prepare_automap_for_level),
    SEAM_ROW("ResetAutomap", reset_automap),
    SEAM_ROW("TickAutomap", tick_automap),
    SEAM_ROW("HandleAutomapInput", handle_automap_input),
    SEAM_ROW("CheckCheatKeys", check_cheat_keys),
    SEAM_ROW("ShowMenuMessage", show_menu_message),
    SEAM_ROW("OpenMainMenu", open_main_menu),
    SEAM_ROW("IntermissionBegin", intermission_begin),
    SEAM_ROW("IntermissionTick", intermission_tick),
    SEAM_ROW("FinaleBegin", finale_begin),
    SEAM_ROW("FinaleTicker", finale_ticker),
    SEAM_ROW("FinaleInput", finale_input),
};
#undef SEAM_ROW
// The record holds nothing but function pointers, so its size divided by one pointer's size is the
// number of slots: with 8-byte pointers, 160 / 8 = 20, matching the 20 rows. A slot added without
// a row stops the build, but a row naming the wrong member does not.
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) ==
                  sizeof(ScreenSeams) / sizeof(void (*)()),
              "every seam has its name");
}  // namespace

void UnbindAllScreenSeams()
{
    // Assigning a value-initialised record nulls the slots together, so a newly added seam needs
    // no change here.
    screen_seams = ScreenSeams{};
}

std::vector<std::string> ListUnboundScreenSeams()
{
    std::vector<std::string> names;
    for (const SeamName &seam : kSeamNames)
    {
        // An empty result therefore means that the whole record is bound.
        if (!seam.is_bound())
            names.push_back(seam.name);
    }
    return names;
}

void AddHudMessage(const std::string &text)
{
    if (screen_seams.add_hud_message != nullptr)
        screen_seams.add_hud_message(text);
}

void SetImportantMessage(const std::string &text)
{
    if (screen_seams.set_important_message != nullptr)
        screen_seams.set_important_message(text);
}

void BeginLevelHud()
{
    if (screen_seams.begin_level_hud != nullptr)
        screen_seams.begin_level_hud();
}

void TickHudMessages()
{
    if (screen_seams.tick_hud_messages != nullptr)
        screen_seams.tick_hud_messages();
}

void DeleteFontAtlasTextures()
{
    if (screen_seams.delete_font_atlas_textures != nullptr)
        screen_seams.delete_font_atlas_textures();
}

void FreeOverlayImages()
{
    if (screen_seams.free_overlay_images != nullptr)
        screen_seams.free_overlay_images();
}

void FreeSaveSlotTextures()
{
    if (screen_seams.free_save_slot_textures != nullptr)
        screen_seams.free_save_slot_textures();
}

void ForgetQuickSaveSlot()
{
    if (screen_seams.forget_quick_save_slot != nullptr)
        screen_seams.forget_quick_save_slot();
}

void PrepareAutomapForLevel()
{
    if (screen_seams.prepare_automap_for_level != nullptr)
        screen_seams.prepare_automap_for_level();
}

void ResetAutomap()
{
    if (screen_seams.reset_automap != nullptr)
        screen_seams.reset_automap();
}

void TickAutomap()
{
    if (screen_seams.tick_automap != nullptr)
        screen_seams.tick_automap();
}

bool HandleAutomapInput(const InputEvent &event)
{
    // A result is owed even without a routine, so the null case returns early; true would make the
    // caller take the event as used.
    if (screen_seams.handle_automap_input == nullptr)
        return false;
    return screen_seams.handle_automap_input(event);
}

bool CheckCheatKeys(const InputEvent &event)
{
    if (screen_seams.check_cheat_keys == nullptr)
        return false;
    return screen_seams.check_cheat_keys(event);
}

void ShowMenuMessage(const char *text, void (*routine)(int key), bool needs_input)
{
    // While unbound, the routine is never called, so a caller must not count on receiving a key.
    if (screen_seams.show_menu_message != nullptr)
        screen_seams.show_menu_message(text, routine, needs_input);
}

void OpenMainMenu()
{
    if (screen_seams.open_main_menu != nullptr)
        screen_seams.open_main_menu();
}

void IntermissionBegin()
{
    if (screen_seams.intermission_begin != nullptr)
        screen_seams.intermission_begin();
}

void IntermissionTick()
{
    if (screen_seams.intermission_tick != nullptr)
        screen_seams.intermission_tick();
}

void FinaleBegin(const FinaleDefinition *finale, int next_action)
{
    // Nothing here keeps next_action: if the slot is null, it is dropped together with the call.
    if (screen_seams.finale_begin != nullptr)
        screen_seams.finale_begin(finale, next_action);
}

void FinaleTicker()
{
    if (screen_seams.finale_ticker != nullptr)
        screen_seams.finale_ticker();
}

bool FinaleInput(const InputEvent &event)
{
    // Same early return as for the automap keys: with no finale bound, the event stays unused.
    if (screen_seams.finale_input == nullptr)
        return false;
    return screen_seams.finale_input(event);
}
