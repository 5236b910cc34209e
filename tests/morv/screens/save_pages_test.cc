// The save and load pages' slot logic over real slot folders: what each row shows for a good,
// a missing, a damaged and an incomplete header file, the description entry with its limits
// and its end, loading a row, and the quick save and quick load with their confirmations and
// the thumbnail that a quick save waits for.

#include "morv/screens/save_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/font.h"
#include "ddf/language.h"
#include "ddf/style.h"
#include "kri/filesystem.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/core/frame_requests.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_slots.h"
#include "morv/flow/savegame_test_support.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/screen_bindings.h"

namespace
{
class SavePagesTest : public SavegameTest
{
protected:
    void SetUp() override
    {
        SavegameTest::SetUp();
        BindScreens();
        saved_configuration_ = configuration_file;
        configuration_file = Path("morvane.cfg");
        ddf_languages.Clear();
        DDFReadLanguages(
            "<LANGUAGES>[ENGLISH] EmptySlot = \"empty slot\"; Corrupt_Slot = \"unreadable\";"
            "LoadCorruptSlot = \"cannot load\"; NoQuickSaveSlot = \"no quicksave\";"
            "QuickSaveOver = \"overwrite\"; QuickLoad = \"load\"; PressYorN = \"y/n\";"
            "SaveWhenNotPlaying = \"not playing\";");
        ddf_languages.ChooseByName("ENGLISH");
        game_state = kGameStateLevel;
        game_action = kGameActionNothing;
        save_page = 0;
        menu_active = false;
        message_state = kMenuMessageNone;
        description_entry_active = false;
        save_thumbnail_requested = false;
        ForgetQuickSaveSlot();
    }
    void TearDown() override
    {
        ForgetQuickSaveSlot();
        confirm_quicksave.ResetToDefault();
        confirm_quickload.ResetToDefault();
        game_state = kGameStateNothing;
        game_action = kGameActionNothing;
        save_page = 0;
        menu_active = false;
        message_state = kMenuMessageNone;
        description_entry_active = false;
        save_thumbnail_requested = false;
        configuration_file = saved_configuration_;
        ddf_languages.Clear();
        SavegameTest::TearDown();
    }
    // A slot whose header holds these globals.
    static void WriteSlot(int slot, const std::string &description,
                          const std::string &game = "FREEDOOM_PHASE_2",
                          const std::string &level = "MAP01", int skill = 2)
    {
        SV_ClearSlot(SV_SlotName(slot));
        ASSERT_TRUE(SV_OpenWriteFile(SaveSlotHeaderPath(slot), kSavegameVersion));
        SaveGlobals *globals = SV_NewGLOB();
        globals->game = game;
        globals->level = level;
        globals->skill = skill;
        globals->description = description;
        globals->desc_date = "10:31  2024-05-01";
        SV_SaveGLOB(globals);
        SV_FreeGLOB(globals);
        ASSERT_TRUE(SV_CloseWriteFile());
    }
    // Types the keys into the description being entered.
    static void Type(const std::string &keys, int modifiers = 0)
    {
        for (char key : keys)
            HandleSaveDescriptionKey(static_cast<unsigned char>(key), modifiers);
    }
    std::string saved_configuration_;
};

TEST_F(SavePagesTest, RowsShowTheirSlotsAndADamagedSlotShowsUnreadableWithoutStopping)
{
    WriteSlot(0, "ABC");
    WriteSlot(2, "NO GAME", "");
    WriteSlot(3, "TRUNCATED");
    WriteSlot(4, "BAD MAGIC");
    WriteSlot(5, "LONG DESCRIPTION OF THIRTY CHARS", "A_GAME_NAME_OF_MORE_THAN_31_CHARACTERS",
              "MAPNAME_LONG", 7);
    // Slot 3 loses its tail, slot 4 its magic.
    std::string bytes = ReadBinaryFile(SaveSlotHeaderPath(3));
    WriteBinaryFile(SaveSlotHeaderPath(3), bytes.substr(0, bytes.size() - 9));
    bytes = ReadBinaryFile(SaveSlotHeaderPath(4));
    bytes[0] = 'X';
    WriteBinaryFile(SaveSlotHeaderPath(4), bytes);

    RefreshSaveSlots();
    struct Row
    {
        bool empty, corrupt;
        const char *description, *game, *map;
        int skill;
    };
    const Row rows[] = {
        {false, false, "ABC", "FREEDOOM_PHASE_2", "MAP01", 2},
        {true, false, "empty slot", "", "", -1},
        {false, true, "unreadable", "", "", -1},
        {false, true, "unreadable", "", "", -1},
        {false, true, "unreadable", "", "", -1},
        // Texts are cut to the row's sizes.
        {false, false, "LONG DESCRIPTION OF THI", "A_GAME_NAME_OF_MORE_THAN_31_CHA", "MAPNAME_L",
         7},
        {true, false, "empty slot", "", "", -1},
        {true, false, "empty slot", "", "", -1},
    };
    for (int row = 0; row < kTotalSaveSlots; row++)
    {
        const SaveSlotInfo &info = save_slots[row];
        EXPECT_EQ(info.empty_, rows[row].empty) << row;
        EXPECT_EQ(info.corrupt_, rows[row].corrupt) << row;
        EXPECT_STREQ(info.description_, rows[row].description) << row;
        EXPECT_STREQ(info.game_name_, rows[row].game) << row;
        EXPECT_STREQ(info.map_name_, rows[row].map) << row;
        EXPECT_EQ(info.skill_, rows[row].skill) << row;
    }
    EXPECT_STREQ(save_slots[0].date_text_, "10:31  2024-05-01");

    // Another page reads its own slots.
    WriteSlot(26, "PAGE THREE");
    save_page = 3;
    RefreshSaveSlots();
    EXPECT_STREQ(save_slots[2].description_, "PAGE THREE");
    EXPECT_TRUE(save_slots[0].empty_);
}

TEST_F(SavePagesTest, TypingADescriptionSavesIntoTheSlotWithItsLimitsAndDefaults)
{
    WriteSlot(1, "OLD");
    RefreshSaveSlots();

    // An empty row starts from nothing; Shift raises letters; Escape brings the old text back.
    PickSaveSlot(0);
    EXPECT_TRUE(description_entry_active);
    EXPECT_STREQ(save_slots[0].description_, "");
    Type("a", kMenuModifierLeftShift);
    Type("bc");
    EXPECT_STREQ(save_slots[0].description_, "Abc");
    HandleSaveDescriptionKey(kKeyEscape, 0);
    EXPECT_FALSE(description_entry_active);
    EXPECT_STREQ(save_slots[0].description_, "empty slot");
    EXPECT_EQ(game_action, kGameActionNothing);

    // A used row continues its text; 23 characters at most; Backspace takes one back.
    PickSaveSlot(1);
    EXPECT_EQ(description_cursor, 3);
    Type("12345678901234567890XYZ");
    EXPECT_STREQ(save_slots[1].description_, "OLD12345678901234567890");
    HandleSaveDescriptionKey(kKeyBackspace, 0);
    Type("?");
    EXPECT_STREQ(save_slots[1].description_, "OLD1234567890123456789?");
    HandleSaveDescriptionKey(kKeyF10, 0);  // ignored, still typing
    EXPECT_TRUE(description_entry_active);
    menu_active = true;
    HandleSaveDescriptionKey(kKeyEnter, 0);
    EXPECT_FALSE(description_entry_active);
    EXPECT_FALSE(menu_active);
    EXPECT_EQ(game_action, kGameActionSaveGame);
    EXPECT_EQ(save_slot, 1);
    EXPECT_STREQ(save_description, "OLD1234567890123456789?");

    // Nothing typed: SAVE- and the slot number + 1, on any page.
    struct Case
    {
        int page, row;
        const char *description;
    };
    for (const Case &c : {Case{0, 0, "SAVE-1"}, Case{3, 2, "SAVE-27"}})
    {
        save_page = c.page;
        RefreshSaveSlots();
        PickSaveSlot(c.row);
        HandleSaveDescriptionKey(kKeyMouse1, 0);
        EXPECT_EQ(save_slot, c.page * kTotalSaveSlots + c.row);
        EXPECT_STREQ(save_description, c.description);
    }
}

TEST_F(SavePagesTest, ACorruptRowIsTypedAfterItsTextAndRefusedOnTheLoadPage)
{
    WriteSlot(0, "GOOD");
    WriteSlot(1, "BROKEN");
    const std::string bytes = ReadBinaryFile(SaveSlotHeaderPath(1));
    WriteBinaryFile(SaveSlotHeaderPath(1), bytes.substr(0, 20));
    RefreshSaveSlots();

    PickSaveSlot(1);
    EXPECT_EQ(description_cursor, static_cast<int>(std::string("unreadable").size()));
    HandleSaveDescriptionKey(kKeyEscape, 0);

    // The corrupt row: refused with its message, the game goes on, the page stays.
    menu_active = true;
    PickLoadSlot(1);
    EXPECT_EQ(game_action, kGameActionNothing);
    EXPECT_EQ(message_state, kMenuMessageKeyQuestion);
    EXPECT_EQ(message_text, "cannot load");
    HandleMenuMessageKey(kKeySpace, 0);
    EXPECT_TRUE(menu_active);

    // An empty row loads nothing; a good one is loaded and the menus close.
    PickLoadSlot(2);
    EXPECT_EQ(game_action, kGameActionNothing);
    EXPECT_TRUE(menu_active);
    PickLoadSlot(0);
    EXPECT_EQ(game_action, kGameActionLoadGame);
    EXPECT_EQ(load_slot, 0);
    EXPECT_FALSE(menu_active);
}

TEST_F(SavePagesTest, PagesTurnWithinTheirHundred)
{
    struct Case
    {
        int from, choice, to;
    };
    const Case cases[] = {{0, kMenuTurnBack, 0},
                          {0, kMenuTurnForward, 1},
                          {99, kMenuTurnForward, 99},
                          {99, kMenuTurnBack, 98}};
    for (const Case &c : cases)
    {
        save_page = c.from;
        PickSaveSlot(c.choice);
        EXPECT_EQ(save_page, c.to) << c.from << " " << c.choice;
        save_page = c.from;
        PickLoadSlot(c.choice);
        EXPECT_EQ(save_page, c.to) << c.from << " " << c.choice;
        EXPECT_FALSE(description_entry_active);
    }
}

TEST_F(SavePagesTest, QuickSaveChoosesItsSlotOnceAndThenSavesAfterItsThumbnail)
{
    // Outside a level nothing happens.
    game_state = kGameStateTitleScreen;
    QuickSave();
    EXPECT_EQ(quick_save_slot, kQuickSaveSlotNone);
    EXPECT_FALSE(menu_active);
    game_state = kGameStateLevel;

    // The first quick save opens the save page; the row then typed becomes the quick slot.
    save_page = 2;
    QuickSave();
    EXPECT_EQ(quick_save_slot, kQuickSaveSlotChoosing);
    EXPECT_TRUE(menu_active);
    EXPECT_TRUE(save_thumbnail_requested);
    save_thumbnail_requested = false;  // the frame took it
    PickSaveSlot(5);
    Type("QUICK");
    HandleSaveDescriptionKey(kKeyEnter, 0);
    EXPECT_EQ(quick_save_slot, 5);
    EXPECT_EQ(quick_save_page, 2);
    EXPECT_EQ(save_slot, 21);
    game_action = kGameActionNothing;
    WriteSlot(21, "QUICK");

    // Without confirmation: the thumbnail of this moment is taken before the save goes in.
    confirm_quicksave.SetInt(0);
    save_page = 0;
    RefreshSaveSlots();
    QuickSave();
    EXPECT_TRUE(save_thumbnail_requested);
    TickSavePages();
    EXPECT_EQ(game_action, kGameActionNothing);
    save_thumbnail_requested = false;  // the frame took it
    TickSavePages();
    EXPECT_EQ(game_action, kGameActionSaveGame);
    EXPECT_EQ(save_slot, 21);
    // The quick slot's own description, though the rows last read were page 0's.
    EXPECT_STREQ(save_description, "QUICK");
    game_action = kGameActionNothing;

    // With confirmation: the question names the slot; "n" keeps the game, "y" saves.
    confirm_quicksave.SetInt(1);
    QuickSave();
    EXPECT_EQ(message_text, "overwrite\n\nQUICK ?\n\ny/n");
    save_thumbnail_requested = false;
    HandleMenuMessageKey('n', 0);
    EXPECT_EQ(game_action, kGameActionNothing);
    QuickSave();
    save_thumbnail_requested = false;
    HandleMenuMessageKey('y', 0);
    EXPECT_EQ(game_action, kGameActionSaveGame);
    EXPECT_EQ(save_slot, 21);

    // A new game forgets the slot.
    ForgetQuickSaveSlot();
    EXPECT_EQ(quick_save_slot, kQuickSaveSlotNone);
}

TEST_F(SavePagesTest, QuickLoadNeedsASlotAndAsksWhenConfirmationIsOn)
{
    QuickLoad();
    EXPECT_EQ(message_text, "no quicksave");
    HandleMenuMessageKey(kKeyEscape, 0);

    WriteSlot(10, "HERE");
    quick_save_page = 1;
    quick_save_slot = 2;
    save_page = 4;
    RefreshSaveSlots();

    confirm_quickload.SetInt(1);
    QuickLoad();
    EXPECT_EQ(message_text, "load\n\nHERE ?\n\ny/n");
    HandleMenuMessageKey(kKeySpace, 0);
    EXPECT_EQ(game_action, kGameActionNothing);

    confirm_quickload.SetInt(0);
    QuickLoad();
    EXPECT_EQ(game_action, kGameActionLoadGame);
    EXPECT_EQ(load_slot, 10);
    EXPECT_EQ(save_page, 4);  // the page shown is put back
}

TEST_F(SavePagesTest, AQuickSaveIntoAnEmptyRowLoadsBackWithoutTheRowsReadAgain)
{
    confirm_quickload.SetInt(0);
    QuickSave();
    save_thumbnail_requested = false;
    PickSaveSlot(0);
    Type("fresh");
    HandleSaveDescriptionKey(kKeyEnter, 0);
    WriteSlot(0, "fresh");  // what the save action writes
    game_action = kGameActionNothing;

    QuickLoad();
    EXPECT_EQ(game_action, kGameActionLoadGame);
    EXPECT_EQ(load_slot, 0);
}

TEST_F(SavePagesTest, SavingOutsideALevelIsRefusedWithAMessage)
{
    game_state = kGameStateTitleScreen;
    OpenSavePage(3);
    EXPECT_EQ(message_state, kMenuMessageKeyQuestion);
    EXPECT_EQ(message_text, "not playing");
    EXPECT_FALSE(save_thumbnail_requested);
}
}  // namespace

