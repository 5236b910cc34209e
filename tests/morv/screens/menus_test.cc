// The menu pages on freedoom2's data with a real context: the pages a single-help game gets,
// the navigation keys, the way to a new game, the shortcut keys, and the drawing rules read
// back from the recorded render units.

#include "morv/screens/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "kri/filesystem.h"
#include "morv/core/argument_list.h"
#include "morv/core/configuration.h"
#include "morv/core/directories.h"
#include "morv/core/frame_requests.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/input_responders.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/data_file_fixture.h"
#include "morv/flow/game_flow.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/level/level_test_support.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/screens/automap.h"
#include "morv/screens/game_menus.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/menu_drawing.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/screens/title_picture.h"
#include "morv/test_support.h"

namespace
{
InputEvent KeyDown(int key)
{
    return InputEvent{kInputEventKeyDown, key, 0};
}

// A rectangle drawn as one quad, in virtual units (y downwards).
struct DrawnQuad
{
    float x1, y1, x2, y2;
    float Width() const { return x2 - x1; }
    float Height() const { return y2 - y1; }
};

// Every four-vertex primitive of the recorded calls, turned back into virtual units.
std::vector<DrawnQuad> ReadQuads(const std::vector<GLCall> &calls)
{
    std::vector<DrawnQuad> quads;
    std::vector<float> xs, ys;
    for (const GLCall &call : calls)
    {
        if (call.name == "glBegin")
        {
            xs.clear();
            ys.clear();
        }
        else if (call.name == "glVertex3fv")
        {
            xs.push_back((call.floats[0] - hud_draw_state.x_offset_) / hud_draw_state.x_scale_);
            ys.push_back((hud_draw_state.y_origin_ - call.floats[1]) / hud_draw_state.y_scale_);
            if (xs.size() == 4)
            {
                quads.push_back({*std::min_element(xs.begin(), xs.end()),
                                 *std::min_element(ys.begin(), ys.end()),
                                 *std::max_element(xs.begin(), xs.end()),
                                 *std::max_element(ys.begin(), ys.end())});
                xs.clear();
                ys.clear();
            }
        }
    }
    return quads;
}

// freedoom2's data (with the suite's add-ons) as the program loads it, on a window of its
// own, once per suite; the menus set up afresh for every test, and the configuration file in
// a scratch folder (closing the menus writes it).
class MenuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartSuite({}); }
    static void TearDownTestSuite() { StopSuite(); }

    static void StartSuite(const std::vector<FixtureLump> &add_on)
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            return;
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        folder_ = new TemporaryFolder();
        settings_ = new ScreenSettingsKeeper();
        const char *arguments[] = {"morvane"};
        InitializeArguments(1, arguments);
        window_ = OpenTestWindow(320, 200);
        saved_configuration_ = configuration_file;
        configuration_file = folder_->Join("morvane.cfg");
        ResetDefaults();  // the shipped key bindings
        std::vector<std::string> pwads;
        if (!add_on.empty())
            pwads.push_back(WriteWad(folder_->Join("add_on.wad"), "PWAD", add_on));
        StartProgramData(iwad_, pwads, folder_->Join("cache"), false);
    }
    static void StopSuite()
    {
        if (iwad_.empty())
            return;
        ClearEpisodeRows();
        // The styles and pictures go with the data: nothing of them is left behind for the
        // suites that follow.
        for (HudStyle **style : {&menu_style, &main_menu_style, &episode_style, &skill_style,
                                 &load_style, &save_style, &exit_style})
            *style = nullptr;
        for (Image **image :
             {&menu_image_title, &menu_image_new_game, &menu_image_skill, &menu_image_episode,
              &menu_image_cursor, &menu_image_slider_left, &menu_image_slider_middle,
              &menu_image_slider_right, &menu_image_slider_knob})
            *image = nullptr;
        for (const SoundEffect **sound : {&sound_menu_in, &sound_menu_out, &sound_menu_move,
                                          &sound_menu_select, &sound_menu_slider,
                                          &sound_menu_refused})
            *sound = nullptr;
        ShowMenuPage(&main_menu_page);
        hud_styles.Clear();
        font_container.Clear();
        StopProgramData();
        if (window_)
            CloseTestWindow();
        render_state->ForgetCachedState();
        configuration_file = saved_configuration_;
        delete settings_;
        delete folder_;
        settings_ = nullptr;
        folder_ = nullptr;
    }

    void SetUp() override
    {
        BindScreens();
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        ASSERT_TRUE(window_);
        RemoveFile(configuration_file);
        BeginDrawFrame();
        SetupMenus();
        BindGameFlowSeams();  // the screenshot keys ask the game flow
        game_action = kGameActionNothing;
        game_state = kGameStateTitleScreen;
        screenshot_requested = false;
        hud_messages.clear();
    }
    void TearDown() override
    {
        menu_active = false;
        delete defer_params;
        defer_params = nullptr;
        game_action = kGameActionNothing;
        game_state = kGameStateNothing;
        screenshot_requested = false;
        hud_messages.clear();
    }

    static bool Press(int key) { return HandleMenuInput(KeyDown(key)); }

    static std::string iwad_;
    static std::string saved_configuration_;
    static TemporaryFolder *folder_;
    static ScreenSettingsKeeper *settings_;
    static bool window_;
};

