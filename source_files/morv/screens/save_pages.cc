/*
 * Runs the save and load pages together with quick save and quick load. The row array holds one
 * page of slots at a time, filled from each slot's header file and picture. save_page picks the
 * page, and rows_page remembers which one was last read. Opening or turning a page refills the
 * rows; a pick then starts description entry or a load, and the drawing code shows what the rows
 * hold. Saves and loads go out as deferred requests under a slot number counted over all pages. A
 * quick save may first wait until its thumbnail request is cleared, which TickSavePages checks.
 */
#include "morv/screens/save_pages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/font.h"
#include "ddf/language.h"
#include "ddf/style.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"
#include "morv/core/frame_requests.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/input.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_slots.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_files.h"
#include "morv/images/texture_upload.h"
#include "morv/render/colourmaps.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"

// Rows of one page only, so an index here is a row and not a slot number; SlotOfRow adds the page.
// Quick actions may load another page's rows, so check rows_page before relying on the contents.
SaveSlotInfo save_slots[kTotalSaveSlots];
// A row within quick_save_page once chosen. Negative values are markers, which is why QuickSave
// and QuickLoad test for less than zero before using it as an index.
int quick_save_slot = kQuickSaveSlotNone;
int quick_save_page = 0;
bool description_entry_active = false;
int description_entry_slot = 0;
// Index of the terminating zero in the description being typed, so it equals the text's length.
// Entry only appends or removes at the end.
int description_cursor = 0;
// The row's text from before entry began, put back when entry is cancelled.
char previous_description[kSaveSlotDescriptionSize] = {};

ConsoleVariable confirm_quicksave("confirm_quicksave", "1", kConsoleVariableFlagArchive);
ConsoleVariable confirm_quickload("confirm_quickload", "1", kConsoleVariableFlagArchive);

