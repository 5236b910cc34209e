// The menus: paged menus shown over the game or the title screen.
//
// A page is a list of rows, each with a graphic, a text, a shortcut letter and an action; the
// cursor sits on one row (item_on) of the page shown (current_menu_page). HandleMenuInput gets
// every input event after the console and before the game's handler: while a page is up it
// moves the cursor and runs the rows' actions; while none is up it offers the shortcut keys
// (save, load, volume, options, quick save and load, end game, quit, brightness, HUD choice).
// TickMenus runs once per tic, SetupMenus once at start-up after the HUD, fonts, styles and
// sounds exist, and DrawMenus (menu_drawing.h) once per frame.
//
// Each page keeps the row it was left on (last_item_) for the whole run. Leaving the menus
// through CloseAllMenus, or through Escape, writes the configuration file, so settings
// changed in the menus reach it. Main thread only.

#pragma once

#include <string>

#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/world/menu_sounds.h"

class HudStyle;
class Image;
struct SoundEffect;

// Row kinds of MenuPageItem::status_.
constexpr int kMenuRowSkipped = -1;    // the cursor never stops on the row
constexpr int kMenuRowInert = 0;       // activation does nothing
constexpr int kMenuRowSelectable = 1;  // activation calls the action with the row index
constexpr int kMenuRowTurnsPages = 2;  // also answers left/right and the page keys
// The choices a page-turning row's action receives besides the row index.
constexpr int kMenuTurnBack = -1;
constexpr int kMenuTurnForward = -2;

constexpr int kTotalSaveSlots = 8;  // rows of the save and load pages

using MenuRowRoutine = void (*)(int choice);
using MenuPageDrawer = void (*)();

// One row of a page.
struct MenuPageItem
{
    int status_ = kMenuRowInert;
    std::string image_name_;  // the row's graphic lump (8 characters at most); empty: none
    Image *image_ = nullptr;  // looked up the first time the page is drawn with graphics
    MenuRowRoutine routine_ = nullptr;  // null makes the row inert
    int alpha_key_ = 0;                 // the key code that moves the cursor here
    std::string text_;                  // the row text from the language table
    int x_ = 0;                         // laid out every frame by DrawMenuItems
    int y_ = 0;
    float height_ = -1;  // drawn size; in text mode the width is measured once
    float width_ = -1;
};

// One page: its rows, the page the back keys return to, its style and drawer, where its rows
// start and the row the cursor returns to.
struct MenuPage
{
    int item_count_ = 0;
    MenuPage *previous_page_ = nullptr;  // null on the main page
    MenuPageItem *items_ = nullptr;
    HudStyle **style_ = nullptr;  // the global holding the page's style (set by SetupMenus)
    MenuPageDrawer draw_routine_ = nullptr;  // after the style background, before the rows
    int x_ = 0;
    int y_ = 0;
    int last_item_ = 0;
};

extern MenuPage *current_menu_page;
extern int item_on;  // the row of current_menu_page under the cursor

// The pages. The save and load pages' rows (status 2, keys "1" to "8") are laid out here;
// their actions and drawers belong to the save pages.
extern MenuPage main_menu_page;
extern MenuPage episode_menu_page;
extern MenuPage skill_menu_page;
extern MenuPage first_help_page;
extern MenuPage second_help_page;
extern MenuPage save_menu_page;
extern MenuPage load_menu_page;

extern HudStyle *menu_style;  // "MENU", else the default style
extern HudStyle *main_menu_style;
extern HudStyle *episode_style;
extern HudStyle *skill_style;
extern HudStyle *load_style;
extern HudStyle *save_style;
extern HudStyle *exit_style;

// The pages whose rows and titles are drawn as an add-on's graphics.
extern bool custom_menu_main;
extern bool custom_menu_episode;
extern bool custom_menu_difficulty;

// The menus' pictures, looked up by SetupMenus.
extern Image *menu_image_title;  // "M_DOOM"
extern Image *menu_image_new_game;
extern Image *menu_image_skill;
extern Image *menu_image_episode;
extern Image *menu_image_cursor;  // "M_SKULL1"
extern Image *menu_image_slider_left;
extern Image *menu_image_slider_middle;
extern Image *menu_image_slider_right;
extern Image *menu_image_slider_knob;
extern std::string help_picture_names[2];  // empty: no picture

// The menu's input handler is the input queue's HandleMenuInput (input_responders.h), which
// SetupMenus binds: true when the menus used the event.
// Binds OpenMainMenu (screen_seams.h), for any key on the title screen: the main page unless
// the menus are already up.
void BindMenuSeams();
// The menus become active on the main page at its remembered row, the console closes.
void ActivateMainPage();
// The page becomes current with the cursor on its remembered row.
void ShowMenuPage(MenuPage *page);
// Writes the configuration file when the menus were active, then closes every menu.
void CloseAllMenus();
void TickMenus();
void SetupMenus();

// "Saving system defaults...", the configuration file written, "Exiting...", and the
// application state becomes the quit request alone (the main loop ends).
void QuitImmediately();
