// The option menus without data: key capture on the binding pages, the page chain, sliders
// and switches on their real variables, the gameplay flags against a level that forces some,
// and the list choices with their fall-backs.

#include "morv/screens/option_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ddf/language.h"
#include "ddf/level.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/data/game_table.h"
#include "morv/flow/game_flow.h"
#include "morv/render/crosshairs.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/screen_modes.h"
#include "morv/rules/bots.h"
#include "morv/screens/bot_match_menu.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/option_actions.h"
#include "morv/screens/option_pages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/midi_synth.h"
#include "morv/test_support.h"

namespace
{
// Feeds key-down events straight to the option menu's and the bot match page's input handlers,
// then checks the globals those handlers write. Pages, flags, bindings and console variables are
// process-wide, so the fixture sets a known start before a test and restores what it saved
// afterwards. Variables and lists that the fixture does not cover are put back at the end of the
// tests that replace them.
constexpr int kKeyA = 'a';
constexpr int kKeyB = 'b';
constexpr int kKeyC = 'c';

// Packs two key codes into one integer, the first in the low 16 bits and the second in the high
// 16. Binding('a', 'b') is 97 | 98 << 16 = 6422625. A lone key has an empty high half, so its
// plain code already is a binding, and 0 means no key.
int Binding(int first, int second)
{
    return first | (second << 16);
}

class OptionMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BindScreens();
        // The path has to be saved before it is redirected. Leaving the option menu writes the
        // configuration, and the temporary folder keeps that write away from the real file.
        saved_configuration_ = configuration_file;
        configuration_file = folder_.Join("morvane.cfg");
        saved_flags_ = user_game_flags;
        option_menu_on = true;
        awaiting_key = false;
        current_option_page = &main_option_page;
        key_page_index = 0;
        current_map = nullptr;
        game_skill = 2;
    }
    void TearDown() override
    {
        option_menu_on = false;
        awaiting_key = false;
        menu_active = false;
        current_option_page = &main_option_page;
        key_page_index = 0;
        // The gameplay flag tests point this at a LevelDefinition on their own stack, so it must
        // not outlive the test body.
        current_map = nullptr;
        game_skill = 2;
        user_game_flags = saved_flags_;
        // Only the user's flags were saved. The level and base sets are filled from that same
        // copy, so the three sets agree when the next test begins.
        level_game_flags = saved_flags_;
        game_base_flags = saved_flags_;
        configuration_file = saved_configuration_;
    }

    // The key goes in twice, once inside the event and once as the handler's separate argument.
    // The result tells whether the menu consumed it.
    static bool Press(int key) { return HandleOptionMenuInput({kInputEventKeyDown, key, 0}, key); }

    // The page shown with its cursor on the row.
    static OptionMenuItem &Select(OptionMenu &page, int row)
    {
        // Sets page and cursor directly instead of walking there, so spacer rows do not matter.
        // key_page_index is left alone: a test that moves between key pages must select the page
        // that this index already names.
        current_option_page = &page;
        page.cursor_ = row;
        return page.rows_[row];
    }

    TemporaryFolder folder_;
    std::string saved_configuration_;
    GameFlags saved_flags_;
};

// ---- Key bindings ------------------------------------------------------------------------

TEST_F(OptionMenuTest, CapturedKeysChangeTheBindingAsTheTableSays)
{
    struct Case
    {
        const char *name;
        int before;
        int key;
        int after;
    };
    // The older key sits in the low half. With a and b bound, pressing c moves b down to the low
    // half and puts c in the high half. Pressing a key that is already bound removes it, and a
    // remaining second key moves down to become the first.
    const Case cases[] = {
        {"the first key of two leaves the second", Binding(kKeyA, kKeyB), kKeyA, kKeyB},
        {"the second key of two leaves the first", Binding(kKeyA, kKeyB), kKeyB, kKeyA},
        {"a third key drops the oldest", Binding(kKeyA, kKeyB), kKeyC, Binding(kKeyB, kKeyC)},
        {"an empty binding takes the key", 0, kKeyC, kKeyC},
        {"a single key gets a second", kKeyA, kKeyC, Binding(kKeyA, kKeyC)},
        {"the only key pressed again clears it", kKeyA, kKeyA, 0},
        {"a mouse button binds like a key", kKeyA, kKeyMouse1, Binding(kKeyA, kKeyMouse1)},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        // The binding is written afresh for each case, so no case depends on the result of the one
        // before.
        key_fire = test.before;
        Select(*key_binding_pages[1], 0);  // "Primary Attack"
        // This Enter only starts the wait and is not itself bound. The next key pressed is the one
        // captured.
        EXPECT_TRUE(Press(kKeyEnter));
        EXPECT_TRUE(awaiting_key);
        EXPECT_TRUE(Press(test.key));
        EXPECT_FALSE(awaiting_key);
        EXPECT_EQ(key_fire, test.after);
    }
}

