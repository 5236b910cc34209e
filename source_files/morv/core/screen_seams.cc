// The screen seams: their routine slots and the calls through them.

#include "morv/core/screen_seams.h"

ScreenSeams screen_seams = {};

namespace
{
struct SeamName
{
    const char *name;
    bool (*is_bound)();
};

#define SEAM_ROW(name, member)                              \
    {                                                       \
        name, [] { return screen_seams.member != nullptr; } \
    }
const SeamName kSeamNames[] = {
    SEAM_ROW("AddHudMessage", add_hud_message),
    SEAM_ROW("SetImportantMessage", set_important_message),
    SEAM_ROW("DeleteFontAtlasTextures", delete_font_atlas_textures),
    SEAM_ROW("FreeOverlayImages", free_overlay_images),
    SEAM_ROW("FreeSaveSlotTextures", free_save_slot_textures),
    SEAM_ROW("PrepareAutomapForLevel", prepare_automap_for_level),
    SEAM_ROW("ResetAutomap", reset_automap),
    SEAM_ROW("ShowMenuMessage", show_menu_message),
};
#undef SEAM_ROW
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) ==
                  sizeof(ScreenSeams) / sizeof(void (*)()),
              "every seam has its name");
}  // namespace

void UnbindAllScreenSeams()
{
    screen_seams = ScreenSeams{};
}

std::vector<std::string> ListUnboundScreenSeams()
{
    std::vector<std::string> names;
    for (const SeamName &seam : kSeamNames)
    {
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

void ShowMenuMessage(const char *text, void (*routine)(int key), bool needs_input)
{
    if (screen_seams.show_menu_message != nullptr)
        screen_seams.show_menu_message(text, routine, needs_input);
}
