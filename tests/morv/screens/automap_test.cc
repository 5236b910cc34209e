// The automap's state and input on a level built in the test: opening and closing, the
// level's bounds, held zoom and pan keys, the wheel, marks, the reveal cheat and the mode
// bits the HUD scripts query and apply.

#include "morv/screens/automap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/language.h"
#include "morv/core/configuration.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/settings.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/world_test_support.h"

namespace
{
InputEvent KeyDown(int key)
{
    return {kInputEventKeyDown, key, 0};
}

InputEvent KeyUp(int key)
{
    return {kInputEventKeyUp, key, 0};
}

// The tests press several keys without clearing the list, so the message made last has to be the
// one at the front.
std::string LastHudMessage()
{
    return hud_messages.empty() ? "" : hud_messages.front().text;
}

// Gives each test a fresh automap state over the same small level, with the map closed, so the
// expected numbers below can be worked out from the grid's bounds.
class AutomapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BindScreens();
        ResetDefaults();  // the key bindings of the configuration file
        // The state has to be blank before PrepareAutomapForLevel fills in the bounds, because the
        // starting zoom is set only for a first level.
        automap = AutomapState();
        automap_active = false;
        hud_messages.clear();
        GridLevelOptions options;
        options.columns = 3;
        options.rows = 2;
        options.origin_x = -256;
        options.origin_y = 512;
        BuildGridLevel(options);  // x -256 .. 512, y 512 .. 1024
        PrepareAutomapForLevel();
    }
    void TearDown() override
    {
        // rotate_map lives outside AutomapState, so assigning a new state does not restore it and
        // it needs its own line.
        ResetAutomap();
        automap = AutomapState();
        rotate_map = false;
        FreeTestLevel();
    }

    // The map key is a toggle, so this fails if the map is already open. A failed ASSERT here
    // leaves only this helper, and the calling test carries on.
    void Open()
    {
        ASSERT_TRUE(HandleAutomapInput(KeyDown(kKeyTab)));
        ASSERT_TRUE(automap_active);
    }
    void Type(const char *text)
    {
        for (const char *c = text; *c != 0; c++)
            HandleAutomapInput(KeyDown(*c));
    }
};

// The centre is the midpoint of the bounds: (-256 + 512) / 2 = 128 and (512 + 1024) / 2 = 768. The
// level is 768 wide and 512 high, and the size expected is the larger span.
TEST_F(AutomapTest, PreparingALevelCentresOnTheMiddleOfItsVertexBounds)
{
    EXPECT_FLOAT_EQ(automap.minimum_x, -256);
    EXPECT_FLOAT_EQ(automap.maximum_x, 512);
    EXPECT_FLOAT_EQ(automap.minimum_y, 512);
    EXPECT_FLOAT_EQ(automap.maximum_y, 1024);
    EXPECT_FLOAT_EQ(automap.centre_x, 128);
    EXPECT_FLOAT_EQ(automap.centre_y, 768);
    EXPECT_FLOAT_EQ(automap.map_size, 768);
    EXPECT_FLOAT_EQ(automap.zoom, 2);  // set at the first level
    for (const AutomapMark &mark : automap.marks)
        EXPECT_FLOAT_EQ(mark.x, kAutomapEmptyMark);
}

TEST_F(AutomapTest, ALevelWithoutVerticesHasACentreAtTheOriginAndANegativeSize)
{
    FreeTestLevel();
    PrepareAutomapForLevel();
    EXPECT_FLOAT_EQ(automap.centre_x, 0);
    EXPECT_FLOAT_EQ(automap.centre_y, 0);
    EXPECT_LT(automap.map_size, 0);
    BuildGridLevel(GridLevelOptions());  // for TearDown
}