namespace
{
constexpr int kThumbnailPixelBudget = 0x40000000;
constexpr float kDescriptionWidthLimit = 176;  // unscaled, in the save style's TEXT font
// With the cursor at 22 the next character goes to index 22 and the zero to index 23, so the
// description buffer needs at least 24 bytes.
constexpr int kDescriptionLastAppend = 22;     // the cursor at which the 23rd goes in
constexpr float kPanelLineWidth = 90;
constexpr float kSelectionBarAlpha = 0.33f;
constexpr PackedColour kPlainBoxColour = 0xFFFFFFFF;  // a kind without a colourmap

// The page the rows of save_slots were read for; -1 before the first read.
int rows_page = -1;

// A quick save waiting for the frame that captures its thumbnail.
bool quick_save_waiting = false;
// Unlike quick_save_slot, this is a full slot number with the page already counted in, so turning
// pages during the wait cannot redirect the save.
int waiting_slot = 0;
char waiting_description[kSaveSlotDescriptionSize] = {};

// Copies at most size - 1 characters and ends the result with a zero, so longer text is cut. The
// text goes through "%s" because a description may itself contain a percent sign.
void CopyCut(char *destination, size_t size, const std::string &text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}

// Drops both the decoded picture and its texture. Zero means no texture, so a second call on the
// same row deletes nothing.
void ReleaseThumbnail(SaveSlotInfo &info)
{
    info.thumbnail_.reset();
    if (info.thumbnail_texture_ != 0)
        render_state->DeleteTexture(&info.thumbnail_texture_);
    info.thumbnail_texture_ = 0;
}

// The header file of a slot, verified whole before its globals are read, so that a damaged
// file only marks the row unreadable.
void ReadSlotHeader(const std::string &path, SaveSlotInfo &info)
{
    // A header that can't be opened counts as an empty slot. RefreshSaveSlots has set corrupt_
    // beforehand, so every later early return leaves the row unreadable, and only the path that
    // passes all checks clears it.
    if (!SV_OpenReadFile(path))
    {
        info.empty_ = true;
        info.corrupt_ = false;
        return;
    }
    int version = 0;
    if (!SV_VerifyHeader(&version) || !SV_VerifyContents())
    {
        SV_CloseReadFile();
        return;
    }
    // The globals are used after the file is closed, and must be freed on each path below once
    // their strings have been copied.
    SaveGlobals *globals = SV_LoadGLOB();
    SV_CloseReadFile();
    if (globals == nullptr)
        return;
    // A header without a game, level or description can't be shown or matched to anything, so the
    // row stays marked unreadable. A missing date is tolerated and leaves the date text empty.
    if (globals->game.empty() || globals->level.empty() || globals->description.empty())
    {
        SV_FreeGLOB(globals);
        return;
    }
    info.corrupt_ = false;
    CopyCut(info.game_name_, sizeof(info.game_name_), globals->game);
    CopyCut(info.map_name_, sizeof(info.map_name_), globals->level);
    CopyCut(info.description_, sizeof(info.description_), globals->description);
    if (!globals->desc_date.empty())
        CopyCut(info.date_text_, sizeof(info.date_text_), globals->desc_date);
    info.skill_ = globals->skill;
    info.network_game_ = globals->netgame;
    SV_FreeGLOB(globals);
}

// The thumbnail beside the header file: reloaded when the writer left its marker or the
// row's picture belongs to another page.
void ReadSlotThumbnail(const std::string &path, SaveSlotInfo &info)
{
    std::string marker = path;
    PathSetExtension(marker, ".replace");
    std::string picture = path;
    PathSetExtension(picture, ".png");
    // The marker means the picture on disk is newer than the one in memory. Releasing the old one
    // defeats the early return below, and removing the marker keeps later refreshes from decoding
    // the same file again.
    if (PathExists(marker))
    {
        ReleaseThumbnail(info);
        info.thumbnail_page_ = save_page;
        RemoveFile(marker);
    }
    if (!PathExists(picture))
        return;
    // The page is compared because the same row serves every page: row 2 may still hold the
    // picture of row 2 on the page shown before.
    if (info.thumbnail_ && info.thumbnail_page_ == save_page)
        return;
    ReleaseThumbnail(info);
    File *file = OpenFileObject(picture, kFileAccessRead);
    if (file == nullptr)
        return;
    ImageBuffer *buffer = DecodeImageFile(file);
    if (buffer != nullptr)
    {
        info.thumbnail_.reset(buffer);
        info.thumbnail_texture_ =
            UploadImageAsTexture(buffer, kTextureClamp, kThumbnailPixelBudget);
    }
    else
    {
        PrintWarning("Error reading MainMenuSaveGame screenshot %s!\n", picture.c_str());
    }
    // Set even when decoding failed. The picture is null then, so the next refresh tries the file
    // again.
    info.thumbnail_page_ = save_page;
    delete file;
}

// The rows of `page`, read unless save_slots already holds them.
void ReadRowsOfPage(int page)
{
    if (rows_page == page)
        return;
    // RefreshSaveSlots takes its page from save_page, so that is switched for the read and put
    // back. Afterwards the rows may belong to a page other than save_page, and rows_page records
    // which.
    const int shown = save_page;
    save_page = page;
    RefreshSaveSlots();
    save_page = shown;
}

// Numbers slots across pages, both counted from zero: row 3 on page 2 is slot 2 * kTotalSaveSlots
// + 3. It depends on save_page, so that must be the row's own page at the time of the call.
int SlotOfRow(int row)
{
    return save_page * kTotalSaveSlots + row;
}

bool IsLetterRaised(int modifiers)
{
    return (modifiers &
            (kMenuModifierLeftShift | kMenuModifierRightShift | kMenuModifierCapsLock)) != 0;
}

// The page's style from the menus' set-up; before it (tests), looked up as it does, and null
// without any style definitions.
HudStyle *SlotPageStyle(bool save)
{
    HudStyle *style = save ? save_style : load_style;
    if (style != nullptr)
        return style;
    StyleDefinition *definition = style_definitions.FindByName("LOAD SAVE MENU");
    if (definition == nullptr)
        definition = style_definitions.FindByName("MENU");
    if (definition == nullptr)
        definition = style_definitions.default_style_;
    return definition != nullptr ? hud_styles.Lookup(definition) : nullptr;
}

// Returns a reference into the style's definition, so the style must not be null; DrawSlotPage
// leaves early when there is none.
const TextStyleDefinition &Kind(const HudStyle *style, int kind)
{
    return style->definition_->text_[kind];
}

// The unscaled width of a description in the save style's TEXT font.
float DescriptionWidth(const char *text)
{
    // Without a style the width is 0, so the width limit never stops typing and only the character
    // count does.
    const HudStyle *style = SlotPageStyle(true);
    return style != nullptr ? style->KindTextWidth(kTextStyleText, text) : 0;
}

PackedColour KindBoxColour(const HudStyle *style, int kind)
{
    const Colourmap *colourmap = Kind(style, kind).colourmap_;
    return colourmap != nullptr ? GetColourmapColour(colourmap) : kPlainBoxColour;
}

void FinishDescriptionEntry()
{
    SaveSlotInfo &info = save_slots[description_entry_slot];
    description_entry_active = false;
    // ReadSlotHeader treats an empty description as unreadable, so a blank entry gets a name from
    // its slot number counted from one: slot 0 becomes SAVE-1.
    if (info.description_[0] == 0)
    {
        CopyCut(info.description_, sizeof(info.description_),
                FormatText("SAVE-%d", SlotOfRow(description_entry_slot) + 1));
        description_cursor = static_cast<int>(std::strlen(info.description_));
    }
    DeferredSaveGame(SlotOfRow(description_entry_slot), info.description_);
    rows_page = -1;  // the row's slot is about to change: read it again when next needed
    CloseAllMenus();
    // Entry was started by a quick save with no slot yet, so the slot just named becomes the quick
    // save slot from now on.
    if (quick_save_slot == kQuickSaveSlotChoosing)
    {
        quick_save_page = save_page;
        quick_save_slot = description_entry_slot;
    }
    load_menu_page.last_item_ = save_menu_page.last_item_;
}

// The quick save into its slot; it waits for the thumbnail when a frame is still to take it.
void SaveIntoQuickSlot()
{
    // The description comes from the row, so the quick slot's page has to be in save_slots first,
    // whichever page the menus last showed.
    ReadRowsOfPage(quick_save_page);
    const int slot = quick_save_page * kTotalSaveSlots + quick_save_slot;
    const char *description = save_slots[quick_save_slot].description_;
    // While the request is still set, the slot and a copy of the description are put aside for
    // TickSavePages. The copy is needed because the rows may be reread for another page in the
    // meantime.
    if (save_thumbnail_requested)
    {
        quick_save_waiting = true;
        waiting_slot = slot;
        CopyCut(waiting_description, sizeof(waiting_description), description);
    }
    else
    {
        DeferredSaveGame(slot, description);
    }
    // The slot's header is about to be rewritten, so the rows in memory no longer count as read.
    rows_page = -1;
    CloseAllMenus();
    load_menu_page.last_item_ = save_menu_page.last_item_;
    PlayMenuSound(sound_menu_out);
}

void LoadFromQuickSlot()
{
    const int shown = save_page;
    ReadRowsOfPage(quick_save_page);
    // PickLoadSlot works out the slot from save_page, so the quick page must be in force during
    // the call. ReadRowsOfPage has already restored the shown page, hence the second switch here.
    save_page = quick_save_page;
    PickLoadSlot(quick_save_slot);
    save_page = shown;
    PlayMenuSound(sound_menu_out);
}

std::string QuickSlotQuestion(const char *question)
{
    ReadRowsOfPage(quick_save_page);
    return FormatText("%s\n\n%s ?\n\n%s", ddf_languages.GetText(question),
                      save_slots[quick_save_slot].description_, ddf_languages.GetText("PressYorN"));
}

// A panel line wider than 90 units is cut to the longest prefix that fits with "...".
std::string FitPanelLine(const HudStyle *style, const std::string &line)
{
    const float s = Kind(style, kTextStyleHelp).scale_;
    if (style->KindTextWidth(kTextStyleHelp, line.c_str()) * s <= kPanelLineWidth)
        return line;
    // Shortens by one character at a time and measures with the dots included, so the first fit is
    // the longest. If not even one character with dots fits, the line comes back empty.
    for (size_t length = line.size() - 1; length >= 1 && length < line.size(); length--)
    {
        const std::string cut = line.substr(0, length) + "...";
        if (style->KindTextWidth(kTextStyleHelp, cut.c_str()) * s <= kPanelLineWidth)
            return cut;
    }
    return std::string();
}

void DrawSlotRows(HudStyle *style, int current_row, bool save)
{
    const int x0 = Kind(style, kTextStyleText).x_offset_;
    const int spacing = style->definition_->entry_spacing_;
    int y = spacing + Kind(style, kTextStyleText).y_offset_;
    // The frame has a fixed height of 120 units and does not grow with the font or the entry
    // spacing, so a style must keep its rows within that.
    DrawThinBox(x0 - 5, y - 5, x0 + 175, y + 115, KindBoxColour(style, kTextStyleText), 0, 0);
    for (int row = 0; row < kTotalSaveSlots; row++)
    {
        const SaveSlotInfo &info = save_slots[row];
        int kind = kTextStyleText;
        float h = style->KindCellHeight(kTextStyleText);
        // Without a font for the selected kind, the current row is drawn like the others and gets
        // no bar. Otherwise h becomes the selected font's height, which also moves the rows below.
        if (row == current_row && style->fonts_[kTextStyleSelected] != nullptr)
        {
            kind = kTextStyleSelected;
            h = style->KindCellHeight(kTextStyleSelected);
            const float r = style->fonts_[kTextStyleSelected]->GetReferenceShift();
            // The draw alpha is shared state, so it is put back after the bar or the text that
            // follows would be faint as well.
            const float alpha = GetDrawAlpha();
            SetDrawAlpha(kSelectionBarAlpha);
            DrawSolidBox(x0 - 3, y - 2 + r * 0.5f, x0 + 173, y + h + 2 + r,
                         KindBoxColour(style, kTextStyleText));
            SetDrawAlpha(alpha);
        }
        HudFont *font = style->KindFont(kind);
        const bool truetype = font != nullptr && font->definition_->type_ == kFontTypeTrueType;
        // TrueType text is raised by half a cell, other fonts by one unit: with y 20 and h 8 that
        // gives 16 against 19.
        const int text_y = truetype ? static_cast<int>(y - h * 0.5f) : y - 1;
        if (save && description_entry_active && row == description_entry_slot)
        {
            const int entry =
                style->fonts_[kTextStyleAlt] != nullptr ? kTextStyleAlt : kTextStyleText;
            // The underscore stands in for the cursor right after the typed text, so the width
            // must be scaled: 40 units at scale 1.5 put it at x0 + 60.
            const int w = static_cast<int>(style->KindTextWidth(entry, info.description_) *
                                           Kind(style, entry).scale_);
            style->WriteText(entry, x0, text_y, info.description_, 1);
            style->WriteText(entry, x0 + w, text_y, "_", 1);
        }
        else
        {
            style->WriteText(kind, x0, text_y, info.description_, 1);
        }
        // Steps one and a half cells plus the spacing, cut to a whole unit: from y 20 with h 8 and
        // spacing 2 the next row is at 34.
        y = static_cast<int>(y + h * 1.5f) + spacing;
    }
}

void DrawSlotPage(const char *title_key, bool save)
{
    HudStyle *style = SlotPageStyle(save);
    if (style == nullptr)
        return;
    style->FillBackground();
    const int title =
        style->fonts_[kTextStyleHeader] != nullptr ? kTextStyleHeader : kTextStyleText;
    const TextStyleDefinition &kind = Kind(style, title);
    const char *text = ddf_languages.GetText(title_key);
    const float alpha = GetDrawAlpha();
    SetDrawAlpha(kind.translucency_);
    // Centres the title on x 160 before the style's offset is added: a text 100 wide at scale 1.5
    // starts at 160 - 75 = 85.
    const float x = 160 - style->KindTextWidth(title, text) * kind.scale_ * 0.5f + kind.x_offset_;
    style->WriteText(title, static_cast<int>(x), kind.y_offset_ + 5, text, 1);
    SetDrawAlpha(alpha);
    DrawSlotRows(style, item_on, save);
    DrawSlotInfoPanel(style);
}
}  // namespace