std::string MenuTest::iwad_;
std::string MenuTest::saved_configuration_;
TemporaryFolder *MenuTest::folder_ = nullptr;
ScreenSettingsKeeper *MenuTest::settings_ = nullptr;
bool MenuTest::window_ = false;

TEST_F(MenuTest, ASingleHelpGameHasFiveMainRowsLowerDown)
{
    EXPECT_FALSE(menu_active);
    EXPECT_EQ(current_menu_page, &main_menu_page);
    ASSERT_EQ(main_menu_page.item_count_, 5);
    EXPECT_EQ(main_menu_page.x_, 94);
    EXPECT_EQ(main_menu_page.y_, 72);
    const char *texts[] = {"New Game", "Options", "Load Game", "Save Game", "Quit Game"};
    const char keys[] = {'n', 'o', 'l', 's', 'q'};
    for (int row = 0; row < 5; row++)
    {
        EXPECT_EQ(main_menu_page.items_[row].text_, texts[row]) << row;
        EXPECT_EQ(main_menu_page.items_[row].alpha_key_, keys[row]) << row;
    }
    EXPECT_EQ(main_menu_page.items_[4].image_name_, "M_QUITG");
    EXPECT_EQ(skill_menu_page.previous_page_, &main_menu_page);
    EXPECT_EQ(skill_menu_page.last_item_, 2);
    EXPECT_EQ(first_help_page.x_, 330);
    EXPECT_EQ(first_help_page.y_, 165);
    EXPECT_EQ(help_picture_names[0], "HELP");
    EXPECT_EQ(help_picture_names[1], "CREDIT");
    // The stock pictures come from the IWAD: the pages are styled text.
    EXPECT_FALSE(custom_menu_main);
    EXPECT_FALSE(custom_menu_episode);
    EXPECT_FALSE(custom_menu_difficulty);
    EXPECT_EQ(*main_menu_page.style_, main_menu_style);
    EXPECT_NE(main_menu_style, menu_style);  // "MAIN MENU" is shipped
    EXPECT_EQ(load_style, save_style);
}