TEST_F(OptionMenuTest, EscapeDuringCaptureKeepsTheBindingAndBackspaceClearsIt)
{
    key_use = Binding(kKeyA, kKeyB);
    Select(*key_binding_pages[3], 0);  // "Use Item" of Other Keys
    Press(kKeyEnter);
    // While a key is awaited, Escape is neither bound nor treated as the back key. It ends the
    // wait and is still reported as consumed.
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_FALSE(awaiting_key);
    EXPECT_EQ(key_use, Binding(kKeyA, kKeyB));
    EXPECT_EQ(current_option_page, key_binding_pages[3]);  // the wait ended, the page stays
    EXPECT_EQ(KeyBindingText(key_use), "a or b");

    // No capture is running at this point, so Backspace acts on the selected row and removes both
    // keys at once.
    EXPECT_TRUE(Press(kKeyBackspace));
    EXPECT_EQ(key_use, 0);
    EXPECT_EQ(KeyBindingText(key_use), "---");
    EXPECT_EQ(KeyBindingText(kKeyEnter), "Enter");
}

TEST_F(OptionMenuTest, LeftAndRightWalkTheKeyPagesAndStopAtTheEnds)
{
    // Opens the page that key_page_index names, which SetUp set to 0.
    ShowKeyBindingPage(kKeyEnter, nullptr);
    EXPECT_EQ(current_option_page, key_binding_pages[0]);
    // At the first page Left is still consumed, but it does not wrap round to the last page.
    EXPECT_TRUE(Press(kKeyLeftArrow));
    EXPECT_EQ(key_page_index, 0);
    EXPECT_EQ(current_option_page, key_binding_pages[0]);
    for (int page = 1; page < kTotalKeyBindingPages; page++)
    {
        EXPECT_TRUE(Press(kKeyRightArrow));
        EXPECT_EQ(key_page_index, page);
        EXPECT_EQ(current_option_page, key_binding_pages[page]);
    }
    // One press more than there are pages to walk: the index has to stay on the last valid entry
    // of key_binding_pages.
    EXPECT_TRUE(Press(kKeyRightArrow));
    EXPECT_EQ(key_page_index, kTotalKeyBindingPages - 1);
    // The Controls row reopens the last key page shown, also after the menu closed.
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_EQ(current_option_page, &main_option_page);
    // Row 0 leads to the key pages. Escape left key_page_index unchanged, which is how the last
    // page is found again.
    main_option_page.cursor_ = 0;
    EXPECT_TRUE(Press(kKeyEnter));
    EXPECT_EQ(current_option_page, key_binding_pages[kTotalKeyBindingPages - 1]);
}

TEST_F(OptionMenuTest, TheWheelPassesFromTheLastRowOfAKeyPageToTheFirstOfTheNext)
{
    OptionMenu &movement = *key_binding_pages[0];
    // key_page_index is 0 here and matches this page, as the step to the next page is counted from
    // the index.
    Select(movement, movement.row_count_ - 1);
    EXPECT_TRUE(Press(kKeyWheelDown));
    EXPECT_EQ(key_page_index, 1);
    EXPECT_EQ(current_option_page, key_binding_pages[1]);
    EXPECT_EQ(key_binding_pages[1]->cursor_, 0);
    // And back up: the last row of the previous page.
    EXPECT_TRUE(Press(kKeyWheelUp));
    EXPECT_EQ(key_page_index, 0);
    EXPECT_EQ(movement.cursor_, movement.row_count_ - 1);
    // Inside a page the wheel skips the spacer rows like the arrows.
    movement.cursor_ = 1;
    Press(kKeyWheelDown);
    // Row 2 is a spacer, so a single notch goes from 1 to 3.
    EXPECT_EQ(movement.cursor_, 3);
    // On the first page the wheel up from the first row goes to its own last row.
    movement.cursor_ = 0;
    Press(kKeyWheelUp);
    EXPECT_EQ(key_page_index, 0);
    EXPECT_EQ(movement.cursor_, movement.row_count_ - 1);
}