std::string SaveSlotHeaderPath(int slot)
{
    return SV_FileName(SV_SlotName(slot), "head");
}

// Rereads every row of save_page from disk, even if it is the page already held. Each row starts
// as unreadable with blank texts, so nothing from the page before shows through when a read stops
// early. Thumbnails are not cleared here; ReadSlotThumbnail decides whether they still fit.
void RefreshSaveSlots()
{
    rows_page = save_page;
    for (int row = 0; row < kTotalSaveSlots; row++)
    {
        SaveSlotInfo &info = save_slots[row];
        info.empty_ = false;
        info.corrupt_ = true;
        info.skill_ = -1;
        info.network_game_ = -1;
        info.description_[0] = 0;
        info.date_text_[0] = 0;
        info.map_name_[0] = 0;
        info.game_name_[0] = 0;
        const std::string path = SaveSlotHeaderPath(SlotOfRow(row));
        ReadSlotHeader(path, info);
        if (!info.empty_ && !info.corrupt_)
            ReadSlotThumbnail(path, info);
    }
    // The labels go into description_ itself so that drawing needs no special case. Code that
    // wants to know whether a slot is empty or unreadable must therefore test the flags, not the
    // text.
    for (SaveSlotInfo &info : save_slots)
    {
        if (info.corrupt_)
            CopyCut(info.description_, sizeof(info.description_),
                    ddf_languages.GetText("Corrupt_Slot"));
        else if (info.empty_)
            CopyCut(info.description_, sizeof(info.description_),
                    ddf_languages.GetText("EmptySlot"));
    }
}