TEST_F(AutomapTest, TheMapKeyOpensAndClosesAndOnlyItIsUsedWhileClosed)
{
    EXPECT_FALSE(HandleAutomapInput(KeyDown('g')));
    EXPECT_EQ(automap.grid, 0);
    Open();
    EXPECT_FALSE(automap.init_pending);
    EXPECT_TRUE(HandleAutomapInput(KeyDown(kKeyTab)));
    EXPECT_FALSE(automap_active);
    // A key up of the map key, or a mouse motion, is not used.
    EXPECT_FALSE(HandleAutomapInput(KeyUp(kKeyTab)));
    EXPECT_FALSE(HandleAutomapInput({kInputEventMouseMotion, 5, 5}));
}

TEST_F(AutomapTest, OpeningAfterAResetReadsTheLevelAgain)
{
    Open();
    // 9999 lies outside the level and the mark is not empty, so only reading the level again can
    // bring back the values expected below.
    automap.centre_x = 9999;
    automap.marks[0] = {1, 2};
    ResetAutomap();
    EXPECT_FALSE(automap_active);
    EXPECT_TRUE(automap.init_pending);
    Open();
    EXPECT_FLOAT_EQ(automap.centre_x, 128);
    EXPECT_FLOAT_EQ(automap.marks[0].x, kAutomapEmptyMark);
}

TEST_F(AutomapTest, HeldZoomKeysStepEveryTicWithinTheLimits)
{
    struct Case
    {
        int key;
        float start;
        int tics;
        float expected;
    };
    // One tic multiplies or divides the zoom by 1.03, about 2.81 times over 35 tics. From 90 that
    // would give about 253, so the upper limit of 100 holds; from 0.6 it would give about 0.21, so
    // the lower limit of 0.5 holds.
    const Case cases[] = {
        {'=', 2, 35, 2 * std::pow(1.03f, 35)},  // about 5.63: x 2.81
        {'=', 90, 35, 100},
        {'-', 2, 35, 2 / std::pow(1.03f, 35)},
        {'-', 0.6f, 35, 0.5f},
    };
    for (const Case &c : cases)
    {
        Open();
        automap.zoom = c.start;
        EXPECT_TRUE(HandleAutomapInput(KeyDown(c.key)));
        for (int tic = 0; tic < c.tics; tic++)
            TickAutomap();
        // The tolerance is relative because 35 separate float steps round differently from a
        // single power.
        EXPECT_NEAR(automap.zoom, c.expected, c.expected * 1e-4f) << c.key << " " << c.start;
        // Releasing the key stops the zoom and is not used.
        EXPECT_FALSE(HandleAutomapInput(KeyUp(c.key)));
        const float held = automap.zoom;
        TickAutomap();
        EXPECT_FLOAT_EQ(automap.zoom, held);
        // Closes the map again, since Open() in the next pass expects the key to open it.
        HandleAutomapInput(KeyDown(kKeyTab));
    }
}

TEST_F(AutomapTest, TheWheelZoomsByFixedFactorsWithinTheLimits)
{
    struct Case
    {
        int key;
        float start, expected;
    };
    // A wheel event acts at once, without a tic. From 90 one step up would give 118.8 and is held
    // at 100; from 0.55 one step down would give about 0.42 and is held at 0.5.
    const Case cases[] = {
        {kKeyWheelUp, 2, 2 * 1.32f},
        {kKeyWheelUp, 90, 100},
        {kKeyWheelDown, 2, 2 * 0.75757575f},
        {kKeyWheelDown, 0.55f, 0.5f},
    };
    Open();
    for (const Case &c : cases)
    {
        automap.zoom = c.start;
        EXPECT_TRUE(HandleAutomapInput(KeyDown(c.key)));
        EXPECT_FLOAT_EQ(automap.zoom, c.expected) << c.key << " " << c.start;
    }
}