// ---- Cursor and pages --------------------------------------------------------------------

TEST_F(OptionMenuTest, PagesOpenOnTheirRememberedRows)
{
    EXPECT_EQ(main_option_page.cursor_, 0);
    EXPECT_STREQ(main_option_page.rows_[0].label_, "MenuBinding");
    // The row is found through the page's own cursor and not through a fixed number, so the check
    // still holds if rows are added above it.
    EXPECT_STREQ(controller_option_page.rows_[controller_option_page.cursor_].label_,
                 "Mouse Y Axis");
    EXPECT_STREQ(screen_mode_option_page.rows_[screen_mode_option_page.cursor_].label_, "New Mode");
    // Up from the first row wraps past the spacers to the last row, Down back.
    Select(main_option_page, 0);
    Press(kKeyUpArrow);
    EXPECT_EQ(main_option_page.cursor_, main_option_page.row_count_ - 1);
    Press(kKeyDownArrow);
    EXPECT_EQ(main_option_page.cursor_, 0);
    Select(main_option_page, 5);
    Press(kKeyDownArrow);
    EXPECT_EQ(main_option_page.cursor_, 7);  // row 6 is a spacer
}

TEST_F(OptionMenuTest, ACursorOnAPageWithoutSelectableRowsStaysPut)
{
    // Default-constructed items serve as spacers. With no selectable row at all, a search for the
    // next one has to give up after a full round, or this test would hang.
    OptionMenuItem spacers[3];
    OptionMenu page;
    page.rows_ = spacers;
    page.row_count_ = 3;
    page.cursor_ = 1;
    current_option_page = &page;
    EXPECT_TRUE(Press(kKeyDownArrow));
    EXPECT_TRUE(Press(kKeyUpArrow));
    EXPECT_EQ(page.cursor_, 1);
    EXPECT_FALSE(Press(kKeyEnter));  // a spacer row takes no activation
    // The page is a local object, so the global pointer is moved off it before it goes out of
    // scope.
    current_option_page = &main_option_page;
}

TEST_F(OptionMenuTest, TheBackKeysReturnToTheMainPageAndThenLeave)
{
    menu_active = true;
    // The argument decides where the last Escape leads: after 0 it returns to the main menu with
    // menu_active still set, after 1 it closes the menus entirely.
    EnterOptionMenu(0);  // from the main menu's Options row
    Select(video_option_page, 0);
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_EQ(current_option_page, &main_option_page);
    EXPECT_TRUE(option_menu_on);
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_FALSE(option_menu_on);
    EXPECT_TRUE(menu_active);  // back in the main menu

    EnterOptionMenu(1);  // the options key
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_FALSE(option_menu_on);
    EXPECT_FALSE(menu_active);
    // The fixture's temporary path did not exist before, so the file shows that leaving the
    // options wrote the settings.
    EXPECT_TRUE(TestPathExists(configuration_file));

    menu_active = true;
    // Opened directly, the volume page needs one Escape to leave everything, where the video page
    // above needed two. The current page is also set back to the main page for the next opening.
    ShowVolumePage();
    EXPECT_EQ(current_option_page, &volume_option_page);
    EXPECT_TRUE(Press(kKeyEscape));
    EXPECT_FALSE(menu_active);
    EXPECT_EQ(current_option_page, &main_option_page);
}

// ---- Sliders and switches ----------------------------------------------------------------

