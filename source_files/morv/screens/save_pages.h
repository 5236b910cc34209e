// The save and load pages: eight savegame slots a page on up to 100 pages, each row with its
// slot's description, and for the current row a panel with the time and date of the save,
// the game, the level, the skill and a thumbnail of the moment of saving. On the save page
// the player types a description and the game is saved into the slot; on the load page the
// slot is loaded. Quick save and quick load repeat the last slot chosen.
//
// Saving and loading themselves are deferred game actions; the pages only read each slot's
// header file, and only its globals chunk, after the whole file has verified, so a damaged
// slot shows as unreadable and never stops the program. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <memory>
#include <string>
#include <vector>

#include "morv/core/screen_seams.h"
#include "morv/images/image_buffer.h"
#include "morv/screens/menus.h"

class ConsoleVariable;
class HudStyle;

constexpr int kTotalSavePages = 100;          // pages 0..99 of kTotalSaveSlots rows
constexpr int kSaveSlotDescriptionSize = 24;  // at most 23 characters used
constexpr int kSaveSlotDateSize = 32;
constexpr int kSaveSlotMapNameSize = 10;
constexpr int kSaveSlotGameNameSize = 32;
constexpr int kQuickSaveSlotNone = -1;
constexpr int kQuickSaveSlotChoosing = -2;  // being chosen on the save page

// One row of the pages, as read from its slot's header file.
struct SaveSlotInfo
{
    bool empty_ = false;   // the slot has no header file
    bool corrupt_ = true;  // the header file is there but unreadable or incomplete
    char description_[kSaveSlotDescriptionSize] = {};  // also the entry buffer
    char date_text_[kSaveSlotDateSize] = {};
    char map_name_[kSaveSlotMapNameSize] = {};
    char game_name_[kSaveSlotGameNameSize] = {};
    int skill_ = -1;         // -1 until a readable header supplies it
    int network_game_ = -1;  // likewise
    std::unique_ptr<ImageBuffer> thumbnail_;
    GLuint thumbnail_texture_ = 0;
    int thumbnail_page_ = -1;  // the save page the thumbnail was loaded for
};

extern SaveSlotInfo save_slots[kTotalSaveSlots];  // the rows of the page last read

// The row and page of the quick-save slot, or kQuickSaveSlotNone / kQuickSaveSlotChoosing.
// A new game forgets it.
extern int quick_save_slot;
extern int quick_save_page;

// The description being typed on the save page.
extern bool description_entry_active;
extern int description_entry_slot;  // the row
extern int description_cursor;      // characters typed
extern char previous_description[kSaveSlotDescriptionSize];

extern ConsoleVariable confirm_quicksave;
extern ConsoleVariable confirm_quickload;

// The folder of a slot number (page x 8 + row) and its header file's path.
std::string SaveSlotHeaderPath(int slot);

// Reads the rows of save_page; unreadable and empty rows show the language texts
// "Corrupt_Slot" and "EmptySlot".
void RefreshSaveSlots();

// The actions of the main page's save and load rows and of the save and load shortcuts.
void OpenSavePage(int row);
void OpenLoadPage(int row);
// The row actions: a row 0..7, or kMenuTurnBack / kMenuTurnForward.
void PickSaveSlot(int choice);
void PickLoadSlot(int choice);

// A key-down while description_entry_active is set; every key is used.
bool HandleSaveDescriptionKey(int key, int modifiers);

// The quick save and quick load shortcuts and the answers of their questions.
void QuickSave();
void QuickLoad();
void AnswerQuickSavePrompt(int key);
void AnswerQuickLoadPrompt(int key);
// Once a tic: a quick save that waits for its thumbnail is handed to the game once the
// frame has captured it.
void TickSavePages();

// The page drawers (their style's background, title, rows with the current one marked, and
// the panel) and the panel of the current row.
void DrawSavePage();
void DrawLoadPage();
void DrawSlotInfoPanel(HudStyle *style);  // of the row item_on
// The panel's lines for a row, as written: the time and the date on two lines (one line for
// a date text without the two-blank split), the game with blanks for its underscores, the
// level and the skill's text, each of the last three cut with "..." to 90 units.
std::vector<std::string> SlotPanelLines(const HudStyle *style, const SaveSlotInfo &info);

// Binds FreeSaveSlotTextures (screen_seams.h): deletes the thumbnails' GL textures (every
// texture is being dropped); the pictures stay; and ForgetQuickSaveSlot (a new game).
void BindSavePageSeams();