// Refuses with a message outside a level or during an RTS menu. Otherwise the rows are read before
// the page is shown, and a thumbnail is requested for the save that may follow.
void OpenSavePage(int)
{
    if (game_state != kGameStateLevel)
    {
        ShowMenuMessage(ddf_languages.GetText("SaveWhenNotPlaying"), nullptr, false);
        return;
    }
    if (rts_menu_active)
    {
        ShowMenuMessage("You can't save during an RTS menu.\npress a key.", nullptr, false);
        return;
    }
    RefreshSaveSlots();
    ShowMenuPage(&save_menu_page);
    save_thumbnail_requested = true;
}

void OpenLoadPage(int)
{
    if (network_game)
    {
        ShowMenuMessage(ddf_languages.GetText("NoLoadInNetGame"), nullptr, false);
        return;
    }
    ShowMenuPage(&load_menu_page);
    RefreshSaveSlots();
}

namespace
{
// Page turns of both pages; true when the choice was one.
bool TurnSlotPage(int choice)
{
    if (choice == kMenuTurnForward)
    {
        // At the last page the turn does nothing but still returns true. A false would let the
        // callers use the turn code as an index into save_slots.
        if (save_page < kTotalSavePages - 1)
        {
            save_page++;
            PlayMenuSound(sound_menu_in);
            RefreshSaveSlots();
        }
        return true;
    }
    if (choice == kMenuTurnBack)
    {
        if (save_page > 0)
        {
            save_page--;
            PlayMenuSound(sound_menu_in);
            RefreshSaveSlots();
        }
        return true;
    }
    return false;
}
}  // namespace