TEST_F(MenuTest, PageNavigationKeys)
{
    // No menu up: a key that is no shortcut is the game's.
    EXPECT_FALSE(Press('x'));
    EXPECT_FALSE(HandleMenuInput({kInputEventKeyUp, kKeyEscape, 0}));
    OpenMainMenu();
    ASSERT_TRUE(menu_active);
    EXPECT_EQ(item_on, 0);

    // A letter only moves the cursor to its row.
    EXPECT_TRUE(Press('q'));
    EXPECT_EQ(item_on, 4);
    EXPECT_TRUE(menu_active);
    EXPECT_EQ(current_menu_page, &main_menu_page);
    EXPECT_FALSE(Press('z'));  // no row has it: the game sees it
    EXPECT_EQ(item_on, 4);

    struct Step
    {
        int key;
        int row_after;
    };
    const Step steps[] = {
        {kKeyDownArrow, 0},        {kKeyUpArrow, 4},         {kKeyUpArrow, 3},
        {kKeyGamepadButton + 12, 4}, {kKeyGamepadButton + 11, 3}, {kKeyWheelDown, 4},
        {kKeyWheelDown, 0},        {kKeyWheelUp, 4},         {'n', 0},
    };
    for (const Step &step : steps)
    {
        EXPECT_TRUE(Press(step.key)) << step.key;
        EXPECT_EQ(item_on, step.row_after) << step.key;
    }

    // Backspace on the main page: consumed, nothing else.
    EXPECT_TRUE(Press(kKeyBackspace));
    EXPECT_TRUE(menu_active);
    EXPECT_EQ(current_menu_page, &main_menu_page);

    // The screenshot keys work with the menus up.
    EXPECT_TRUE(Press(kKeyF1));
    EXPECT_TRUE(screenshot_requested);

    // Escape closes the menus, remembers the row and writes the configuration file.
    Press(kKeyDownArrow);
    EXPECT_FALSE(TestPathExists(configuration_file));
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_FALSE(menu_active);
    EXPECT_EQ(main_menu_page.last_item_, 1);
    EXPECT_TRUE(TestPathExists(configuration_file));
    OpenMainMenu();
    EXPECT_EQ(item_on, 1);
}

// Pages of the test's own: the cursor loops end on a page where it can stop nowhere, and the
// wheel and the arrows turn a page of page-turning rows.
std::vector<int> turns;
void RecordTurn(int choice)
{
    turns.push_back(choice);
}

TEST_F(MenuTest, CursorLoopsAndPageTurns)
{
    MenuPageItem skipped[3];
    for (MenuPageItem &row : skipped)
        row.status_ = kMenuRowSkipped;
    MenuPage nowhere{3, nullptr, skipped, &menu_style, nullptr, 0, 0, 0};
    menu_active = true;
    ShowMenuPage(&nowhere);
    EXPECT_TRUE(Press(kKeyUpArrow));  // one full turn, then the loop ends
    EXPECT_TRUE(Press(kKeyDownArrow));
    EXPECT_TRUE(Press(kKeyWheelUp));
    EXPECT_EQ(item_on, 0);

    MenuPageItem slots[3];
    for (MenuPageItem &row : slots)
    {
        row.status_ = kMenuRowTurnsPages;
        row.routine_ = RecordTurn;
    }
    slots[1].status_ = kMenuRowSkipped;
    MenuPage turning{3, &main_menu_page, slots, &menu_style, nullptr, 0, 0, 0};
    ShowMenuPage(&turning);
    turns.clear();
    Press(kKeyWheelUp);  // row 0: back a page, the cursor to the last row
    EXPECT_EQ(item_on, 2);
    Press(kKeyUpArrow);  // row 1 is skipped
    EXPECT_EQ(item_on, 0);
    Press(kKeyRightArrow);
    Press(kKeyPageUp);
    Press(kKeyGamepadButton + 14);  // DPad Right
    ShowMenuPage(&turning);
    item_on = 2;
    Press(kKeyWheelDown);  // last row: forward a page, the cursor to row 0
    EXPECT_EQ(item_on, 0);
    Press(kKeyEnter);
    EXPECT_EQ(turns, (std::vector<int>{-1, -2, -1, -2, -2, 0}));
    EXPECT_EQ(turning.last_item_, 0);
    Press(kKeyGamepadButton + 1);  // B Button: back to the previous page
    EXPECT_EQ(current_menu_page, &main_menu_page);
}