TEST_F(OptionMenuTest, ASliderSnapsToItsStepBeforeStepping)
{
    Select(volume_option_page, 0);
    // 0.97 snaps to 0.95, then steps: 1.0 up, 0.9 down.
    sound_effect_volume.SetFloat(0.97f);
    Press(kKeyLeftArrow);
    EXPECT_NEAR(sound_effect_volume.float_value_, 0.90f, 1e-6);
    sound_effect_volume.SetFloat(0.97f);
    Press(kKeyEnter);
    EXPECT_NEAR(sound_effect_volume.float_value_, 1.0f, 1e-6);
    // At the maximum the value cannot show whether anything was written, so the change counter is
    // compared instead.
    const int changes = sound_effect_volume.modified_;
    Press(kKeyEnter);
    EXPECT_NEAR(sound_effect_volume.float_value_, 1.0f, 1e-6);
    EXPECT_EQ(sound_effect_volume.modified_, changes + 1);  // the action still ran
    // Down to the minimum and no further.
    for (int step = 0; step < 25; step++)
        Press(kKeyLeftArrow);
    // Twenty steps of 0.05 lead from 1.0 to 0, so the last five presses test the stop.
    EXPECT_NEAR(sound_effect_volume.float_value_, 0.0f, 1e-6);
    sound_effect_volume.ResetToDefault();
}

TEST_F(OptionMenuTest, DeadZoneSlidersStopAtTheEndsTheirVariablesAccept)
{
    for (int row = 10; row <= 15; row++)
    {
        // Rows 10 to 15 must each carry a console variable, because the pointer is dereferenced
        // unchecked. Inserting a row above them means changing the loop's bounds too.
        ConsoleVariable &variable = *Select(controller_option_page, row).variable_;
        SCOPED_TRACE(variable.name_);
        variable.SetFloat(0.02f);
        Press(kKeyLeftArrow);
        Press(kKeyLeftArrow);
        // The end is one hundredth away from the starting value, and two presses must not carry
        // the value past it.
        EXPECT_NEAR(variable.float_value_, 0.01f, 1e-6);
        variable.SetFloat(0.98f);
        Press(kKeyRightArrow);
        Press(kKeyRightArrow);
        EXPECT_NEAR(variable.float_value_, 0.99f, 1e-6);  // not reset to its default
        variable.ResetToDefault();
    }
}

TEST_F(OptionMenuTest, ThePreferredGameRowCyclesOneToEighteenWithTheGameTitles)
{
    OptionMenuItem &row = Select(main_option_page, 12);
    // Starts on the last game, so Right has to wrap from 18 to 1 and not to 0. The titles are read
    // from game_checks with the value itself as index, which leaves entry 0 outside the cycle.
    preferred_game.SetInt(18);
    Press(kKeyRightArrow);
    EXPECT_EQ(preferred_game.value_, 1);
    EXPECT_EQ(OptionMenuRowValueText(row), game_checks[1].title);
    Press(kKeyLeftArrow);
    EXPECT_EQ(preferred_game.value_, 18);
    EXPECT_EQ(OptionMenuRowValueText(row), game_checks[18].title);
    preferred_game.ResetToDefault();
}

TEST_F(OptionMenuTest, SwitchesWrapAndAValuePastTheListIsInvalid)
{
    OptionMenuItem &row = Select(video_option_page, 11);  // "Wipe method"
    // An assertion that stops the test, since everything below writes wipe_method and would prove
    // nothing if the row numbers had shifted.
    ASSERT_EQ(row.value_.number, &wipe_method);
    // The position in this array is the value of wipe_method, so the order has to match the row's
    // own list of choices.
    const char *names[] = {"None",   "Melt", "Crossfade", "Pixelfade", "Top",
                           "Bottom", "Left", "Right",     "Spooky",    "Doors"};
    wipe_method = 0;
    for (int step = 1; step <= 10; step++)
    {
        Press(kKeyRightArrow);
        // Ten presses pass through 1 to 9, and the tenth wraps to 0, since 10 % 10 is 0.
        EXPECT_EQ(wipe_method, step % 10);
        EXPECT_EQ(OptionMenuGetCurrentSwitchValue(row), names[step % 10]);
    }
    Press(kKeyLeftArrow);
    EXPECT_EQ(wipe_method, 9);
    // Ten is the first value past the ten names and reads as "Invalid". A negative value is
    // treated differently and reads as the first name.
    wipe_method = 10;
    EXPECT_EQ(OptionMenuGetCurrentSwitchValue(row), "Invalid");
    wipe_method = -1;
    EXPECT_EQ(OptionMenuGetCurrentSwitchValue(row), "None");
    wipe_method = 1;
    // The row is a slider, which makes the call fatal. GoogleTest runs the statement in a child
    // process and matches the message against its error output, so the test program itself goes
    // on.
    EXPECT_DEATH(OptionMenuGetCurrentSwitchValue(volume_option_page.rows_[0]),
                 "Menu item type is not a switch!");
}