// Starts typing a description for the row; nothing is saved until FinishDescriptionEntry. The old
// text is kept before it is cleared, so cancelling on an empty slot brings its label back.
void PickSaveSlot(int choice)
{
    if (TurnSlotPage(choice))
        return;
    SaveSlotInfo &info = save_slots[choice];
    description_entry_slot = choice;
    description_entry_active = true;
    CopyCut(previous_description, sizeof(previous_description), info.description_);
    // An empty slot's text is only a label, so typing starts from nothing. A used slot keeps its
    // description, with the cursor at its end.
    if (info.empty_)
        info.description_[0] = 0;
    description_cursor = static_cast<int>(std::strlen(info.description_));
}

void PickLoadSlot(int choice)
{
    if (TurnSlotPage(choice))
        return;
    const SaveSlotInfo &info = save_slots[choice];
    // The file is verified again: it may have changed since the rows were read.
    const SaveSlotStatus status = info.empty_ ? kSaveSlotEmpty : VerifySaveSlot(SlotOfRow(choice));
    // Covers a row read as empty and a file that has vanished since. The rows are read again so
    // the page shows the present state, and the menu stays open.
    if (status == kSaveSlotEmpty)
    {
        PlayMenuSound(sound_menu_in);
        RefreshSaveSlots();
        return;
    }
    // An unreadable slot is refused here, before the load would empty the working slot;
    // the game goes on.
    if (info.corrupt_ || status == kSaveSlotCorrupt)
    {
        ShowMenuMessage(ddf_languages.GetText("LoadCorruptSlot"), nullptr, false);
        return;
    }
    DeferredLoadGame(SlotOfRow(choice));
    CloseAllMenus();
}