TEST_F(MenuTest, NewGameGoesStraightToTheSkillPageOfTheOnlyEpisode)
{
    OpenMainMenu();
    EXPECT_TRUE(Press(kKeyEnter));
    // Only DOOM2's first map is in freedoom2: one row, keyed "1", with its description.
    ASSERT_EQ(episode_menu_page.item_count_, 1);
    EXPECT_EQ(episode_menu_page.items_[0].text_, "The Campaign");
    EXPECT_EQ(episode_menu_page.items_[0].alpha_key_, '1');
    EXPECT_EQ(current_menu_page, &skill_menu_page);
    EXPECT_EQ(item_on, 2);
    EXPECT_EQ(game_action, kGameActionNothing);

    // Back to the main page in a single-help game, and in again.
    EXPECT_TRUE(Press(kKeyBackspace));
    EXPECT_EQ(current_menu_page, &main_menu_page);
    Press(kKeyEnter);
    ASSERT_EQ(current_menu_page, &skill_menu_page);
    EXPECT_FALSE(TestPathExists(configuration_file));
    Press(kKeyEnter);
    EXPECT_EQ(game_action, kGameActionNewGame);
    ASSERT_NE(defer_params, nullptr);
    EXPECT_EQ(defer_params->skill_, 2);
    ASSERT_NE(defer_params->map_, nullptr);
    EXPECT_EQ(defer_params->map_->name_, "MAP01");
    EXPECT_EQ(defer_params->total_players_, 1);
    EXPECT_FALSE(menu_active);
    EXPECT_TRUE(TestPathExists(configuration_file));
}

TEST_F(MenuTest, TheHardestSkillAsksFirst)
{
    OpenMainMenu();
    Press(kKeyEnter);
    ASSERT_EQ(current_menu_page, &skill_menu_page);
    // "n", Escape and Space close the question without a game; a key that answers nothing
    // is the game's and the question stays.
    for (int no : {int('n'), kKeyEscape, kKeySpace})
    {
        EXPECT_TRUE(Press('n'));  // to row 4 (Nightmare, key "n")
        ASSERT_EQ(item_on, 4);
        EXPECT_TRUE(Press(kKeyEnter));
        ASSERT_EQ(message_state, kMenuMessageKeyQuestion);
        EXPECT_EQ(message_text, ddf_languages.GetText("NightMareCheck"));
        EXPECT_FALSE(Press('x'));
        EXPECT_EQ(message_state, kMenuMessageKeyQuestion);
        EXPECT_TRUE(Press(no));
        EXPECT_EQ(message_state, kMenuMessageNone) << no;
        EXPECT_TRUE(menu_active) << no;
        EXPECT_EQ(current_menu_page, &skill_menu_page) << no;
        EXPECT_EQ(game_action, kGameActionNothing) << no;
    }
    Press(kKeyEnter);
    EXPECT_TRUE(Press('y'));
    EXPECT_EQ(game_action, kGameActionNewGame);
    ASSERT_NE(defer_params, nullptr);
    EXPECT_EQ(defer_params->skill_, 4);
    EXPECT_FALSE(menu_active);
}

TEST_F(MenuTest, EndGameAsksInALevel)
{
    game_state = kGameStateLevel;
    EXPECT_TRUE(Press(kKeyF1 + 6));  // F7
    ASSERT_EQ(message_state, kMenuMessageKeyQuestion);
    EXPECT_EQ(message_text, ddf_languages.GetText("EndGameCheck"));
    EXPECT_TRUE(menu_active);
    EXPECT_TRUE(Press('n'));
    EXPECT_FALSE(menu_active);  // opened during play: no menu is left behind
    EXPECT_EQ(game_action, kGameActionNothing);
    Press(kKeyF1 + 6);
    EXPECT_TRUE(Press('y'));
    EXPECT_EQ(game_action, kGameActionEndGame);
    EXPECT_FALSE(menu_active);
}