namespace
{
// Every character 6 units wide and 8 high.
class EvenFont : public HudFont
{
public:
    explicit EvenFont(FontDefinition *definition) : HudFont(definition, 0) {}
    float GetCellWidth() const override { return 6; }
    float GetCellHeight() const override { return 8; }
    float GetGlyphAspect(char) const override { return 1; }
    float GetGlyphWidth(char) override { return 6; }
    float GetTextWidth(const char *text) override
    {
        return text != nullptr ? 6.0f * std::strlen(text) : 0;
    }
    float GetReferenceShift() const override { return 0; }
    bool HasGlyph(char) const override { return true; }
};

TEST(SlotPanelLinesTest, DatesSplitAtTheirTwoBlanksAndLongLinesAreCutToNinetyUnits)
{
    ddf_languages.Clear();
    DDFReadLanguages(
        "<LANGUAGES>[ENGLISH] MenuDifficulty1 = \"Very Easy\";"
        "MenuDifficulty5 = \"Nightmare\";");
    ddf_languages.ChooseByName("ENGLISH");
    FontDefinition font_definition;
    EvenFont font(&font_definition);
    StyleDefinition style_definition;
    style_definition.SetDefaults();
    HudStyle style(&style_definition);
    style.fonts_[kTextStyleHelp] = &font;

    struct Case
    {
        const char *date, *game, *map;
        int skill;
        float scale;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"10:31  2024-05-01",
         "FREEDOOM_2",
         "MAP01",
         0,
         1,
         {"10:31", "2024-05-01", "FREEDOOM 2", "MAP01", "Very Easy"}},
        // One leading blank goes; a text without the split is one line; skills outside
        // 0..3 are the fifth.
        {" 9:05  2024-12-31", "G", "E1M1", 7, 1, {"9:05", "2024-12-31", "G", "E1M1", "Nightmare"}},
        {"yesterday", "G", "E1M1", -1, 1, {"yesterday", "G", "E1M1", "Nightmare"}},
        {"", "G", "E1M1", 3, 1, {"", "G", "E1M1", "MenuDifficulty4"}},
        // Fifteen characters fit exactly; longer lines keep what fits with "...".
        {"1  2",
         "FIFTEEN_LETTERS",
         "MAP01",
         0,
         1,
         {"1", "2", "FIFTEEN LETTERS", "MAP01", "Very Easy"}},
        {"1  2",
         "A_LONG_GAME_NAME_WITH_BLANKS",
         "MAP01",
         0,
         1,
         {"1", "2", "A LONG GAME ...", "MAP01", "Very Easy"}},
        {"1  2", "ABCDEFGHIJ", "MAP01", 0, 2, {"1", "2", "ABCD...", "MAP01", "Very..."}},
        // Nothing fits: the line stays empty.
        {"1  2", "ABC", "MAP01", 0, 10, {"1", "2", "", "", ""}},
    };
    for (const Case &c : cases)
    {
        SaveSlotInfo info;
        std::snprintf(info.date_text_, sizeof(info.date_text_), "%s", c.date);
        std::snprintf(info.game_name_, sizeof(info.game_name_), "%s", c.game);
        std::snprintf(info.map_name_, sizeof(info.map_name_), "%s", c.map);
        info.skill_ = c.skill;
        style_definition.text_[kTextStyleHelp].scale_ = c.scale;
        EXPECT_EQ(SlotPanelLines(&style, info), c.lines) << c.date << " " << c.game;
    }
    ddf_languages.Clear();
}
}  // namespace

