/*
 * Keeps the menu pages and leads key presses through them. SetupMenus runs a fixed list of steps
 * that build the page tables, find styles, texts, pictures and sounds, and last of all hook
 * HandleMenuInputRoutine into the input queue. That routine gives each key-down to the topmost
 * layer: message box, option menu, bot match menu, description entry, current page, or the
 * shortcut keys when no menu is open. Pages share one cursor, item_on, which ShowMenuPage loads
 * from the page's last_item_ and which code leaving a page stores back there. Changed settings are
 * written to the configuration when the menus close.
 */
#include "morv/movie/movie_state.h"
#include "morv/screens/menus.h"

#include <SDL2/SDL_keyboard.h>

#include <string>

#include "ddf/language.h"
#include "ddf/sound.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/configuration.h"
#include "morv/core/console.h"
#include "morv/core/controllers.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/input.h"
#include "morv/core/input_responders.h"
#include "morv/core/program_variables.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/startup_messages.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/replacement_queries.h"
#include "morv/render/colourmap_shader.h"
#include "morv/screens/automap.h"
#include "morv/screens/bot_match_menu.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/option_actions.h"
#include "morv/screens/option_menu.h"
#include "morv/screens/save_pages.h"

// Starts at the main page's address, so it is not null even before set-up, though that page has no
// rows until ResetMenuPages has filled it.
MenuPage *current_menu_page = &main_menu_page;
// Index of the cursor's row in current_menu_page. The two belong together: changing the page
// without also setting item_on could leave it past the end of the new page's rows.
int item_on = 0;

// Null until FindMenuStyles has run. The pages hold the addresses of these variables, not their
// values, which is why ResetMenuPages can lay out the pages before any style is known.
HudStyle *menu_style = nullptr;
HudStyle *main_menu_style = nullptr;
HudStyle *episode_style = nullptr;
HudStyle *skill_style = nullptr;
HudStyle *load_style = nullptr;
HudStyle *save_style = nullptr;
HudStyle *exit_style = nullptr;


// Whether the main, episode and skill pages are drawn with pictures instead of texts, as
// ChooseGraphicPages decides.
bool custom_menu_main = false;
bool custom_menu_episode = false;
bool custom_menu_difficulty = false;

Image *menu_image_title = nullptr;
Image *menu_image_new_game = nullptr;
Image *menu_image_skill = nullptr;
Image *menu_image_episode = nullptr;
Image *menu_image_cursor = nullptr;
Image *menu_image_slider_left = nullptr;
Image *menu_image_slider_middle = nullptr;
Image *menu_image_slider_right = nullptr;
Image *menu_image_slider_knob = nullptr;
// The pictures of the first and second help page. Both stay empty when the data has neither HELP1
// nor HELP.
std::string help_picture_names[2];