TEST_F(OptionMenuTest, DrawDistanceCullingFlipsItsIntegerVariable)
{
    OptionMenuItem &row = Select(performance_option_page, 1);
    draw_culling.SetInt(0);
    Press(kKeyEnter);
    EXPECT_EQ(draw_culling.value_, 1);
    // Number and text are checked together because the variable stores both. Flipping the integer
    // alone would leave a stale text behind.
    EXPECT_EQ(draw_culling.text_, "1");
    EXPECT_EQ(OptionMenuGetCurrentSwitchValue(row), "On");
    // With only two values, Left flips the switch just as Enter does.
    Press(kKeyLeftArrow);
    EXPECT_EQ(draw_culling.value_, 0);
    EXPECT_EQ(draw_culling.text_, "0");
    EXPECT_EQ(OptionMenuGetCurrentSwitchValue(row), "Off");
}

// ---- Gameplay flags ----------------------------------------------------------------------

TEST_F(OptionMenuTest, AFlagTheLevelForcesChangesOnlyTheSavedChoice)
{
    LevelDefinition level;
    level.force_on_ = kLevelFeatureJumping;
    current_map = &level;
    // All three flag sets start with jumping on. The key press can therefore be seen to change the
    // user's set while the forced level set stays as it was.
    user_game_flags.jumping_ = level_game_flags.jumping_ = game_base_flags.jumping_ = true;
    user_game_flags.crouching_ = level_game_flags.crouching_ = true;
    Select(gameplay_option_page, 3);  // Jumping
    Press(kKeyEnter);
    EXPECT_FALSE(user_game_flags.jumping_);
    EXPECT_TRUE(level_game_flags.jumping_);
    Select(gameplay_option_page, 4);  // Crouching: not forced here
    Press(kKeyEnter);
    EXPECT_FALSE(user_game_flags.crouching_);
    EXPECT_FALSE(level_game_flags.crouching_);

    // The next level, which forces nothing, starts from the changed choices.
    LevelDefinition next;
    // The merge takes the level as its argument, so current_map may still point at the first one.
    // With nothing forced, the level flags follow the user's new choices.
    MergeLevelGameFlags(next);
    EXPECT_FALSE(level_game_flags.jumping_);
    EXPECT_FALSE(level_game_flags.crouching_);
}

TEST_F(OptionMenuTest, AtTheHardestSkillRespawnAndFastMonstersChangeOnlyTheSavedChoice)
{
    // This level forces nothing, so only the skill can hold a flag back.
    LevelDefinition level;
    current_map = &level;
    game_skill = kSkillNightmare;
    level_game_flags.respawn_ = level_game_flags.fast_monsters_ = true;
    game_base_flags.respawn_ = game_base_flags.fast_monsters_ = true;
    user_game_flags.respawn_ = user_game_flags.fast_monsters_ = true;
    // Item respawn starts off, unlike the other two, so its change shows as a switch to on in both
    // sets.
    user_game_flags.item_respawn_ = level_game_flags.item_respawn_ = false;
    Select(gameplay_option_page, 13);  // Respawn Enemies
    Press(kKeyEnter);
    Select(gameplay_option_page, 16);  // Fast Monsters
    Press(kKeyEnter);
    Select(gameplay_option_page, 15);  // Item Respawn: not refused
    Press(kKeyEnter);
    EXPECT_FALSE(user_game_flags.respawn_);
    EXPECT_FALSE(user_game_flags.fast_monsters_);
    EXPECT_TRUE(level_game_flags.respawn_);
    EXPECT_TRUE(level_game_flags.fast_monsters_);
    EXPECT_TRUE(user_game_flags.item_respawn_);
    EXPECT_TRUE(level_game_flags.item_respawn_);
    // The user's fast_monsters_ is off by now, so finding it on after the merge shows that the
    // skill forces it again. Item respawn comes through from the user's choice.
    MergeLevelGameFlags(level);  // the next level keeps the hardest skill's forcing
    EXPECT_TRUE(level_game_flags.fast_monsters_);
    EXPECT_TRUE(level_game_flags.item_respawn_);
}