namespace
{
// The thumbnails with a real GL context: decoded and uploaded once per page, read again for
// a writer's marker or another page, a broken picture reported, textures dropped on a flush.
class SaveThumbnailTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        BindScreens();
        saved_savegame_directory_ = savegame_directory;
        savegame_directory = folder_.Path();
        save_page = 0;
    }
    void TearDown() override
    {
        FreeSaveSlotTextures();
        for (SaveSlotInfo &info : save_slots)
        {
            info.thumbnail_.reset();
            info.thumbnail_page_ = -1;
        }
        savegame_directory = saved_savegame_directory_;
        save_page = 0;
        GLContextTest::TearDown();
    }
    static void WritePicture(int slot, int w, int h)
    {
        ImageBuffer picture(w, h, 3);
        picture.Clear(0x80);
        ASSERT_TRUE(SaveImageAsPNG(PicturePath(slot, ".png"), &picture));
    }
    // Slot `slot` with a header and a w x h thumbnail.
    static void WriteSlotWithPicture(int slot, int w, int h)
    {
        SV_ClearSlot(SV_SlotName(slot));
        ASSERT_TRUE(SV_OpenWriteFile(SaveSlotHeaderPath(slot), kSavegameVersion));
        SaveGlobals *globals = SV_NewGLOB();
        globals->game = "G";
        globals->level = "MAP01";
        globals->description = "PICTURE";
        SV_SaveGLOB(globals);
        SV_FreeGLOB(globals);
        ASSERT_TRUE(SV_CloseWriteFile());
        WritePicture(slot, w, h);
    }
    static std::string PicturePath(int slot, const char *extension)
    {
        std::string path = SaveSlotHeaderPath(slot);
        PathSetExtension(path, extension);
        return path;
    }
    TemporaryFolder folder_;
    std::string saved_savegame_directory_;
};

