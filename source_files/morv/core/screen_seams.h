// The services of the screens drawn over the world that the code below them calls: the
// console's HUD messages, the release of the screens' textures by the texture cache, the
// automap's level start and reset, and the menus' message box.
//
// Those callers sit below the screens, so they reach them only through these seams: each is a
// routine slot in screen_seams, bound once at start-up by BindScreens (screens/
// screen_bindings.h; tests that drive a caller with the screens present bind them too), and a
// call function of the same name that the callers use. A call through an unbound seam does
// nothing. ListUnboundScreenSeams names the seams no code has bound yet. Main thread only.

#pragma once

#include <string>
#include <vector>

// A routine slot for each seam; null while unbound.
struct ScreenSeams
{
    void (*add_hud_message)(const std::string &text);
    void (*set_important_message)(const std::string &text);
    void (*delete_font_atlas_textures)();
    void (*free_overlay_images)();
    void (*free_save_slot_textures)();
    void (*prepare_automap_for_level)();
    void (*reset_automap)();
    void (*show_menu_message)(const char *text, void (*routine)(int key), bool needs_input);
};

extern ScreenSeams screen_seams;

// Every seam back to unbound.
void UnbindAllScreenSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundScreenSeams();

// The HUD messages (hud_messages.h): a short message at the front of the queue, and the one
// important message shown large.
void AddHudMessage(const std::string &text);
void SetImportantMessage(const std::string &text);

// The screens' textures, released by a full flush of the texture cache: every font's atlas
// textures (the fonts stay), the overlay textures (only "None" stays) and the save slots'
// thumbnails.
void DeleteFontAtlasTextures();
void FreeOverlayImages();
void FreeSaveSlotTextures();

// The automap (automap.h): its set-up for a new level (a current level is required), and its
// closing with the set-up pending for the next opening.
void PrepareAutomapForLevel();
void ResetAutomap();

// A message box over the menus (menu_messages.h); routine gets the key that closed a key
// question, needs_input makes only the answer keys close it.
void ShowMenuMessage(const char *text, void (*routine)(int key), bool needs_input);
