// The option menus: the pages of settings that the player edits in place, beside the paged
// menus of menus.h.
//
// An OptionMenu is a list of OptionMenuItem rows; each row shows a label and edits one value:
// a choice from a list, an on/off flag, a float slider, a two-key binding, or an action that
// opens another page or does something. There is no page stack: one page is current, every
// page but the main page returns to the main page on the back keys, and the nine key-binding
// pages form a chain that Left and Right walk. The page tables are in option_pages.h, the row
// actions in option_actions.h.
//
// The menus hand over while option_menu_on is set: their drawer calls DrawOptionMenu, their
// tic TickOptionMenu, their key handler HandleOptionMenuInput. Values change in place; they
// reach the configuration file when CloseAllMenus writes it. Each page keeps its own cursor,
// key_page_index and the pending screen mode survive closing. Main thread only.

#pragma once

#include <string>

#include "morv/render/screen_modes.h"

class ConsoleVariable;
class HudStyle;
struct InputEvent;

enum OptionMenuItemType
{
    kOptionPlain = 0,       // a blank spacer row, never selected
    kOptionSwitch = 1,      // an integer that indexes its choice list
    kOptionFunction = 2,    // activating it runs its action
    kOptionSlider = 3,      // a float between a minimum and a maximum
    kOptionKeyBinding = 4,  // a two-key binding: first key bits 0-15, second bits 16-31
    kOptionBoolean = 5,     // an on/off value shown with a two-entry choice list
};

// What a row edits. A switch or a key binding edits number; a slider real; a boolean either
// flag (a bool setting) or the lowest bit of number (an integer console variable).
struct OptionValue
{
    int *number = nullptr;
    bool *flag = nullptr;
    float *real = nullptr;
};

// A row action: the key that caused the call and the row's console variable (may be null).
using OptionMenuAction = void (*)(int key, ConsoleVariable *console_variable);

struct OptionMenuItem
{
    OptionMenuItemType kind_ = kOptionPlain;
    const char *label_ = "";        // a language key, or a literal the table lacks
    const char *choice_list_ = "";  // names joined by '/', drawn untranslated
    int choice_count_ = 0;
    OptionValue value_;  // nothing set: the row edits nothing itself
    OptionMenuAction action_ = nullptr;
    const char *help_key_ = nullptr;  // the help line while the row is selected
    ConsoleVariable *variable_ = nullptr;
    float step_ = 0;
    float minimum_ = 0;
    float maximum_ = 0;
    std::string value_format_;  // printf form of a slider's value
};

constexpr int kKeyPageTitleSize = 20;

struct OptionMenu
{
    OptionMenuItem *rows_ = nullptr;
    int row_count_ = 0;
    HudStyle **style_slot_ = nullptr;
    int label_x_ = 0;  // labels end here; values from label_x_ + 15, the cursor at + 4
    int cursor_ = 0;   // kept for the whole run
    char key_page_title_[kKeyPageTitleSize + 1] = {};  // non-empty only on the key pages
    std::string title_;                                // from the language table, once at set-up
};

constexpr int kTotalKeyBindingPages = 9;

extern bool option_menu_on;
extern bool option_menu_opened_directly;  // the back keys of the main page close all menus
extern OptionMenu *current_option_page;
extern int key_page_index;  // 0..8 in key_binding_pages
extern bool awaiting_key;   // a key row waits for the key to bind
extern HudStyle *option_menu_style;
extern ScreenMode pending_screen_mode;
extern int aspect_ratio_choice;  // 0..5 in the aspect-ratio list

// Once at start-up, after the language table and the styles exist.
void SetupOptionMenus();
// Opens the option menu on the page it was left on; choice 1 means opened directly (the
// options key), so that the back keys then close all menus.
void EnterOptionMenu(int choice);
// Opens the two-row volume page (the sound-controls key).
void ShowVolumePage();
void TickOptionMenu();
void DrawOptionMenu();
// True when the option menu used the event.
bool HandleOptionMenuInput(const InputEvent &event, int key);

// The text of a switch's or a boolean's current choice; "Invalid" past the list's end.
// Another row kind is fatal.
std::string OptionMenuGetCurrentSwitchValue(const OptionMenuItem &row);
// The value a switch or boolean row shows: the gamepad's name on the Gamepad row, the game
// table's title on the preferred-game row, else the current choice.
std::string OptionMenuRowValueText(const OptionMenuItem &row);
// The cursor glyph for a font kind of a style: code 16 of an image font, "+" of a TrueType
// font, "*" of a patch font.
const char *CursorGlyph(HudStyle *style, int kind);
// "---" for no key, else the key names joined by " or ".
std::string KeyBindingText(int binding);
// The binding after the key pressed during capture.
int BindKeyToBinding(int binding, int key);