TEST_F(SaveThumbnailTest, PicturesAreReadOncePerPageAndAgainForTheWritersMarker)
{
    WriteSlotWithPicture(0, 64, 40);
    WriteSlotWithPicture(9, 32, 20);
    RefreshSaveSlots();
    const ImageBuffer *first = save_slots[0].thumbnail_.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width_, 64);
    EXPECT_NE(save_slots[0].thumbnail_texture_, 0u);
    EXPECT_EQ(save_slots[0].thumbnail_page_, 0);
    EXPECT_EQ(save_slots[1].thumbnail_, nullptr);

    // A new picture without the marker: the row keeps the one it has.
    WritePicture(0, 48, 30);
    RefreshSaveSlots();
    ASSERT_NE(save_slots[0].thumbnail_, nullptr);
    EXPECT_EQ(save_slots[0].thumbnail_->width_, 64);

    WriteTextFile(PicturePath(0, ".replace"), "");
    RefreshSaveSlots();
    ASSERT_NE(save_slots[0].thumbnail_, nullptr);
    EXPECT_EQ(save_slots[0].thumbnail_->width_, 48);
    EXPECT_FALSE(TestPathExists(PicturePath(0, ".replace")));

    save_page = 1;
    RefreshSaveSlots();
    ASSERT_NE(save_slots[1].thumbnail_, nullptr);
    EXPECT_EQ(save_slots[1].thumbnail_->width_, 32);
    EXPECT_EQ(save_slots[1].thumbnail_page_, 1);

    // A flush drops the textures and keeps the pictures.
    FreeSaveSlotTextures();
    EXPECT_EQ(save_slots[1].thumbnail_texture_, 0u);
    EXPECT_NE(save_slots[1].thumbnail_, nullptr);
}

TEST_F(SaveThumbnailTest, APictureThatDoesNotDecodeIsReportedAndLeavesNone)
{
    WriteSlotWithPicture(2, 16, 16);
    WriteTextFile(PicturePath(2, ".png"), "not a picture");
    MessageCapture messages;
    RefreshSaveSlots();
    EXPECT_EQ(save_slots[2].thumbnail_, nullptr);
    EXPECT_EQ(save_slots[2].thumbnail_texture_, 0u);
    EXPECT_FALSE(save_slots[2].corrupt_);
    EXPECT_NE(
        messages.Text().find("Error reading MainMenuSaveGame screenshot " + PicturePath(2, ".png")),
        std::string::npos)
        << messages.Text();
}
}  // namespace