namespace
{
constexpr int kMainPageRows = 6;
constexpr int kSkillPageRows = 5;
// Index of Read This in kMainRows. ChooseHelpPictures overwrites this row with the one after it,
// so it must change along with the table.
constexpr int kReadThisRow = 4;
constexpr int kScreenHudVariants = 120;
constexpr int kBrightnessSteps = 11;  // sector_brightness_correction 0..10, 5 neutral
constexpr int kBrightnessNeutral = 5;
constexpr int kSingleHelpPageX = 330;
constexpr int kSingleHelpPageY = 165;
constexpr int kSingleHelpMainPageDrop = 8;


// A row as the pages' tables give it.
struct MenuRowTemplate
{
    // These are constant tables; the live rows are copies, which set-up may change without losing
    // the original.
    int status;
    const char *image_name;
    MenuRowRoutine routine;
    char alpha_key;
    const char *text_key;  // null: no text
};

// The quit question as a row action.
void AskQuitQuestion(int)
{
    ShowQuitPrompt();
}

// Options hands the option menus its row index, 1: the same choice as the options key, so the
// back keys of the option main page close all menus.
void OpenOptionMenu(int choice)
{
    EnterOptionMenu(choice);
}

// The order counts: a chosen row's index is passed to its routine, which is how Options comes to
// hand over 1, and Quit Game has to follow Read This directly.
const MenuRowTemplate kMainRows[kMainPageRows] = {
    {kMenuRowSelectable, "M_NGAME", OpenNewGamePages, 'n', "MainNewGame"},
    {kMenuRowSelectable, "M_OPTION", OpenOptionMenu, 'o', "MainOptions"},
    {kMenuRowSelectable, "M_LOADG", OpenLoadPage, 'l', "MainLoadGame"},
    {kMenuRowSelectable, "M_SAVEG", OpenSavePage, 's', "MainSaveGame"},
    {kMenuRowSelectable, "M_RDTHIS", ShowFirstHelpPage, 'r', "MainReadThis"},
    {kMenuRowSelectable, "M_QUITG", AskQuitQuestion, 'q', "MainQuitGame"},
};

// All five rows share one routine, which tells them apart by the row index it is given.
const MenuRowTemplate kSkillRows[kSkillPageRows] = {
    {kMenuRowSelectable, "M_JKILL", PickSkill, 'p', "MenuDifficulty1"},
    {kMenuRowSelectable, "M_ROUGH", PickSkill, 'r', "MenuDifficulty2"},
    {kMenuRowSelectable, "M_HURT", PickSkill, 'h', "MenuDifficulty3"},
    {kMenuRowSelectable, "M_ULTRA", PickSkill, 'u', "MenuDifficulty4"},
    {kMenuRowSelectable, "M_NMARE", PickSkill, 'n', "MenuDifficulty5"},
};

// The pages keep plain pointers into these arrays, so the rows live as long as the program does.
MenuPageItem main_rows[kMainPageRows];
MenuPageItem skill_rows[kSkillPageRows];
MenuPageItem first_help_row;
MenuPageItem second_help_row;
MenuPageItem save_rows[kTotalSaveSlots];
MenuPageItem load_rows[kTotalSaveSlots];

MenuPageItem RowFromTemplate(const MenuRowTemplate &row)
{
    // The text is left unset here because the language is chosen only in a later set-up step;
    // FetchRowTexts adds it.
    MenuPageItem item;
    item.status_ = row.status;
    // Cut to 8 characters, the longest name a WAD lump can have; "M_OPTION" just fits.
    item.image_name_ = std::string(row.image_name).substr(0, 8);
    item.routine_ = row.routine;
    item.alpha_key_ = static_cast<unsigned char>(row.alpha_key);
    return item;
}

// The slot rows of the save and load pages: keys "1" to "8", no graphic or text (the slots
// supply the texts).
void FillSlotRows(MenuPageItem *rows, MenuRowRoutine routine)
{
    for (int row = 0; row < kTotalSaveSlots; row++)
    {
        // Starting from a fresh item clears whatever an earlier set-up left in the row.
        rows[row] = MenuPageItem{};
        // This status lets left, right and the wheel turn to other save pages, while Enter still
        // picks the slot.
        rows[row].status_ = kMenuRowTurnsPages;
        rows[row].alpha_key_ = '1' + row;
        rows[row].routine_ = routine;
    }
}

// Every page as it is before the start-up's choices: the page table's positions, styles,
// drawers and first rows. The episode page's rows come with the first New Game.
void ResetMenuPages()
{
    // Rows are rebuilt from the tables each time, which also undoes the shift ChooseHelpPictures
    // may have made to the main rows.
    for (int row = 0; row < kMainPageRows; row++)
        main_rows[row] = RowFromTemplate(kMainRows[row]);
    for (int row = 0; row < kSkillPageRows; row++)
        skill_rows[row] = RowFromTemplate(kSkillRows[row]);
    first_help_row = MenuPageItem{};
    first_help_row.status_ = kMenuRowSelectable;
    first_help_row.routine_ = ShowSecondHelpPage;
    second_help_row = MenuPageItem{};
    second_help_row.status_ = kMenuRowSelectable;
    second_help_row.routine_ = ReturnToMainPage;
    FillSlotRows(save_rows, PickSaveSlot);
    FillSlotRows(load_rows, PickLoadSlot);

    // The values are, in order: row count, the page Backspace returns to, rows, style, page
    // drawer, x, y and the row the cursor starts on.
    main_menu_page = {kMainPageRows, nullptr,         main_rows, &main_menu_style,
                      DrawMainPageTitle, 94, 64, 0};
    // No rows yet, so its row pointer is null. Code that reads a row must check the count first,
    // as CurrentRowHasAction and NavigatePage do.
    episode_menu_page = {0, &main_menu_page, nullptr, &episode_style, DrawEpisodePageTitle,
                         48, 43, 0};
    // The last value puts the cursor on index 2, the third skill, when the page is first shown.
    skill_menu_page = {kSkillPageRows, &episode_menu_page, skill_rows, &skill_style,
                       DrawSkillPageTitles, 48, 63, 2};
    // The single row exists only so that Enter leads on to the next page. At 1000, 1000 it lies
    // far outside the 320x200 frame, so nothing of it shows over the picture.
    first_help_page = {1, &main_menu_page, &first_help_row, &menu_style, DrawFirstHelpPage,
                       1000, 1000, 0};
    second_help_page = {1, &first_help_page, &second_help_row, &menu_style,
                        DrawSecondHelpPage, 1000, 1000, 0};
    save_menu_page = {kTotalSaveSlots, &main_menu_page, save_rows, &save_style, DrawSavePage,
                      30, 42, 0};
    load_menu_page = {kTotalSaveSlots, &main_menu_page, load_rows, &load_style, DrawLoadPage,
                      30, 42, 0};
    ClearEpisodeRows();
}

MenuPageItem &CurrentRow()
{
    // Needs a page with at least one row; there is no check here.
    return current_menu_page->items_[item_on];
}

bool CurrentRowHasAction()
{
    // The count is tested first, since on a page without rows there is no row to look at.
    return current_menu_page->item_count_ > 0 && CurrentRow().routine_ != nullptr;
}

// The configuration file written, every menu closed, "MENU_OUT": Escape's way out.
void LeaveMenus()
{
    // Remembers the row, so the page opens on it the next time.
    current_menu_page->last_item_ = item_on;
    WriteDefaults();
    menu_active = false;
    option_menu_on = false;
    PlayMenuSound(sound_menu_out);
}

// ---- Page navigation ---------------------------------------------------------------------

void MoveCursorUp()
{
    // Wraps at the top: on a page of 6 rows the cursor goes from 0 to 5. Skipped rows are passed
    // over, each with its own move sound.
    const int count = current_menu_page->item_count_;
    // At most one full turn: a page without a row the cursor may stop on keeps it where it
    // ends up instead of looping for ever.
    for (int step = 0; step < count; step++)
    {
        item_on = item_on == 0 ? count - 1 : item_on - 1;
        PlayMenuSound(sound_menu_move);
        if (CurrentRow().status_ != kMenuRowSkipped)
            break;
    }
}

void MoveCursorDown()
{
    // The mirror of MoveCursorUp, from the last row round to 0, with the same limit of one turn. A
    // page without rows leaves the cursor alone.
    const int count = current_menu_page->item_count_;
    for (int step = 0; step < count; step++)
    {
        item_on = item_on + 1 >= count ? 0 : item_on + 1;
        PlayMenuSound(sound_menu_move);
        if (CurrentRow().status_ != kMenuRowSkipped)
            break;
    }
}

void TurnCurrentRow(int choice)
{
    // Rows of other kinds ignore left and right, and no sound is played for them.
    if (!CurrentRowHasAction() || CurrentRow().status_ != kMenuRowTurnsPages)
        return;
    PlayMenuSound(sound_menu_slider);
    // The routine gets a turn direction here, where Enter gives it a row index, so a page-turning
    // routine has to tell the two apart.
    CurrentRow().routine_(choice);
}

// The wheel moves the cursor like the arrows, but at the first (last) row of a page that
// turns it turns the page and carries on from the other end.
void WheelCursor(bool up)
{
    const int count = current_menu_page->item_count_;
    for (int step = 0; step < count; step++)
    {
        // On the save page, a wheel step down from index 7 turns forward and lands on index 0,
        // whereas the down arrow goes to index 0 of the same page.
        const int edge = up ? 0 : count - 1;
        if (item_on != edge)
        {
            item_on += up ? -1 : 1;
        }
        else
        {
            MenuPageItem &row = CurrentRow();
            if (row.routine_ != nullptr && row.status_ == kMenuRowTurnsPages)
            {
                PlayMenuSound(sound_menu_slider);
                row.routine_(up ? kMenuTurnBack : kMenuTurnForward);
                // Set after the routine has run, so this position wins over one the routine may
                // have chosen.
                item_on = up ? count - 1 : 0;
                return;
            }
            // An edge row that cannot turn pages wraps round just as the arrow keys do.
            item_on = up ? count - 1 : 0;
        }
        PlayMenuSound(sound_menu_move);
        if (CurrentRow().status_ != kMenuRowSkipped)
            break;
    }
}

// The rows after the cursor, then from the top up to and including it: the first whose key
// is this one takes the cursor. Letters arrive as lower-case codes.
bool FindRowByKey(int key)
{
    const int count = current_menu_page->item_count_;
    // A key of 0 is refused because it would match rows that have no letter, and a count of 0
    // would be a zero divisor below.
    if (key == 0 || count == 0)
        return false;
    for (int step = 1; step <= count; step++)
    {
        // With 5 rows and the cursor on 2 the order is 3, 4, 0, 1, 2. Starting behind the cursor
        // makes repeated presses step through rows that share a letter. The row is only selected,
        // not run.
        const int row = (item_on + step) % count;
        if (current_menu_page->items_[row].alpha_key_ == key)
        {
            item_on = row;
            PlayMenuSound(sound_menu_move);
            return true;
        }
    }
    return false;
}

bool NavigatePage(int key)
{
    // False tells the caller the key was not used; the cases below can then count on a valid
    // current row.
    if (current_menu_page->item_count_ == 0)
        return false;
    switch (key)
    {
        case kKeyEnter:
        case kKeyMouse1:
        case kKeyGamepadA:
            if (CurrentRowHasAction() && CurrentRow().status_ != kMenuRowInert)
            {
                // Stored before the routine is called, because the routine may show another page
                // and change both current_menu_page and item_on.
                current_menu_page->last_item_ = item_on;
                CurrentRow().routine_(item_on);
                PlayMenuSound(sound_menu_select);
            }
            return true;
        case kKeyEscape:
        case kKeyMouse2:
        case kKeyMouse3:
        case kKeyGamepadStart:
            LeaveMenus();
            return true;
        case kKeyBackspace:
        case kKeyGamepadB:
            current_menu_page->last_item_ = item_on;
            // The main page has no previous page: Backspace does nothing there, but still counts
            // as used.
            if (current_menu_page->previous_page_ != nullptr)
            {
                ShowMenuPage(current_menu_page->previous_page_);
                PlayMenuSound(sound_menu_in);
            }
            return true;
        case kKeyUpArrow:
        case kKeyDPadUp:
            MoveCursorUp();
            return true;
        case kKeyDownArrow:
        case kKeyDPadDown:
            MoveCursorDown();
            return true;
        case kKeyLeftArrow:
        case kKeyPageUp:
        case kKeyDPadLeft:
            TurnCurrentRow(kMenuTurnBack);
            return true;
        case kKeyRightArrow:
        case kKeyPageDown:
        case kKeyDPadRight:
            TurnCurrentRow(kMenuTurnForward);
            return true;
        case kKeyWheelUp:
            WheelCursor(true);
            return true;
        case kKeyWheelDown:
            WheelCursor(false);
            return true;
        default:
            // A key that belongs to no row is reported as unused.
            return FindRowByKey(key);
    }
}

// ---- Shortcut keys -----------------------------------------------------------------------

// sector_brightness_correction one step up, from 10 back round to 0, and the new value told
// as a console and HUD message.
void StepSectorBrightness()
{
    // The remainder brings 10 + 1 = 11 back to 0.
    const int value = (sector_brightness_correction.value_ + 1) % kBrightnessSteps;
    sector_brightness_correction.SetInt(value);
    std::string message = ddf_languages.GetText("SectorBrightness");
    if (value == kBrightnessNeutral)
        message += " Default";
    else if (value > kBrightnessNeutral)
        message += " +" + std::to_string(value * 10 - 50);
    else
        message += " -" + std::to_string(50 - value * 10);
    ConsoleMessage(1, "%s", message.c_str());
}

bool ShortcutScreenshot()
{
    // F1 and Print Screen took their screenshot already; another key bound here is the
    // game's.
    return false;
}

bool ShortcutSaveGame()
{
    // The main page comes first since it opens the menus and hides the console; the save page is
    // then shown from there.
    ActivateMainPage();
    PlayMenuSound(sound_menu_in);
    OpenSavePage(0);
    return true;
}

bool ShortcutLoadGame()
{
    ActivateMainPage();
    PlayMenuSound(sound_menu_in);
    OpenLoadPage(0);
    return true;
}

bool ShortcutSoundControls()
{
    PlayMenuSound(sound_menu_in);
    ActivateMainPage();
    ShowVolumePage();
    return true;
}

bool ShortcutOptionsMenu()
{
    PlayMenuSound(sound_menu_in);
    ActivateMainPage();
    // Passes 1, the row index of Options, so the option menu behaves as if opened from the main
    // page.
    EnterOptionMenu(1);
    return true;
}

bool ShortcutQuickSave()
{
    // No page is opened first, unlike with the save key.
    PlayMenuSound(sound_menu_in);
    QuickSave();
    return true;
}

bool ShortcutEndGame()
{
    PlayMenuSound(sound_menu_in);
    RequestEndGame(0);
    return true;
}

bool ShortcutQuickLoad()
{
    PlayMenuSound(sound_menu_in);
    QuickLoad();
    return true;
}

bool ShortcutQuit()
{
    PlayMenuSound(sound_menu_in);
    // Shortcuts run only while the menus are closed, so the box remembers a closed menu and
    // answering no leads straight back to the game.
    ShowQuitPrompt();
    return true;
}

bool ShortcutBrightness()
{
    StepSectorBrightness();
    return true;
}

struct ShortcutKey
{
    // A pointer to the binding, not its value, so a key bound anew works from the next press on.
    const int *binding;
    bool (*run)();
};

// The bindings in the order they are tried; the first that holds the key decides.
const ShortcutKey kShortcutKeys[] = {
    {&key_screenshot, ShortcutScreenshot},   {&key_save_game, ShortcutSaveGame},
    {&key_load_game, ShortcutLoadGame},      {&key_sound_controls, ShortcutSoundControls},
    {&key_options_menu, ShortcutOptionsMenu}, {&key_quick_save, ShortcutQuickSave},
    {&key_end_game, ShortcutEndGame},        {&key_quick_load, ShortcutQuickLoad},
    {&key_quit_morv, ShortcutQuit},          {&key_gamma_toggle, ShortcutBrightness},
};

// screen_hud one variant on (or back), unless the automap has the key for its zoom.
bool StepScreenHud(int step)
{
    if (automap_active)
        return false;
    // Adding the number of variants first keeps the left side of % from going negative: from 0 one
    // step back gives (0 - 1 + 120) % 120 = 119, and from 119 one step on gives 0.
    screen_hud = (screen_hud + step + kScreenHudVariants) % kScreenHudVariants;
    PlayMenuSound(sound_menu_slider);
    return true;
}

bool HandleShortcutKey(int key)
{
    // The player's bindings come before the fixed keys below, so minus or equals bound to a
    // shortcut no longer steps the HUD.
    if (key > 0)
    {
        for (const ShortcutKey &shortcut : kShortcutKeys)
            if (KeyMatchesBinding(*shortcut.binding, key))
                return shortcut.run();
    }
    switch (key)
    {
        case kKeyMinus:
            return StepScreenHud(-1);
        case kKeyEquals:
            return StepScreenHud(1);
        case kKeyEscape:
        case kKeyGamepadStart:
            ActivateMainPage();
            PlayMenuSound(sound_menu_in);
            return true;
        default:
            return false;
    }
}

// ---- Start-up ----------------------------------------------------------------------------

void AnnounceMenus()
{
    AddStartupMessage(ddf_languages.GetText("MiscInfo"));
}

void ResetMenuState()
{
    // The pages must be filled before the main page is shown, since ShowMenuPage takes the
    // cursor's row from the page.
    ResetMenuPages();
    menu_active = false;
    ShowMenuPage(&main_menu_page);
    message_state = kMenuMessageNone;
    message_text.clear();
    menu_active_before_message = false;
    ForgetQuickSaveSlot();
}

HudStyle *StyleNamed(const char *name, HudStyle *fallback)
{
    StyleDefinition *definition = style_definitions.FindByName(name);
    // A style missing from the definitions is no error; the page then looks like the general menu
    // style.
    return definition != nullptr ? hud_styles.Lookup(definition) : fallback;
}

void FindMenuStyles()
{
    StyleDefinition *menu = style_definitions.FindByName("MENU");
    if (menu == nullptr)
        menu = style_definitions.default_style_;
    // Found before the others because it is what they fall back on.
    menu_style = hud_styles.Lookup(menu);
    main_menu_style = StyleNamed("MAIN MENU", menu_style);
    episode_style = StyleNamed("CHOOSE EPISODE", menu_style);
    skill_style = StyleNamed("CHOOSE SKILL", menu_style);
    load_style = StyleNamed("LOAD SAVE MENU", menu_style);
    save_style = StyleNamed("LOAD SAVE MENU", menu_style);
    exit_style = StyleNamed("EXIT_SCREEN", menu_style);
}

void ChooseMenuLanguage()
{
    ddf_languages.ChooseByName(language.text_.c_str());  // a failure keeps the current one
}

void FetchRowTexts()
{
    // Matches rows to the table by index, so it has to run before ChooseHelpPictures moves Quit
    // Game up; after that, index 4 would get the text of Read This.
    for (int row = 0; row < kMainPageRows; row++)
        main_rows[row].text_ = ddf_languages.GetText(kMainRows[row].text_key);
    for (int row = 0; row < kSkillPageRows; row++)
        skill_rows[row].text_ = ddf_languages.GetText(kSkillRows[row].text_key);
}

void LookUpMenuImages()
{
    // Pairs each variable's address with its picture name, so one loop can fill them all.
    struct NamedImage
    {
        Image **image;
        const char *name;
    };
    const NamedImage images[] = {
        {&menu_image_slider_left, "M_THERML"}, {&menu_image_slider_middle, "M_THERMM"},
        {&menu_image_slider_right, "M_THERMR"}, {&menu_image_slider_knob, "M_THERMO"},
        {&menu_image_new_game, "M_NEWG"},       {&menu_image_skill, "M_SKILL"},
        {&menu_image_episode, "M_EPISOD"},      {&menu_image_cursor, "M_SKULL1"},
        {&menu_image_title, "M_DOOM"},
    };
    for (const NamedImage &image : images)
        *image.image = ImageLookup(image.name, kImageKindGraphic, 0);
}

bool AnyFromAddOn(std::initializer_list<const char *> names)
{
    // A picture the data does not hold at all comes from no add-on (and is not reported as
    // missing: the stock games lack some of them).
    for (const char *name : names)
        if (ImageLookup(name, kImageKindGraphic, kLookupNullIfMissing) != nullptr &&
            IsLumpFromPwadOrPack(name))
            return true;
    return false;
}

// The stock pictures of the pages are drawn only when an add-on brings them.
void ChooseGraphicPages()
{
    // Cleared first so that a repeated set-up does not keep an earlier answer, and so that all
    // pages use texts when the styles do not allow picture menus.
    custom_menu_main = custom_menu_episode = custom_menu_difficulty = false;
    if (style_definitions.patch_menus_allowed_)
    {
        // One picture from an add-on is enough to switch the whole page: with only M_LOADG
        // replaced, every main row is drawn as a picture.
        custom_menu_main = AnyFromAddOn({"M_NEWG", "M_LOADG", "M_SAVEG"});
        custom_menu_episode =
            AnyFromAddOn({"M_EPISOD", "M_EPI1", "M_EPI2", "M_EPI3", "M_EPI4"});
        custom_menu_difficulty = AnyFromAddOn({"M_JKILL", "M_NMARE"});
    }
    PrintDebug("custom_MenuMain =%d \n", custom_menu_main ? 1 : 0);
    PrintDebug("custom_MenuEpisode =%d \n", custom_menu_episode ? 1 : 0);
    PrintDebug("custom_MenuDifficulty =%d \n", custom_menu_difficulty ? 1 : 0);
}

// A game with a single help screen shows it on Read This, has no Read This row of its own
// (Quit Game moves up) and lays its main page out 8 units lower.
void ChooseHelpPictures()
{
    // HELP1 is looked for before HELP, so data with both keeps two help pages and the full main
    // page.
    help_picture_names[0].clear();
    help_picture_names[1].clear();
    if (LumpOrPackEntryExists("HELP1"))
    {
        help_picture_names[0] = "HELP1";
        // Without a HELP2 the second page shows the credits.
        help_picture_names[1] = LumpOrPackEntryExists("HELP2") ? "HELP2" : "CREDIT";
        return;
    }
    if (!LumpOrPackEntryExists("HELP"))
        return;
    help_picture_names[0] = "HELP";
    help_picture_names[1] = "CREDIT";
    // Copies the finished row, text included, over Read This. The smaller count below then hides
    // the original at index 5.
    main_rows[kReadThisRow] = main_rows[kReadThisRow + 1];
    main_menu_page.item_count_ = kMainPageRows - 1;
    // Relative to the value from ResetMenuPages: 64 + 8 = 72. Without that reset, each further run
    // would move the page down again.
    main_menu_page.y_ += kSingleHelpMainPageDrop;
    // Backspace on the skill page now skips the episode page.
    skill_menu_page.previous_page_ = &main_menu_page;
    first_help_page.x_ = kSingleHelpPageX;
    first_help_page.y_ = kSingleHelpPageY;
    // Enter on the help page goes back to the main page instead of on to a second picture.
    first_help_row.routine_ = ReturnToMainPage;
}

void FindMenuSounds()
{
    sound_menu_in = ddf_sounds.FindSound("MENU_IN", true);
    sound_menu_refused = ddf_sounds.FindSound("MENU_INV", true);
    sound_menu_move = ddf_sounds.FindSound("MENU_MOV", true);
    sound_menu_slider = ddf_sounds.FindSound("MENU_SLD", true);
    sound_menu_select = ddf_sounds.FindSound("MENU_SEL", true);
    sound_menu_out = ddf_sounds.FindSound("MENU_OUT", true);
}

void SetupOtherMenus()
{
    SetupOptionMenus();
    SetupBotMatchMenus();
}

// Declared ahead because BindMenuResponder needs its address, while the body comes after the
// pages.
bool HandleMenuInputRoutine(const InputEvent &event);

// The input queue's HandleMenuInput.
void BindMenuResponder()
{
    input_responders.handle_menu_input = HandleMenuInputRoutine;
}

struct MenuSetupStep
{
    const char *name;
    void (*run)();
};

// The order matters: styles before the pages that draw with them, the language before the row
// texts, the texts before the help pictures that move a row. The input hook is last, so no key
// arrives at a half-built page.
const MenuSetupStep kMenuSetupSteps[] = {
    {"AnnounceMenus", AnnounceMenus},
    {"ResetMenuState", ResetMenuState},
    {"FindMenuStyles", FindMenuStyles},
    {"ChooseMenuLanguage", ChooseMenuLanguage},
    {"FetchRowTexts", FetchRowTexts},
    {"LookUpMenuImages", LookUpMenuImages},
    {"ChooseGraphicPages", ChooseGraphicPages},
    {"ChooseHelpPictures", ChooseHelpPictures},
    {"FindMenuSounds", FindMenuSounds},
    {"SetupOtherMenus", SetupOtherMenus},
    {"BindMenuResponder", BindMenuResponder},
};
}  // namespace