// Takes every key while a description is being typed: each path returns true, including for keys
// that have no effect, so none reaches the menu underneath as a command.
bool HandleSaveDescriptionKey(int key, int modifiers)
{
    SaveSlotInfo &info = save_slots[description_entry_slot];
    switch (key)
    {
        case kKeyBackspace:
            if (description_cursor > 0)
            {
                description_cursor--;
                info.description_[description_cursor] = 0;
            }
            return true;
        case kKeyEnter:
        case kKeyMouse1:
        case kKeyGamepadA:
            FinishDescriptionEntry();
            return true;
        case kKeyEscape:
        case kKeyMouse2:
        case kKeyMouse3:
        case kKeyGamepadB:
            description_entry_active = false;
            CopyCut(info.description_, sizeof(info.description_), previous_description);
            return true;
        default:
            break;
    }
    // Only printable ASCII, 32 to 126, can go into a description; other keys are swallowed.
    if (key < 32 || key > 126)
        return true;
    // Only letters are raised here: 'a' with shift or caps lock becomes 'A', while a digit goes in
    // as it came.
    int character = key;
    if (character >= 'a' && character <= 'z' && IsLetterRaised(modifiers))
        character = character - 'a' + 'A';
    // The width is measured before the new character, so the text may end up wider than 176 by
    // that one character. A description at 175 still accepts another, one at 176 does not.
    const float width = DescriptionWidth(info.description_);
    if (description_cursor <= kDescriptionLastAppend && width < kDescriptionWidthLimit)
    {
        info.description_[description_cursor++] = static_cast<char>(character);
        info.description_[description_cursor] = 0;
    }
    return true;
}