TEST_F(OptionMenuTest, ShootThruSceneryIsCopiedWhereOtherFlagsAreForced)
{
    LevelDefinition level;
    // Setting the low 31 bits in both masks makes a flag count as forced whichever mask is
    // consulted. Mouse Look below is the counter-check that forcing is really in effect.
    level.force_on_ = 0x7FFFFFFF;
    level.force_off_ = 0x7FFFFFFF;
    current_map = &level;
    user_game_flags.shoot_thru_scenery_ = level_game_flags.shoot_thru_scenery_ = true;
    user_game_flags.mouselook_ = level_game_flags.mouselook_ = true;
    Select(gameplay_option_page, 10);
    Press(kKeyEnter);
    EXPECT_FALSE(level_game_flags.shoot_thru_scenery_);
    Select(gameplay_option_page, 1);  // Mouse Look: forced
    Press(kKeyEnter);
    EXPECT_FALSE(user_game_flags.mouselook_);
    EXPECT_TRUE(level_game_flags.mouselook_);
}

// ---- List choices ------------------------------------------------------------------------

TEST_F(OptionMenuTest, ListChoicesStepAndFallBackWhenTheValueIsNotListed)
{
    const auto saved_crosshairs = crosshair_textures;
    const auto saved_overlays = overlay_images;
    // "None" stands first in both lists, and they differ in length. Left from "None" therefore
    // gives "dot" in the first and "lines" in the second, and Right wraps back.
    crosshair_textures = {{"None", 0}, {"cross", 0}, {"dot", 0}};
    overlay_images = {{"None", 0}, {"lines", 0}};
    struct Case
    {
        OptionMenuAction action;
        ConsoleVariable *variable;
        const char *warning;
    };
    const Case cases[] = {
        {CycleCrosshairChoice, &crosshair_image, "CycleCrosshairChoice: Could not read list"},
        {OptionMenuChangeOverlay, &video_overlay,
         "OptionMenuChangeOverlay: Could not read list of available overlays. Falling back to "
         "default (none)!"},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.variable->name_);
        test.variable->SetText("removed");
        {
            MessageCapture capture;
            // A value missing from the list makes this press fall back to "None" without stepping
            // on. Had it also stepped, the text would be the second entry.
            test.action(kKeyRightArrow, nullptr);
            EXPECT_NE(capture.Text().find(test.warning), std::string::npos) << capture.Text();
        }
        EXPECT_EQ(test.variable->text_, "None");
        test.action(kKeyLeftArrow, nullptr);  // "None" is first: back to the last
        const std::string last = test.variable->text_;
        EXPECT_NE(last, "None");
        test.action(kKeyRightArrow, nullptr);
        EXPECT_EQ(test.variable->text_, "None");
        test.action(kKeyEnter, nullptr);  // keep
        EXPECT_EQ(test.variable->text_, "None");
        test.variable->ResetToDefault();
    }
    crosshair_textures = saved_crosshairs;
    overlay_images = saved_overlays;
}

TEST_F(OptionMenuTest, ASoundfontNoLongerListedFallsBackToDefaultThenSteps)
{
    const std::set<std::string> saved_choices = soundfont_choices;
    const bool saved_disabled = midi_disabled;
    midi_disabled = true;  // the synthesizer's restart does nothing here
    // A std::set is ordered by its strings, not by the order written here. The steps below rely on
    // the default sorting first, then kOplEmulation, then "piano".
    soundfont_choices = {kDefaultSoundFont, kOplEmulation, "piano"};
    midi_soundfont.SetText("removed");
    Select(sound_option_page, 3);
    {
        MessageCapture capture;
        // This press only falls back to the default. The next Right is the first that steps.
        Press(kKeyRightArrow);
        EXPECT_NE(capture.Text().find("OptionMenuChangeSoundfont: Could not read list of available "
                                      "soundfonts. Falling back to default!"),
                  std::string::npos);
    }
    EXPECT_EQ(midi_soundfont.text_, kDefaultSoundFont);
    Press(kKeyRightArrow);
    EXPECT_EQ(midi_soundfont.text_, kOplEmulation);
    Press(kKeyLeftArrow);
    Press(kKeyLeftArrow);
    EXPECT_EQ(midi_soundfont.text_, "piano");  // "Default" is first: back to the last
    midi_soundfont.ResetToDefault();
    soundfont_choices = saved_choices;
    midi_disabled = saved_disabled;
}