TEST_F(AutomapTest, PanningMovesByTheFrameScaleAndStopsAtTheLevelBounds)
{
    Open();
    // The map starts out following the player, and the arrow keys pan only once that is off.
    HandleAutomapInput(KeyDown('f'));
    ASSERT_FALSE(automap.follow);
    // Nothing is drawn in this test, so the scale that the pan step is divided by is set by hand.
    automap.frame_scale = 0.25f;
    automap.zoom = 2;
    EXPECT_TRUE(HandleAutomapInput(KeyDown(kKeyRightArrow)));
    // The step shrinks as zoom and frame scale grow: 6.1 / 2 / 0.25 = 12.2 map units a tic. The
    // key down only stores it, and TickAutomap moves the centre, here from 128 to 140.2.
    EXPECT_FLOAT_EQ(automap.pan_x, 6.1f / 2 / 0.25f);
    TickAutomap();
    EXPECT_FLOAT_EQ(automap.centre_x, 128 + 6.1f / 2 / 0.25f);
    // At 12.2 a tic the right edge at 512 is reached after 31 more tics, so the rest of the
    // hundred show that the centre stays there.
    for (int tic = 0; tic < 100; tic++)
        TickAutomap();
    EXPECT_FLOAT_EQ(automap.centre_x, 512);
    EXPECT_FALSE(HandleAutomapInput(KeyUp(kKeyRightArrow)));
    EXPECT_FLOAT_EQ(automap.pan_x, 0);

    // Down lowers y, so the centre runs from 768 to the minimum of 512.
    HandleAutomapInput(KeyDown(kKeyDownArrow));
    for (int tic = 0; tic < 100; tic++)
        TickAutomap();
    EXPECT_FLOAT_EQ(automap.centre_y, 512);
}

TEST_F(AutomapTest, NoPanIsMadeBeforeTheMapHasBeenDrawn)
{
    Open();
    HandleAutomapInput(KeyDown('f'));
    // With a frame scale of zero the pan step would be a division by zero. The key is still used,
    // but the centre has to stay finite and where it was.
    ASSERT_FLOAT_EQ(automap.frame_scale, 0);
    EXPECT_TRUE(HandleAutomapInput(KeyDown(kKeyLeftArrow)));
    TickAutomap();
    EXPECT_TRUE(std::isfinite(automap.centre_x));
    EXPECT_FLOAT_EQ(automap.centre_x, 128);
}

TEST_F(AutomapTest, ArrowKeysAreNotUsedWhileFollowing)
{
    Open();
    // A valid scale is set so that the zero pan below can come only from following, not from a map
    // that has not been drawn.
    automap.frame_scale = 0.25f;
    EXPECT_FALSE(HandleAutomapInput(KeyDown(kKeyLeftArrow)));
    EXPECT_FLOAT_EQ(automap.pan_x, 0);
}

TEST_F(AutomapTest, FollowAndGridTogglesSayWhatTheyDid)
{
    struct Case
    {
        int key;
        const char *message;
    };
    // The order matters: following starts on and the grid off, and each pair of presses returns
    // its switch to the start, which the last two checks confirm.
    const Case cases[] = {
        {'f', "AutoMapFollowOff"},
        {'f', "AutoMapFollowOn"},
        {'g', "AutoMapGridOn"},
        {'g', "AutoMapGridOff"},
    };
    Open();
    for (const Case &c : cases)
    {
        EXPECT_TRUE(HandleAutomapInput(KeyDown(c.key)));
        EXPECT_EQ(LastHudMessage(), ddf_languages.GetText(c.message));
    }
    EXPECT_TRUE(automap.follow);
    EXPECT_EQ(automap.grid, 0);
}