void QuickSave()
{
    if (game_state != kGameStateLevel)
    {
        PlayMenuSound(sound_menu_refused);
        return;
    }
    // No slot is chosen yet, so the player is sent to the save page with the choosing marker set.
    // FinishDescriptionEntry turns the row picked there into the quick save slot.
    if (quick_save_slot < 0)
    {
        if (!menu_active)
            ActivateMainPage();
        RefreshSaveSlots();
        quick_save_slot = kQuickSaveSlotChoosing;
        ShowMenuPage(&save_menu_page);
        save_thumbnail_requested = true;
        return;
    }
    // Requested before the question is put. If the request has been cleared by the time the answer
    // is yes, SaveIntoQuickSlot saves at once; without a question it is still set, and the save
    // waits.
    save_thumbnail_requested = true;
    if (confirm_quicksave.value_ != 0)
    {
        ShowMenuMessage(QuickSlotQuestion("QuickSaveOver").c_str(), AnswerQuickSavePrompt, true);
        return;
    }
    SaveIntoQuickSlot();
}

// Any key other than yes leaves the quick slot and its file as they are.
void AnswerQuickSavePrompt(int key)
{
    if (IsMenuYesKey(key))
        SaveIntoQuickSlot();
}

// Network play is checked before the slot, so in a net game the player sees that message even when
// no quick slot exists.
void QuickLoad()
{
    if (network_game)
    {
        ShowMenuMessage(ddf_languages.GetText("NoQLoadInNet"), nullptr, false);
        return;
    }
    if (quick_save_slot < 0)
    {
        ShowMenuMessage(ddf_languages.GetText("NoQuickSaveSlot"), nullptr, false);
        return;
    }
    if (confirm_quickload.value_ != 0)
    {
        ShowMenuMessage(QuickSlotQuestion("QuickLoad").c_str(), AnswerQuickLoadPrompt, true);
        return;
    }
    LoadFromQuickSlot();
}

void AnswerQuickLoadPrompt(int key)
{
    if (IsMenuYesKey(key))
        LoadFromQuickSlot();
}

// Finishes a quick save put aside by SaveIntoQuickSlot, and has to be called repeatedly for the
// save to happen. The flag is cleared before the game state is tested, so a save whose level has
// ended is dropped and not kept for the next level.
void TickSavePages()
{
    if (!quick_save_waiting || save_thumbnail_requested)
        return;
    quick_save_waiting = false;
    if (game_state == kGameStateLevel)
        DeferredSaveGame(waiting_slot, waiting_description);
}

namespace
{
void ForgetQuickSaveSlotRoutine()
{
    quick_save_slot = kQuickSaveSlotNone;
    // The waiting save goes too, or it would still be written into the slot just forgotten.
    quick_save_waiting = false;
}
}  // namespace

void DrawSavePage()
{
    DrawSlotPage("MainSaveGame", true);
}

void DrawLoadPage()
{
    DrawSlotPage("MainLoadGame", false);
}

