// The services of the screens drawn over the world that the code below them calls: the HUD
// messages of the console and the game flow, the screens' textures released by the texture
// cache, the automap of the level set-up, the damage code and the game flow, the menus' message
// box and main page, and the intermission and the finale that the game flow starts and ticks.
//
// Those callers sit below the screens, so they reach them only through these seams: each is a
// routine slot in screen_seams, bound once at start-up by BindScreens (screens/
// screen_bindings.h; tests that drive a caller with the screens present bind them too), and a
// call function of the same name that the callers use. A call through an unbound seam does
// nothing and gives the result named at each seam. ListUnboundScreenSeams names the seams no
// code has bound yet. Main thread only.

#pragma once

#include <string>
#include <vector>

class FinaleDefinition;
struct InputEvent;

// A routine slot for each seam; null while unbound.
struct ScreenSeams
{
    void (*add_hud_message)(const std::string &text);
    void (*set_important_message)(const std::string &text);
    void (*begin_level_hud)();
    void (*tick_hud_messages)();
    void (*delete_font_atlas_textures)();
    void (*free_overlay_images)();
    void (*free_save_slot_textures)();
    void (*forget_quick_save_slot)();
    void (*prepare_automap_for_level)();
    void (*reset_automap)();
    void (*tick_automap)();
    bool (*handle_automap_input)(const InputEvent &event);
    bool (*check_cheat_keys)(const InputEvent &event);
    void (*show_menu_message)(const char *text, void (*routine)(int key), bool needs_input);
    void (*open_main_menu)();
    void (*intermission_begin)();
    void (*intermission_tick)();
    void (*finale_begin)(const FinaleDefinition *finale, int next_action);
    void (*finale_ticker)();
    bool (*finale_input)(const InputEvent &event);
};

extern ScreenSeams screen_seams;

// Every seam back to unbound.
void UnbindAllScreenSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundScreenSeams();

// The HUD messages (hud_messages.h): a short message at the front of the queue, the one
// important message shown large, the HUD's level start (a current level is required) and
// the messages' count-down once per game tic in a level. Unbound: nothing.
void AddHudMessage(const std::string &text);
void SetImportantMessage(const std::string &text);
void BeginLevelHud();
void TickHudMessages();

// The screens' textures, released by a full flush of the texture cache: every font's atlas
// textures (the fonts stay), the overlay textures (only "None" stays) and the save slots'
// thumbnails; and the quick-save slot, forgotten by a new game. Unbound: nothing.
void DeleteFontAtlasTextures();
void FreeOverlayImages();
void FreeSaveSlotTextures();
void ForgetQuickSaveSlot();

// The automap (automap.h): its set-up for a new level, its closing with the set-up pending
// for the next opening, its tic while open and its keys. The cheats (cheats.h) watch the
// keys of a level and never consume one. Unbound: nothing, and false (the event unused).
void PrepareAutomapForLevel();
void ResetAutomap();
void TickAutomap();
bool HandleAutomapInput(const InputEvent &event);
bool CheckCheatKeys(const InputEvent &event);

// The menus: a message box (menu_messages.h), whose routine gets the key that closed a key
// question (needs_input: only the answer keys close it), and the main page opened by a key
// on the title screen (menus.h). Unbound: nothing.
void ShowMenuMessage(const char *text, void (*routine)(int key), bool needs_input);
void OpenMainMenu();

// The intermission (intermission.h) of intermission_stats' levels, begun once the game
// state is the intermission, and its tic. The finale (finale.h), begun with the action
// after it, its tic and its keys. Unbound: nothing, and false (the event unused).
void IntermissionBegin();
void IntermissionTick();
void FinaleBegin(const FinaleDefinition *finale, int next_action);
void FinaleTicker();
bool FinaleInput(const InputEvent &event);