TEST_F(MenuTest, EpisodeChoicesAndTheirFailures)
{
    GameDefinition *doom2 = game_definitions.FindByName("DOOM2");
    ASSERT_NE(doom2, nullptr);

    // A game that skips the skill page starts at skill 2 at once.
    doom2->no_skill_menu_ = true;
    OpenMainMenu();
    Press(kKeyEnter);
    doom2->no_skill_menu_ = false;
    EXPECT_EQ(game_action, kGameActionNewGame);
    ASSERT_NE(defer_params, nullptr);
    EXPECT_EQ(defer_params->skill_, 2);
    EXPECT_FALSE(menu_active);
    delete defer_params;
    defer_params = nullptr;
    game_action = kGameActionNothing;

    // A row whose text no longer names a game: a warning, the menus close, no game.
    MessageCapture capture;
    OpenMainMenu();
    episode_menu_page.items_[0].text_ = "Nowhere";
    StartGameAtSkill(1);
    EXPECT_NE(capture.Text().find("Internal Error: no episode for 'Nowhere'."),
              std::string::npos)
        << capture.Text();
    EXPECT_FALSE(menu_active);
    EXPECT_EQ(game_action, kGameActionNothing);

    // A game whose first map is found nowhere.
    episode_menu_page.items_[0].text_ = "The Campaign";
    const std::string first_map = doom2->first_map_;
    doom2->first_map_ = "NOMAP77";
    StartGameAtSkill(1);
    doom2->first_map_ = first_map;
    EXPECT_NE(capture.Text().find("Cannot find map for 'NOMAP77' (episode The Campaign)"),
              std::string::npos)
        << capture.Text();
    EXPECT_EQ(game_action, kGameActionNothing);
}

TEST_F(MenuTest, ShortcutKeysWithoutAMenu)
{
    // Eleven brightness steps come back round; from 10 the next is 0, told as -50.
    sector_brightness_correction.SetInt(5);
    const int gamma_key = kKeyF11;
    for (int press = 0; press < 11; press++)
        EXPECT_TRUE(Press(gamma_key));
    EXPECT_EQ(sector_brightness_correction.value_, 5);
    // Each step is told as a HUD message.
    sector_brightness_correction.SetInt(10);
    const char *told[] = {"-50", "-40", "-30", "-20", "-10", "Default", "+10"};
    for (const char *value : told)
    {
        Press(gamma_key);
        ASSERT_FALSE(hud_messages.empty());
        EXPECT_EQ(hud_messages.front().text, std::string("Sector brightness ") + value);
    }
    EXPECT_EQ(sector_brightness_correction.value_, 6);
    sector_brightness_correction.ResetToDefault();
    EXPECT_FALSE(menu_active);

    // Minus and Equals step the HUD variant, unless the automap wants them for its zoom.
    screen_hud = 0;
    EXPECT_TRUE(Press(kKeyMinus));
    EXPECT_EQ(screen_hud, 119);
    EXPECT_TRUE(Press(kKeyEquals));
    EXPECT_EQ(screen_hud, 0);
    automap_active = true;
    EXPECT_FALSE(Press(kKeyMinus));
    EXPECT_FALSE(Press(kKeyEquals));
    automap_active = false;
    EXPECT_EQ(screen_hud, 0);

    // A key bound to the screenshot other than F1 is the game's.
    const int saved_screenshot = key_screenshot;
    key_screenshot = 'k';
    EXPECT_FALSE(Press('k'));
    key_screenshot = saved_screenshot;

    // End game outside a level is refused and opens nothing.
    EXPECT_TRUE(Press(kKeyF1 + 6));  // F7
    EXPECT_FALSE(menu_active);

    // Escape opens the main page on its remembered row.
    main_menu_page.last_item_ = 3;
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_TRUE(menu_active);
    EXPECT_EQ(current_menu_page, &main_menu_page);
    EXPECT_EQ(item_on, 3);
}

TEST_F(MenuTest, AnUnknownLanguageIsToldByTheTicker)
{
    MessageCapture capture;
    language.SetText("KLINGONESE");
    TickMenus();
    EXPECT_NE(capture.Text().find("Unknown language: KLINGONESE"), std::string::npos);
    language.ResetToDefault();
    TickMenus();
    EXPECT_EQ(language.modified_, 0);
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
}