TEST_F(AutomapTest, TheTenthMarkOverwritesTheFirstAndMessagesCountOneToNine)
{
    Open();
    const std::string marked = ddf_languages.GetText("AutoMapMarkedSpot");
    // There are nine slots. With i = 9 the number shown is 9 % 9 + 1 = 1 and the mark (90, 180)
    // replaces the one in slot 0, while slot 8 keeps x = 80 from i = 8.
    for (int i = 0; i < 10; i++)
    {
        automap.centre_x = static_cast<float>(i * 10);
        automap.centre_y = static_cast<float>(i * 20);
        EXPECT_TRUE(HandleAutomapInput(KeyDown('m')));
        EXPECT_EQ(LastHudMessage(), marked + " " + std::to_string(i % 9 + 1));
    }
    EXPECT_FLOAT_EQ(automap.marks[0].x, 90);
    EXPECT_FLOAT_EQ(automap.marks[0].y, 180);
    EXPECT_FLOAT_EQ(automap.marks[8].x, 80);
    EXPECT_EQ(automap.next_mark, 1);

    EXPECT_TRUE(HandleAutomapInput(KeyDown('c')));
    EXPECT_EQ(LastHudMessage(), ddf_languages.GetText("AutoMapMarksClear"));
    EXPECT_EQ(automap.next_mark, 0);
    for (const AutomapMark &mark : automap.marks)
        EXPECT_FLOAT_EQ(mark.x, kAutomapEmptyMark);
}

TEST_F(AutomapTest, TheRevealCheatCyclesThreeLevelsButNotInADeathmatch)
{
    const char *sequence = ddf_languages.GetText("wosk");
    Open();
    struct Step
    {
        int level;
        bool lines, things;
    };
    // Each completed sequence moves one level on: lines first, then lines and things, then back to
    // neither.
    const Step steps[] = {{1, true, false}, {2, true, true}, {0, false, false}};
    for (const Step &step : steps)
    {
        Type(sequence);
        EXPECT_EQ(automap.cheat_level, step.level);
        EXPECT_EQ(automap.show_all_lines, step.lines);
        EXPECT_EQ(automap.show_all_things, step.things);
    }
    // The cycle stands at 0 here, so a cheat that still worked would show as level 1. TearDown
    // does not restore deathmatch, so the test does it at the end.
    deathmatch = 1;
    Type(sequence);
    EXPECT_EQ(automap.cheat_level, 0);
    EXPECT_FALSE(automap.show_all_lines);
    deathmatch = 0;
}

TEST_F(AutomapTest, QueryReportsEverySwitchButTheAllMapEffect)
{
    ApplyAutomapState(kAutomapModeAllMap, 3.5f);
    // Starting from -1 shows that the query really wrote the 0 expected below.
    int bits = -1;
    float zoom = 0;
    QueryAutomapState(&bits, &zoom);
    EXPECT_EQ(bits, 0);
    EXPECT_TRUE(automap.all_map_effect);
    EXPECT_FLOAT_EQ(zoom, 3.5f);

    // Sets the seven low bits together. They come back except for the all-map bit, which is
    // applied to the state but left out of the query.
    ApplyAutomapState(0x7F, 2);
    QueryAutomapState(&bits, &zoom);
    EXPECT_EQ(bits, 0x7F & ~kAutomapModeAllMap);
    EXPECT_TRUE(rotate_map);
    EXPECT_TRUE(automap.hide_lines);
}

TEST_F(AutomapTest, ColoursAndArrowStylesTakeOnlyValidValues)
{
    SetAutomapColor(12, 0x12345678);
    EXPECT_EQ(automap.colours[12], 0x12345678u);
    // Index 12 is the last one accepted. The fatal call runs in a child process, so the test
    // itself goes on afterwards.
    EXPECT_EXIT(SetAutomapColor(13, 0), ::testing::ExitedWithCode(1), "SetAutomapColor");
    SetAutomapArrowStyle(1);
    // The values 2 and -1 are ignored rather than clamped, so the style stays at 1.
    SetAutomapArrowStyle(2);
    SetAutomapArrowStyle(-1);
    EXPECT_EQ(automap.arrow_style, 1);
    SetAutomapArrowStyle(0);
    EXPECT_EQ(automap.arrow_style, 0);
}
}  // namespace