void DrawSlotInfoPanel(HudStyle *style)
{
    const int spacing = style->definition_->entry_spacing_;
    const TextStyleDefinition &title = Kind(style, kTextStyleTitle);
    const int header_y = spacing + title.y_offset_;
    const int x0 = title.x_offset_;
    const float previous_width = style->KindTextWidth(kTextStyleTitle, "< PREV") * title.scale_;
    if (save_page > 0)
        style->WriteText(kTextStyleTitle, x0 - 4, header_y, "< PREV", 1);
    const std::string page_text = FormatText("PAGE %d", save_page + 1);
    // Placed by the width of "< PREV" even on the first page, where that text is not drawn, so the
    // page number stays put when pages turn.
    const int x1 = static_cast<int>(x0 + previous_width) + 30;
    style->WriteText(kTextStyleTitle, x1, header_y, page_text.c_str(), 1);
    if (save_page < kTotalSavePages - 1)
    {
        const float page_width =
            style->KindTextWidth(kTextStyleTitle, page_text.c_str()) * title.scale_;
        style->WriteText(kTextStyleTitle, static_cast<int>(x1 + page_width) + 30, header_y,
                         "NEXT >", 1);
    }

    // item_on indexes save_slots below, so a page drawn with this panel may have no cursor
    // position beyond the slot rows.
    KRI_ASSERT(0 <= item_on && item_on < kTotalSaveSlots);
    const TextStyleDefinition &help = Kind(style, kTextStyleHelp);
    const int x = help.x_offset_;
    const int top = spacing + help.y_offset_;
    const float s = help.scale_;
    const float h = style->KindCellHeight(kTextStyleHelp);
    DrawThinBox(x - 5, top - 5, x + 95, top + 115, KindBoxColour(style, kTextStyleHelp), 0, 0);

    const SaveSlotInfo &info = save_slots[item_on];
    const bool readable = !info.empty_ && !info.corrupt_;
    if (!description_entry_active && readable)
    {
        int y = top;
        for (const std::string &line : SlotPanelLines(style, info))
        {
            style->WriteText(kTextStyleHelp, x, y, line.c_str(), 1);
            y = static_cast<int>(y + h * s) + spacing;
        }
    }
    // A picture left from another page's slot in this row is not this slot's.
    if (readable && info.thumbnail_ && info.thumbnail_texture_ != 0 &&
        info.thumbnail_page_ == save_page)
    {
        // Keeps the picture's proportions at a width of 95: 640 by 400 gives a height of 59.375.
        // Starting with 95.0f makes the whole sum floating point, so the ratio is not cut to an
        // integer.
        const float th = 95.0f * info.thumbnail_->height_ / info.thumbnail_->width_;
        // The picture is aligned by its lower edge, one unit above the bottom of the frame, so a
        // taller one grows upwards towards the text.
        const float bottom = spacing + help.y_offset_ + 114;
        DrawVirtualTexture(x - 3, bottom - th, 95, th, info.thumbnail_texture_, 1);
    }
}

// Gives the panel's lines from top to bottom: one or two for the date, then game, map and skill.
// An empty date still yields a blank line. The date lines are not fitted to the panel width, the
// other three are.
std::vector<std::string> SlotPanelLines(const HudStyle *style, const SaveSlotInfo &info)
{
    std::vector<std::string> lines;
    std::string date = info.date_text_;
    if (!date.empty() && date[0] == ' ')
        date.erase(0, 1);
    // The writer's form is the time, two blanks and the date; any other text is one line.
    const size_t split = date.find("  ");
    // For example " 12:05  3 May" loses its leading blank and becomes "12:05" and "3 May".
    if (split != std::string::npos)
    {
        lines.push_back(date.substr(0, split));
        lines.push_back(date.substr(split + 2));
    }
    else
    {
        lines.push_back(date);
    }
    std::string game = info.game_name_;
    for (char &c : game)
        if (c == '_')
            c = ' ';
    lines.push_back(FitPanelLine(style, game));
    lines.push_back(FitPanelLine(style, info.map_name_));
    // Stored skills 0 to 3 use the texts numbered 1 to 4. Everything else, including the -1 of a
    // row without a skill, uses number 5.
    const int skill = info.skill_ >= 0 && info.skill_ <= 3 ? info.skill_ + 1 : 5;
    lines.push_back(
        FitPanelLine(style, ddf_languages.GetText(FormatText("MenuDifficulty%d", skill).c_str())));
    return lines;
}

namespace
{
void FreeSaveSlotTexturesRoutine()
{
    for (SaveSlotInfo &info : save_slots)
    {
        if (info.thumbnail_texture_ == 0)
            continue;
        render_state->DeleteTexture(&info.thumbnail_texture_);
        // Zeroed so that a later ReleaseThumbnail does not delete the same texture again.
        info.thumbnail_texture_ = 0;
    }
}
}  // namespace

// Both routines are local to this source, so these pointers are the way in for other modules; bind
// them before anything calls through the seams.
void BindSavePageSeams()
{
    screen_seams.free_save_slot_textures = FreeSaveSlotTexturesRoutine;
    screen_seams.forget_quick_save_slot = ForgetQuickSaveSlotRoutine;
}