// ---- Drawing --------------------------------------------------------------------------

class MenuDrawingTest : public MenuTest
{
protected:
    // Draws with the GL calls recorded and returns the quads drawn.
    template <typename Draw>
    std::vector<DrawnQuad> Record(Draw draw)
    {
        GLRecorder recorder;
        draw();
        return ReadQuads(recorder.calls());
    }
    // A copy of the main page's style with the given changes, loaded for drawing.
    HudStyle *StyleWith(void (*change)(StyleDefinition *))
    {
        definitions_.push_back(std::make_unique<StyleDefinition>(*main_menu_style->definition_));
        change(definitions_.back().get());
        styles_.push_back(std::make_unique<HudStyle>(definitions_.back().get()));
        styles_.back()->Load();
        return styles_.back().get();
    }
    // Rows of the test's texts on a page of its own, made current.
    void ShowTextPage(const std::vector<std::string> &texts)
    {
        rows_.assign(texts.size(), MenuPageItem{});
        for (size_t i = 0; i < texts.size(); i++)
        {
            rows_[i].status_ = kMenuRowSelectable;
            rows_[i].text_ = texts[i];
        }
        page_ = MenuPage{static_cast<int>(rows_.size()), nullptr, rows_.data(), &menu_style,
                         nullptr, 50, 60, 0};
        ShowMenuPage(&page_);
    }
    std::vector<std::unique_ptr<StyleDefinition>> definitions_;
    std::vector<std::unique_ptr<HudStyle>> styles_;
    std::vector<MenuPageItem> rows_;
    MenuPage page_;
};

// The leftmost x of the quads whose top lies in a row's band.
float RowLeft(const std::vector<DrawnQuad> &quads, const MenuPageItem &row)
{
    float left = 1e9f;
    for (const DrawnQuad &quad : quads)
        if (quad.y1 >= row.y_ - 2 && quad.y1 < row.y_ + row.height_ - 1)
            left = std::min(left, quad.x1);
    return left;
}

TEST_F(MenuDrawingTest, RightAlignedRowsEndTogether)
{
    HudStyle *left = StyleWith([](StyleDefinition *d) {
        d->entry_alignment_ = kStyleAlignLeft;
        d->text_[kTextStyleSelected].font_ = nullptr;
    });
    HudStyle *right = StyleWith([](StyleDefinition *d) {
        d->entry_alignment_ = kStyleAlignRight;
        d->text_[kTextStyleSelected].font_ = nullptr;
    });
    ShowTextPage({"I", "WIDE ROW", "MID"});
    const std::vector<DrawnQuad> at_left = Record([&] { DrawMenuItems(left, false); });
    std::vector<float> lefts;
    for (const MenuPageItem &row : rows_)
        lefts.push_back(RowLeft(at_left, row));
    const std::vector<DrawnQuad> at_right = Record([&] { DrawMenuItems(right, false); });
    ASSERT_GT(widest_item_width, rows_[0].width_);
    EXPECT_FLOAT_EQ(widest_item_width, rows_[1].width_);
    for (size_t i = 0; i < rows_.size(); i++)
    {
        // Each row moved right by what it lacks of the widest: the right ends line up.
        EXPECT_NEAR(RowLeft(at_right, rows_[i]) - lefts[i],
                    static_cast<int>(widest_item_width - rows_[i].width_), 1.01f)
            << i;
    }
}