// The stand-in for the window: every mode but 800 x 600 can be set.
bool RefuseEightHundred(const ScreenMode &mode)
{
    // Looks at the width alone, so 800 x 600 is refused at all four depths while the old 640 x 400
    // can be set again.
    return mode.width != 800;
}

TEST_F(OptionMenuTest, AFailedModeKeepsTheOldOneAndReportsItsDepth)
{
    ScreenSettingsKeeper keeper;
    SetScreenSizeSetter(RefuseEightHundred);
    // The message names one of two pixel sizes and not the depth asked for: 24 is reported as 32,
    // and 15 as 16.
    const struct
    {
        int depth;
        const char *reported;
    } cases[] = {{24, "800 x 600 x 32bpp!"},
                 {32, "800 x 600 x 32bpp!"},
                 {16, "800 x 600 x 16bpp!"},
                 {15, "800 x 600 x 16bpp!"}};
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.depth);
        screenwidth = 640;
        screenheight = 400;
        screendepth = 32;
        displaymode = kWindowModeWindowed;
        // The counter rises with a write even if the value stays the same, so an unchanged counter
        // shows that the failed mode was not stored.
        const int toggles = toggle_windowed_width.modified_;
        message_state = kMenuMessageNone;
        pending_screen_mode = {800, 600, test.depth, kWindowModeWindowed};
        ApplyPendingScreenMode(kKeyEnter, nullptr);
        EXPECT_EQ(screenwidth, 640);
        EXPECT_EQ(screenheight, 400);
        EXPECT_EQ(message_state, kMenuMessageKeyQuestion);
        EXPECT_NE(message_text.find(test.reported), std::string::npos) << message_text;
        EXPECT_EQ(toggle_windowed_width.modified_, toggles);
    }
    message_state = kMenuMessageNone;
    message_text.clear();
    // The setter is global, so the refusing one is removed before other tests change modes.
    SetScreenSizeSetter(nullptr);
}

TEST_F(OptionMenuTest, TheLanguageRowWrapsToTheFirstAndLabelsChangeAtOnce)
{
    // The table is emptied first, so the two languages below are the whole list and their order
    // decides where it wraps.
    ddf_languages.Clear();
    DDFReadLanguages(
        "<LANGUAGES>[ENGLISH] MenuBinding = \"Key Bindings\";"
        "[FRENCH] MenuBinding = \"Touches\";");
    ASSERT_TRUE(ddf_languages.ChooseByName("FRENCH"));
    Select(main_option_page, kMainOptionLanguageRow);
    // French is the last entry, so Right wraps to English. The language variable has to follow
    // along with the table's current choice.
    Press(kKeyRightArrow);
    EXPECT_STREQ(ddf_languages.GetName(-1), "ENGLISH");
    EXPECT_EQ(language.text_, "ENGLISH");
    // The row's label is a key that is looked up anew, so the text changes with the language while
    // the row itself stays untouched.
    EXPECT_STREQ(ddf_languages.GetText(main_option_page.rows_[0].label_), "Key Bindings");
    Press(kKeyLeftArrow);
    EXPECT_STREQ(ddf_languages.GetText(main_option_page.rows_[0].label_), "Touches");
    Press(kKeyEnter);  // keep
    EXPECT_STREQ(ddf_languages.GetName(-1), "FRENCH");
    ddf_languages.Clear();
    language.ResetToDefault();
}

TEST_F(OptionMenuTest, TheBotMatchRowFollowsTheGameState)
{
    OptionMenuItem &row = main_option_page.rows_[kMainOptionBotMatchRow];
    game_state = kGameStateLevel;
    // The row changes only when it is refreshed, so the call has to follow the change of state.
    // Label and action must switch together, or the row would say one thing and do another.
    RefreshBotMatchRow();
    EXPECT_STREQ(row.label_, "MainEndBotMatch");
    EXPECT_EQ(row.action_, EndBotMatch);
    game_state = kGameStateTitleScreen;
    RefreshBotMatchRow();
    EXPECT_STREQ(row.label_, "MenuStartBotmatch");
    EXPECT_EQ(row.action_, BeginBotMatchSetup);
    EXPECT_EQ(row.help_key_, nullptr);
    game_state = kGameStateNothing;
}
// ---- The bot match -----------------------------------------------------------------------