// Defined outside the unnamed namespace because other sources use them too. Their contents come
// from ResetMenuPages.
MenuPage main_menu_page;
MenuPage episode_menu_page;
MenuPage skill_menu_page;
MenuPage first_help_page;
MenuPage second_help_page;
MenuPage save_menu_page;
MenuPage load_menu_page;

namespace
{
bool HandleMenuInputRoutine(const InputEvent &event)
{
    // Key releases and all other events are passed on unused.
    if (event.type != kInputEventKeyDown)
        return false;
    const int key = event.data1;
    // The screenshot keys come first, so they work in message boxes and description entry.
    if (key == kKeyF1 || key == kKeyPrintScreen)
    {
        DeferredScreenShot();
        return true;
    }
    const int modifiers = static_cast<int>(SDL_GetModState());
    // A box can lie over any of the menus, so it is asked before them.
    if (message_state != kMenuMessageNone)
        return HandleMenuMessageKey(key, modifiers);
    // The more special layers come before the plain page, as menu_active may be set at the same
    // time; otherwise letters typed into a save description would move the cursor.
    if (option_menu_on)
        return HandleOptionMenuInput(event, key);
    if (network_game_menu_on != 0)
        return HandleBotMatchMenuInput(event, key);
    if (description_entry_active)
        return HandleSaveDescriptionKey(key, modifiers);
    if (menu_active)
        return NavigatePage(key);
    // Reached only with nothing open, so shortcuts cannot fire inside a menu.
    return HandleShortcutKey(key);
}

void OpenMainMenuRoutine()
{
    // An open menu keeps its page and cursor instead of being thrown back to the main page.
    if (menu_active)
        return;
    ActivateMainPage();
}
}  // namespace