TEST_F(MenuDrawingTest, CursorsOnBothSidesOfACentredRow)
{
    HudStyle *style = StyleWith([](StyleDefinition *d) {
        d->entry_alignment_ = kStyleAlignCenter;
        d->cursor_.alignment_ = kStyleAlignBoth;
        d->text_[kTextStyleSelected].font_ = nullptr;
    });
    ShowTextPage({"NEW GAME", "OPTIONS"});
    item_on = 1;
    Record([&] { DrawMenuItems(style, false); });
    const std::vector<DrawnQuad> quads = Record([&] { DrawMenuCursor(style, false); });
    ASSERT_EQ(quads.size(), 2u);
    const MenuPageItem &row = rows_[1];
    const float cw = quads[0].Width();
    EXPECT_NEAR(quads[1].Width(), cw, 0.01f);
    const float gap = 0.2f * cw;
    const float w = row.width_;
    // Both cursors sit gap away from the text (positions kept in whole units).
    EXPECT_NEAR(quads[0].x2, static_cast<int>(row.x_ - gap), 1.01f);
    EXPECT_NEAR(quads[1].x1, static_cast<int>(row.x_ + w + gap), 1.01f);
    EXPECT_NEAR(row.x_ - quads[0].x2, quads[1].x1 - (row.x_ + w), 1.01f);
}

TEST_F(MenuDrawingTest, AnUnscaledSkullKeepsItsHeightAndCentresTheRow)
{
    HudStyle *style = StyleWith([](StyleDefinition *d) { d->cursor_.scaling_ = false; });
    ShowTextPage({"ONE", "TWO"});
    Record([&] { DrawMenuItems(style, false); });
    const int row_y = rows_[0].y_;
    const float text_height = cursor_height;
    Image *skull = menu_image_cursor;
    ASSERT_NE(skull, nullptr);
    const float skull_height = skull->height_ * skull->scale_y_;
    ASSERT_GT(skull_height, text_height);
    const std::vector<DrawnQuad> quads = Record([&] { DrawMenuCursor(style, false); });
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].Height(), skull_height, 0.01f);
    EXPECT_NEAR(quads[0].Width(), skull->width_ * skull->scale_x_, 0.01f);
    const int moved = static_cast<int16_t>(static_cast<int>(row_y - (skull_height - text_height) * 0.5f));
    EXPECT_NEAR(quads[0].y1, moved, 0.01f);
    EXPECT_EQ(rows_[0].y_, moved);

    // With scaling the skull takes the row's height.
    HudStyle *scaled = StyleWith([](StyleDefinition *d) { d->cursor_.scaling_ = true; });
    Record([&] { DrawMenuItems(scaled, false); });
    const std::vector<DrawnQuad> fitted = Record([&] { DrawMenuCursor(scaled, false); });
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_NEAR(fitted[0].Height(), text_height, 0.01f);
}

TEST_F(MenuDrawingTest, PatchSliderPiecesAndKnob)
{
    const int x = 100, y = 50;
    const std::vector<DrawnQuad> quads =
        Record([&] { DrawMenuSlider(x, y, 0.55f, 0.1f, 2, 0, 1, "%1.1f"); });
    // Left end, 12 middle pieces, right end, knob, then the label's glyphs.
    ASSERT_GE(quads.size(), 15u);
    const Image *left = menu_image_slider_left;
    const float base = quads[0].x1 + left->offset_x_ * left->scale_x_;
    EXPECT_NEAR(base, x, 0.01f);
    for (int piece = 1; piece <= 12; piece++)
    {
        const Image *middle = menu_image_slider_middle;
        EXPECT_NEAR(quads[piece].x1 + middle->offset_x_ * middle->scale_x_, x + 4 * piece, 0.01f)
            << piece;
        EXPECT_NEAR(quads[piece].Width(), 5, 0.01f);
    }
    const Image *right = menu_image_slider_right;
    EXPECT_NEAR(quads[13].x1 + right->offset_x_ * right->scale_x_, x + 52, 0.01f);
    // 0.55 draws as 0.5: five steps of five units.
    const Image *knob = menu_image_slider_knob;
    EXPECT_NEAR(quads[14].x1 + knob->offset_x_ * knob->scale_x_, x + 1 + 25, 0.01f);
    ASSERT_GT(quads.size(), 15u);
    float label = 1e9f;
    for (size_t i = 15; i < quads.size(); i++)
        label = std::min(label, quads[i].x1);
    EXPECT_GE(label, x + 60 - 1);
    EXPECT_LT(label, x + 64);
}