// The host page's values without data: no level definitions, so no map.
class BotMatchTest : public OptionMenuTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it turns option_menu_on on, and opening the bot
        // match page turns it off again. In the other order the option menu would seem to be still
        // open.
        OptionMenuTest::SetUp();
        menu_active = true;
        BeginBotMatchSetup(kKeyEnter, nullptr);
    }
    void TearDown() override
    {
        network_game_menu_on = 0;
        bot_skill.ResetToDefault();
        OptionMenuTest::TearDown();
    }
    static bool PressHost(int key)
    {
        return HandleBotMatchMenuInput({kInputEventKeyDown, key, 0}, key);
    }
    static void MoveTo(int position)
    {
        // Down wraps round, so this works from any starting row. A position the cursor cannot stop
        // on would make the loop endless.
        while (bot_match_cursor != position)
            PressHost(kKeyDownArrow);
    }
};

TEST_F(BotMatchTest, MonstersCycleOnFastOffBothWays)
{
    EXPECT_FALSE(option_menu_on);
    EXPECT_EQ(network_game_menu_on, 1);
    GameFlags &flags = *bot_match_parameters->flags_;
    flags.no_monsters_ = flags.fast_monsters_ = false;
    MoveTo(kBotMatchMonsters);
    // Two flags hold three states: both off is ON, only fast is FAST, only no_monsters is OFF.
    // Three Rights go FAST, OFF, ON, and three Lefts go OFF, FAST, ON.
    const struct
    {
        int key;
        bool no_monsters, fast;
    } steps[] = {{kKeyRightArrow, false, true},  {kKeyRightArrow, true, false},
                 {kKeyRightArrow, false, false}, {kKeyLeftArrow, true, false},
                 {kKeyLeftArrow, false, true},   {kKeyLeftArrow, false, false}};
    for (const auto &step : steps)
    {
        PressHost(step.key);
        EXPECT_EQ(flags.no_monsters_, step.no_monsters);
        EXPECT_EQ(flags.fast_monsters_, step.fast);
    }
    // Both flags copied in: OFF, and forwards from OFF is ON.
    flags.no_monsters_ = flags.fast_monsters_ = true;
    // If both flags set were read as FAST, this press would lead to OFF and leave no_monsters_ on.
    PressHost(kKeyRightArrow);
    EXPECT_FALSE(flags.no_monsters_);
    EXPECT_FALSE(flags.fast_monsters_);
}

TEST_F(BotMatchTest, BotSkillStopsAtBothEnds)
{
    MoveTo(kBotMatchBotSkill);
    bot_skill.SetInt(0);
    PressHost(kKeyLeftArrow);
    EXPECT_EQ(bot_skill.value_, 0);
    // Four presses lead from 0 to 4, and the last two test that the value neither passes the end
    // nor wraps.
    for (int step = 0; step < 6; step++)
        PressHost(kKeyRightArrow);
    EXPECT_EQ(bot_skill.value_, 4);
}

TEST_F(BotMatchTest, TheCursorWrapsAndStartWithoutAMapStartsNothing)
{
    EXPECT_EQ(bot_match_cursor, kBotMatchEpisode);
    PressHost(kKeyUpArrow);
    EXPECT_EQ(bot_match_cursor, kBotMatchStart);
    EXPECT_TRUE(PressHost(kKeyLeftArrow));  // nothing to change on Start
    // Without a map, Enter on Start is consumed but requests no game action, and the page stays
    // open.
    EXPECT_TRUE(PressHost(kKeyEnter));
    EXPECT_EQ(game_action, kGameActionNothing);
    EXPECT_EQ(network_game_menu_on, 1);
    PressHost(kKeyDownArrow);
    EXPECT_EQ(bot_match_cursor, kBotMatchEpisode);
    // A key the page has no use for is reported as not handled, so the caller may pass it on.
    EXPECT_FALSE(PressHost('x'));
    EXPECT_TRUE(PressHost(kKeyEscape));
    EXPECT_EQ(network_game_menu_on, 0);
    EXPECT_FALSE(menu_active);
}
}  // namespace