void ActivateMainPage()
{
    // The usual way in from play; ShowMenuPage alone changes the page but does not open the menus.
    menu_active = true;
    SetConsoleVisible(0);
    ShowMenuPage(&main_menu_page);
    RefreshBotMatchRow();
}

void ShowMenuPage(MenuPage *page)
{
    // The row of the page being left is not stored here. A caller that wants it remembered sets
    // last_item_ first, while current_menu_page still points at the old page.
    current_menu_page = page;
    item_on = page->last_item_;
}

void CloseAllMenus()
{
    // Writes the configuration only if a menu was open, so calls with the menus closed cost no
    // file access. Unlike LeaveMenus it plays no sound and does not store the cursor's row.
    if (menu_active)
        WriteDefaults();
    menu_active = false;
    option_menu_on = false;
}

void TickMenus()
{
    // A language change made during a movie is not lost: its modified_ mark stays set until the
    // first tick after it.
    if (playing_movie)
        return;
    if (language.modified_ != 0)
    {
        // Cleared before the attempt, so an unknown name is reported once and not on every tick.
        language.modified_ = 0;
        if (!ddf_languages.ChooseByName(language.text_.c_str()))
            PrintMessage("Unknown language: %s\n", language.text_.c_str());
    }
    // The same precedence as for input: with both flags set, only the option menu ticks.
    if (option_menu_on)
        TickOptionMenu();
    else if (network_game_menu_on != 0)
        TickBotMatchMenu();
}

void SetupMenus()
{
    for (const MenuSetupStep &step : kMenuSetupSteps)
        step.run();
}

void QuitImmediately()
{
    PrintMessage("Saving system defaults...\n");
    // Written before the quit state is set, so the settings are stored by the time the program
    // starts to shut down.
    WriteDefaults();
    PrintMessage("Exiting...\n");
    // Only sets the state and returns to the caller; the program does not end inside this call.
    app_state = kApplicationQuit;
}

void BindMenuSeams()
{
    screen_seams.open_main_menu = OpenMainMenuRoutine;
}