TEST_F(MenuDrawingTest, TheBackdropIsForTheSaveAndLoadPagesOnly)
{
    Image *saved_backdrop = menu_backdrop;
    menu_backdrop = ImageLookup("TITLEPIC", kImageKindGraphic, kLookupNullIfMissing);
    ASSERT_NE(menu_backdrop, nullptr);
    // The black box behind the backdrop covers the whole window, borders included.
    auto reaches_the_borders = [](const std::vector<DrawnQuad> &quads)
    {
        for (const DrawnQuad &quad : quads)
            if (quad.x1 <= hud_draw_state.x_left_ + 0.5f && quad.y1 <= 0.5f &&
                quad.x2 >= hud_draw_state.x_right_ - 0.5f && quad.y2 >= 199.5f)
                return true;
        return false;
    };
    menu_active = true;
    ShowMenuPage(&main_menu_page);
    EXPECT_FALSE(reaches_the_borders(Record(DrawMenus)));
    ShowMenuPage(&save_menu_page);
    EXPECT_TRUE(reaches_the_borders(Record(DrawMenus)));
    use_menu_backdrop.SetInt(0);
    EXPECT_FALSE(reaches_the_borders(Record(DrawMenus)));
    use_menu_backdrop.ResetToDefault();
    menu_backdrop = saved_backdrop;
}

TEST_F(MenuDrawingTest, TextRowsOfTheMainPage)
{
    menu_active = true;
    ShowMenuPage(&main_menu_page);
    Record(DrawMenus);
    const float h = main_menu_style->fonts_[kTextStyleText]->GetCellHeight();
    for (int row = 0; row < main_menu_page.item_count_; row++)
    {
        EXPECT_EQ(main_menu_page.items_[row].x_, 94) << row;
        EXPECT_EQ(main_menu_page.items_[row].y_, static_cast<int>(72 + row * (1 + h))) << row;
    }
}

// A fixture PWAD with its own main page pictures: the main page switches to graphics.
class AddOnGraphicsMenuTest : public MenuDrawingTest
{
protected:
    static void SetUpTestSuite()
    {
        // A 20 x 10 patch of palette index 4, offsets 0.
        std::string patch(8 + 20 * 4, '\0');
        patch[0] = 20;
        patch[2] = 10;
        for (int column = 0; column < 20; column++)
        {
            const uint32_t offset = static_cast<uint32_t>(patch.size());
            patch[8 + column * 4] = static_cast<char>(offset & 255);
            patch[9 + column * 4] = static_cast<char>(offset >> 8);
            patch += std::string("\x00\x0a\x00", 3) + std::string(10, '\x04') + "\x00\xff";
        }
        // The main page switches on its Load Game picture; its own New Game picture is shown.
        StartSuite({{"M_NGAME", patch}, {"M_LOADG", patch}});
    }
};

TEST_F(AddOnGraphicsMenuTest, TheMainPageDrawsItsRowsAsGraphics)
{
    EXPECT_TRUE(custom_menu_main);
    EXPECT_FALSE(custom_menu_difficulty);
    menu_active = true;
    ShowMenuPage(&main_menu_page);
    const std::vector<DrawnQuad> quads = Record(DrawMenus);
    const MenuPageItem &row = main_menu_page.items_[0];
    ASSERT_NE(row.image_, nullptr);
    EXPECT_FLOAT_EQ(row.width_, 20);
    EXPECT_FLOAT_EQ(row.height_, 10);
    bool found = false;
    for (const DrawnQuad &quad : quads)
        found |= std::fabs(quad.x1 - row.x_) < 0.01f && std::fabs(quad.y1 - row.y_) < 0.01f &&
                 std::fabs(quad.Width() - 20) < 0.01f && std::fabs(quad.Height() - 10) < 0.01f;
    EXPECT_TRUE(found);
}
}  // namespace
