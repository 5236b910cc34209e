// Automap drawing on levels built in the test, read back from the recorded GL calls: line
// colours by what the line separates, keyed doors and their labels and pulse, the grid, the
// widths and order of the line lists and the size of their render units.

#include "morv/screens/automap_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/states.h"
#include "ddf/style.h"
#include "ddf/thing_definition.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/settings.h"
#include "morv/core/tic_counters.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

namespace
{
// Colours are packed as red, green, blue and alpha from the highest byte down, in the order
// glColor4ub receives them. FF at the end is full alpha.
constexpr uint32_t kGrey = 0x707070FF, kRed = 0xFF0000FF, kStep = 0xC08050FF;
constexpr uint32_t kYellow = 0xDCDC00FF, kCyan = 0x00C8C8FF, kBlue = 0x0000FFFF;

// One line drawn, rebuilt from the recorded calls.
struct DrawnLine
{
    float width;
    uint32_t colour;
    float x1, y1, x2, y2;  // screen pixels
};

// Every GL_LINES vertex pair with the colour and line width in force; also the vertex count
// of each line unit.
void ReadDrawnLines(const std::vector<GLCall> &calls, std::vector<DrawnLine> *lines,
                    std::vector<int> *unit_sizes, std::vector<float> *widths)
{
    // Width and colour last from one call to the next, as they do in GL, so a line takes whatever
    // was set most recently, even before its glBegin.
    float width = 0;
    uint32_t colour = 0;
    bool in_lines = false;
    // Holds the x and y of the first end of a line until the second arrives. Four numbers make one
    // line, and the depth of the vertices is ignored.
    std::vector<float> pending;
    for (const GLCall &call : calls)
    {
        if (call.name == "glLineWidth")
        {
            width = call.floats[0];
            widths->push_back(width);
        }
        else if (call.name == "glColor4ub")
            colour = static_cast<uint32_t>(call.arguments[0] << 24 | call.arguments[1] << 16 |
                                           call.arguments[2] << 8 | call.arguments[3]);
        else if (call.name == "glBegin")
        {
            // Any other kind of primitive turns collecting off, so its vertices enter neither the
            // lines nor the unit sizes.
            in_lines = call.arguments[0] == GL_LINES;
            if (in_lines)
                unit_sizes->push_back(0);
        }
        else if (call.name == "glVertex3fv" && in_lines)
        {
            unit_sizes->back()++;
            pending.insert(pending.end(), {call.floats[0], call.floats[1]});
            if (pending.size() == 4)
            {
                lines->push_back({width, colour, pending[0], pending[1], pending[2], pending[3]});
                pending.clear();
            }
        }
    }
}

class AutomapDrawingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { LoadShippedThingDefinitions(); }
    static void TearDownTestSuite() { ResetDefinitions(); }

    void SetUp() override
    {
        BindScreens();
        screenwidth = 320;
        screenheight = 200;
        ResetDrawState();
        automap = AutomapState();
        // This and the next global outlive the test. The style points into the fixture object, so
        // TearDown must set it back to null before that object is gone.
        automap_style = &style_;
        // With blinking off a keyed door goes to the list of fixed width. With it on, the width
        // would depend on game_tic.
        automap_keydoor_blink = false;
        GridLevelOptions options;
        options.columns = 2;  // x 0 .. 512, y 0 .. 256
        BuildGridLevel(options);
        PrepareAutomapForLevel();
        // Set after PrepareAutomapForLevel, so that this value is the one the drawing uses.
        automap.zoom = 1;  // the whole level inside the frame
        // Lines the player has not seen are not drawn, so all are marked as seen. Tests of unseen
        // lines take the flag away again.
        for (int i = 0; i < total_level_lines; i++)
            level_lines[i].flags |= kLineFlagMapped;
        // The one line with a sector on both sides, at x 256. Tests change the sector at its back,
        // its flags or its special to get the case they need.
        middle_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        // Old and current positions are the same, so a view interpolated between them comes out at
        // this point for any fraction of a tic.
        camera_.x = camera_.old_x = 256;
        camera_.y = camera_.old_y = 128;
        camera_.angle = camera_.old_angle = kBAMAngle90;
    }
    void TearDown() override
    {
        automap_style = nullptr;
        automap = AutomapState();
        automap_keydoor_blink = true;
        automap_keydoor_text.ResetToDefault();
        automap_key_labels.clear();
        rotate_map = false;
        FreeDrawPools();  // the lines the drawing took from the pool
        FreeTestLevel();
    }

    // The colour ChooseAutomapLineColour gives the middle line, or 0 when it is not drawn.
    uint32_t MiddleColour()
    {
        uint32_t colour = 0;
        int list = -1;
        // The result 0 can stand for a line that is not drawn because no colour expected in these
        // tests is 0.
        if (!ChooseAutomapLineColour(*middle_, 0, 0, &colour, &list))
            return 0;
        return colour;
    }

    std::vector<DrawnLine> Draw(std::vector<int> *unit_sizes = nullptr,
                                std::vector<float> *widths = nullptr)
    {
        // Calls made while the test was being set up, or by an earlier Draw, would otherwise be
        // counted with this frame.
        recorder_.Clear();
        RenderAutomap(0, 0, 320, 200, &camera_);
        std::vector<DrawnLine> lines;
        std::vector<int> sizes;
        std::vector<float> seen_widths;
        ReadDrawnLines(recorder_.calls(), &lines, &sizes, &seen_widths);
        // Both outputs are optional; the lines themselves are always returned.
        if (unit_sizes != nullptr)
            *unit_sizes = sizes;
        if (widths != nullptr)
            *widths = seen_widths;
        return lines;
    }

    // The screen x of a map x under the drawing's own transform.
    static float ScreenX(float map_x)
    {
        // Half the frame's width covers map_size units. With map_size 512, zoom 1 and the centre
        // at 256 the scale is 0.3125, so map x 0 falls at 160 - 0.3125 * 256 * 1.2 = 64 before the
        // conversion to screen pixels. The centre is read from automap, so call this after the
        // Draw that moves it.
        const float scale = 320.0f / automap.map_size / 2;
        return HudToScreenX(160 + scale * automap.zoom * (map_x - automap.centre_x) * 1.2f);
    }
    static float ScreenY(float map_y)
    {
        const float scale = 320.0f / automap.map_size / 2;
        // Map y grows upwards and HUD y downwards, hence the minus sign. The factor 1.2 applies to
        // x only. With a scale of 0.3125 and the centre at 128, map y 256 falls at 100 - 40 = 60.
        return HudToScreenY(100 - scale * automap.zoom * (map_y - automap.centre_y));
    }

    GLRecorder recorder_;
    StyleDefinition style_definition_;
    // Built from style_definition_, which must stay declared above it because members are
    // constructed in the order of their declaration.
    HudStyle style_{&style_definition_};
    MapObject camera_;
    line_t *middle_ = nullptr;
};

TEST_F(AutomapDrawingTest, TwoSidedLinesTakeTheColourOfWhatTheySeparate)
{
    // Only its address matters: a line with any slide_door set counts as a sliding door.
    LineType sliding_door;
    struct Case
    {
        const char *what;
        float back_floor, back_ceiling;
        int flags;
        bool sliding, show_all;
        uint32_t colour;  // 0: not drawn
    };
    // The sector in front keeps floor 0 and ceiling 128, so the back heights alone make the
    // difference. A secret step has the red of a wall and gives nothing away until all lines are
    // shown, when it turns cyan.
    const Case cases[] = {
        {"step of 24", 24, 128, 0, false, false, kStep},
        {"step of 25", 25, 128, 0, false, false, 0xC08050FF},
        {"drop of 25", -25, 128, 0, false, false, 0xC08050FF},
        {"ceiling change", 0, 100, 0, false, false, kYellow},
        {"level floor and ceiling", 0, 128, 0, false, false, 0},
        {"level, all lines shown", 0, 128, 0, false, true, kGrey},
        {"level sliding door", 0, 128, 0, true, false, kYellow},
        {"secret step", 24, 128, 0x20, false, false, kRed},
        {"secret under show-all", 24, 128, 0x20, false, true, kCyan},
    };
    for (const Case &c : cases)
    {
        SetSectorHeights(GridSector(1, 0), c.back_floor, c.back_ceiling);
        // The flags are replaced, not added to, so the secret bit of one case does not leak into
        // the next. The mapped bit has to be put back each time.
        middle_->flags = kLineFlagMapped | c.flags;
        middle_->slide_door = c.sliding ? &sliding_door : nullptr;
        automap.show_all_lines = c.show_all;
        EXPECT_EQ(MiddleColour(), c.colour) << c.what;
    }
    // sliding_door is local to this test, while the line lives on until TearDown frees the level.
    middle_->slide_door = nullptr;
}

TEST_F(AutomapDrawingTest, StepsUpToTwentyFourUnitsAndAboveUseTheirOwnColourSlots)
{
    // Both slots have the same colour by default, so the table above cannot tell them apart. Two
    // different values show that 24 is still a step and 25 already a high one.
    automap.colours[kAutomapColourStep] = 0x11111111;
    automap.colours[kAutomapColourHighStep] = 0x22222222;
    SetSectorHeights(GridSector(1, 0), 24, 128);
    EXPECT_EQ(MiddleColour(), 0x11111111u);
    SetSectorHeights(GridSector(1, 0), 25, 128);
    EXPECT_EQ(MiddleColour(), 0x22222222u);
}

TEST_F(AutomapDrawingTest, AOneSidedLineIsAWall)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        // The middle line is the only one skipped; every other line has no sector behind it.
        if (line.back_sector != nullptr)
            continue;
        uint32_t colour = 0;
        int list = -1;
        ASSERT_TRUE(ChooseAutomapLineColour(line, 0, 0, &colour, &list));
        EXPECT_EQ(colour, kRed);
        EXPECT_EQ(list, kAutomapListLevel);
    }
}

TEST_F(AutomapDrawingTest, KeyedDoorsAreColouredByTheirKeysAndLabelled)
{
    struct Case
    {
        int32_t keys;
        uint32_t colour;
        bool labelled;
    };
    // Either half of a pair is enough for its colour: 0x01 is as blue as 0x11. The bit 0x10000
    // wins over the others, so 0x10011 is purple and not blue. 0x100 is purple as well but gets no
    // label.
    const Case cases[] = {
        {0x11, kBlue, true},         {0x01, kBlue, true},        {0x22, 0xFFFF00FF, true},
        {0x44, 0xFF0000FF, true},    {0x88, 0x00FF00FF, true},   {0x77, 0xFF00FFFF, true},
        {0x10011, 0xA020F0FF, true}, {0x100, 0xA020F0FF, false},
    };
    // Labels are collected only with this setting on; TearDown returns it to its default.
    automap_keydoor_text.SetInt(1);
    LineType door;
    middle_->special = &door;
    for (const Case &c : cases)
    {
        door.keys_ = c.keys;
        // Labels pile up from call to call, so they are emptied to let the size below speak for
        // one case.
        automap_key_labels.clear();
        uint32_t colour = 0;
        int list = -1;
        ASSERT_TRUE(ChooseAutomapLineColour(*middle_, 7, 9, &colour, &list));
        EXPECT_EQ(colour, c.colour) << std::hex << c.keys;
        EXPECT_EQ(list, kAutomapListKeyDoor);
        ASSERT_EQ(automap_key_labels.size(), c.labelled ? 1u : 0u) << std::hex << c.keys;
        if (c.labelled)
        {
            // When 0x10000 is present the label carries that bit alone: 0x10011 is stored as
            // 0x10000. Other masks are stored unchanged.
            EXPECT_EQ(automap_key_labels[0].keys, (c.keys & 0x10000) ? 0x10000 : c.keys);
        }
    }
    // Blinking does not change whether the door is drawn, only the list it goes to and with it the
    // width.
    automap_keydoor_blink = true;
    uint32_t colour = 0;
    int list = -1;
    ChooseAutomapLineColour(*middle_, 0, 0, &colour, &list);
    EXPECT_EQ(list, kAutomapListPulsing);
    middle_->special = nullptr;
}

TEST_F(AutomapDrawingTest, KeyLabelsNameTheThingThatGivesTheKey)
{
    EXPECT_EQ(AutomapKeyLabelText(0x11), "BLUE KEY");  // the blue card of things.ddf
    EXPECT_EQ(AutomapKeyLabelText(0x10000), "All keys");
    EXPECT_EQ(AutomapKeyLabelText(0x4000), "");  // no thing gives the fire key
}

TEST_F(AutomapDrawingTest, KeyedDoorsPulseDownThenUpOverThirtyTwoTics)
{
    const struct
    {
        int tic;
        // The first sixteen tics follow 2.0 - 0.1 * tic, the next sixteen 2.0 + 0.1 * tic. Tic 15
        // gives 0.5, tic 16 jumps to 3.6 and tic 31 reaches 5.1. The pattern repeats every 32
        // tics, so 47 equals 15.
        float width;
    } cases[] = {{0, 2.0f}, {15, 0.5f}, {16, 3.6f}, {31, 5.1f}, {32, 2.0f}, {47, 0.5f}};
    for (const auto &c : cases)
        EXPECT_NEAR(AutomapKeyDoorPulseWidth(c.tic), c.width, 1e-5f) << c.tic;
}

TEST_F(AutomapDrawingTest, SeenLinesAreDrawnAroundTheFollowedCamera)
{
    const std::vector<DrawnLine> lines = Draw();
    // Follow centres on the camera.
    EXPECT_FLOAT_EQ(automap.centre_x, 256);
    EXPECT_FLOAT_EQ(automap.centre_y, 128);
    // Seven one-sided walls in red at width 1.5; the level middle line is not drawn.
    int walls = 0;
    for (const DrawnLine &line : lines)
    {
        if (line.colour != kRed)
            continue;
        walls++;
        EXPECT_FLOAT_EQ(line.width, 1.5f);
    }
    // The middle line is left out because floor and ceiling are the same on both of its sides.
    EXPECT_EQ(walls, total_level_lines - 1);
    // The west wall runs along map x 0.
    bool found_west = false;
    // ScreenX reads the centre the drawing has just used, so it is compared only after Draw. Both
    // ends must lie at map x 0, which makes the line vertical.
    for (const DrawnLine &line : lines)
        found_west |= line.colour == kRed && std::fabs(line.x1 - ScreenX(0)) < 0.01f &&
                      std::fabs(line.x2 - ScreenX(0)) < 0.01f;
    EXPECT_TRUE(found_west);
}

TEST_F(AutomapDrawingTest, UnseenLinesWaitForTheCheatOrTheAllMapEffect)
{
    for (int i = 0; i < total_level_lines; i++)
        level_lines[i].flags &= ~kLineFlagMapped;
    EXPECT_TRUE(Draw().empty());
    automap.show_all_lines = true;
    // Show-all draws the middle line too, so here the count is the full number of lines and not
    // one less.
    EXPECT_EQ(static_cast<int>(Draw().size()), total_level_lines);  // the middle one grey
    automap.show_all_lines = false;
    level_lines[0].flags |= 0x80;  // never on the automap
    automap.show_all_lines = true;
    EXPECT_EQ(static_cast<int>(Draw().size()), total_level_lines);  // the cheat shows it too
}

TEST_F(AutomapDrawingTest, PanningAwayFromEveryLineLeavesOnlyTheGrid)
{
    // While following, the drawing would move the centre back to the camera and undo the values
    // set below.
    automap.follow = false;
    automap.grid = 1;
    automap.centre_x = 100000;
    automap.centre_y = 100000;
    const std::vector<DrawnLine> lines = Draw();
    // Without this an empty drawing would pass the loop below with nothing checked.
    ASSERT_FALSE(lines.empty());
    for (const DrawnLine &line : lines)
    {
        EXPECT_EQ(line.colour, 0x282870FFu);
        EXPECT_FLOAT_EQ(line.width, 1.0f);
    }
    // The grid starts at the snapped centre: 100000 is 781.25 x 128, so 99968.
    bool found_snapped = false;
    for (const DrawnLine &line : lines)
        found_snapped |= std::fabs(line.x1 - ScreenX(99968)) < 0.01f && line.x1 == line.x2;
    EXPECT_TRUE(found_snapped);
}

TEST_F(AutomapDrawingTest, NoGridIsDrawnInRotateMode)
{
    automap.follow = false;
    automap.grid = 1;
    // Moving away in x is enough to take the walls out of the frame, so the empty result speaks
    // for the grid alone.
    automap.centre_x = 100000;
    rotate_map = true;
    EXPECT_TRUE(Draw().empty());
}

TEST_F(AutomapDrawingTest, ListsAreFlushedWidestFirstAndTheWidthReturnsToOne)
{
    LineType door;
    door.keys_ = 0x11;
    middle_->special = &door;
    automap.grid = 1;
    std::vector<float> widths;
    // The grid flushes first, then the keyed door (3.5) and the walls (1.5).
    const std::vector<DrawnLine> lines = Draw(nullptr, &widths);
    // The pulsing list is empty because blinking is off, and an empty list sets no width;
    // otherwise a further entry would stand before 3.5. The last 1.0 is the reset after the final
    // list.
    EXPECT_EQ(widths, (std::vector<float>{1.0f, 3.5f, 1.5f, 1.0f}));
    bool door_drawn = false;
    for (const DrawnLine &line : lines)
        door_drawn |= line.colour == kBlue && line.width == 3.5f;
    EXPECT_TRUE(door_drawn);
    middle_->special = nullptr;
}

TEST_F(AutomapDrawingTest, FlushSendsTheListsInOrderThreeToZeroAndEmptiesThem)
{
    Draw();  // the frame of the transform
    // The lists hold pointers and not copies, so the records must live until the flush has emptied
    // them.
    AutomapLine records[4];
    for (int list = 0; list < kTotalAutomapLineLists; list++)
    {
        // The lowest byte names the list: list 3 is given 4 and list 0 is given 1. The order of
        // flushing can then be read from the colours, whatever the widths are.
        records[list] = {0, 0, 10, 10, 0x10203000u + static_cast<uint32_t>(list) + 1};
        automap_line_lists[list].push_back(&records[list]);
    }
    // Tic 20 is in the rising half of the pulse: 2.0 + 0.1 * 20 = 4.0. That differs from the fixed
    // widths, so the pulsing list can be recognised.
    game_tic = 20;  // pulse width 4.0
    recorder_.Clear();
    FlushAutomapLines();
    // Put back before the first assertion, which could leave the test early and pass the changed
    // tic on to others.
    game_tic = 0;
    std::vector<DrawnLine> lines;
    std::vector<int> sizes;
    std::vector<float> widths;
    ReadDrawnLines(recorder_.calls(), &lines, &sizes, &widths);
    ASSERT_EQ(lines.size(), 4u);
    const float expected_widths[] = {4.0f, 3.5f, 1.5f, 1.0f};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(lines[i].colour & 0xFF, static_cast<uint32_t>(4 - i)) << i;
        EXPECT_NEAR(lines[i].width, expected_widths[i], 1e-5f) << i;
    }
    // A pointer left in a list would outlast the local records and be drawn with the next frame.
    for (const std::vector<AutomapLine *> &list : automap_line_lists)
        EXPECT_TRUE(list.empty());
}

TEST_F(AutomapDrawingTest, ManyLinesAreSplitIntoUnitsOfAtMost16383Vertices)
{
    Draw();
    // The vector has its full size before any address is taken. Growing it later would move the
    // records and leave the lists with stale pointers.
    std::vector<AutomapLine> records(10000, AutomapLine{0, 0, 10, 10, 0xFFFFFFFFu});
    for (AutomapLine &record : records)
        automap_line_lists[kAutomapListThin].push_back(&record);
    recorder_.Clear();
    FlushAutomapLines();
    std::vector<DrawnLine> lines;
    std::vector<int> sizes;
    std::vector<float> widths;
    ReadDrawnLines(recorder_.calls(), &lines, &sizes, &widths);
    EXPECT_EQ(lines.size(), 10000u);
    ASSERT_EQ(sizes.size(), 2u);
    // The limit of 16383 is odd and a line needs two vertices, so a unit closes after 8191 lines,
    // at 16382. The other 1809 lines make up the second unit with 3618 vertices.
    EXPECT_EQ(sizes[0], 16382);
    EXPECT_EQ(sizes[1], 20000 - 16382);
    EXPECT_EQ(render_state->GetLineWidth(), 1.0f);
}

TEST_F(AutomapDrawingTest, LinesTakeTheHudAlphaAtTheStartOfTheDrawing)
{
    SetDrawAlpha(0.5f);
    const std::vector<DrawnLine> lines = Draw();
    // Restored before the assertion below, since leaving the test early would keep the half alpha
    // for later drawings.
    SetDrawAlpha(1.0f);
    ASSERT_FALSE(lines.empty());
    for (const DrawnLine &line : lines)
        EXPECT_EQ(line.colour & 0xFF, 127u);
}
}  // namespace

namespace
{
// Lines of one colour among those drawn.
int CountColour(const std::vector<DrawnLine> &lines, uint32_t colour)
{
    // Compares the whole value including alpha, so the counts hold only while the HUD is drawn at
    // full alpha.
    int count = 0;
    for (const DrawnLine &line : lines)
        count += line.colour == colour ? 1 : 0;
    return count;
}

TEST_F(AutomapDrawingTest, ThePlayerArrowFollowsTheStyleAndTheCheatLevel)
{
    CreatePlayer(0, false);
    display_player = 0;
    // The camera doubles as the body of the displayed player, and the links run both ways as they
    // do for a spawned player.
    players[0]->map_object_ = &camera_;
    camera_.radius = 16;
    camera_.player_ = players[0];
    struct Case
    {
        int style, cheat_level, lines;
    };
    // Only style 0 depends on the cheat: it grows from 7 lines to 16. Style 1 has 10 lines with or
    // without it. No other line in these frames is white, so counting that colour counts the
    // arrow.
    const Case cases[] = {{0, 0, 7}, {0, 1, 16}, {1, 1, 10}, {1, 0, 10}};
    for (const Case &c : cases)
    {
        automap.arrow_style = c.style;
        automap.cheat_level = c.cheat_level;
        EXPECT_EQ(CountColour(Draw(), 0xFFFFFFFF), c.lines) << c.style << " " << c.cheat_level;
    }
    // The camera belongs to the fixture and outlives the player, so its pointer is cleared before
    // the player is destroyed.
    camera_.player_ = nullptr;
    DestroyAllPlayers();
}

TEST_F(AutomapDrawingTest, ThingsShowUnderTheCheatInTheColoursOfWhatTheyAre)
{
    const State standing{};  // any state: the objects are not removed
    MapObject things[5];
    // The two monsters differ only in health: 50 is drawn as living and 0 in the colour of a
    // corpse. Each case has a colour of its own, so the objects can be counted separately within
    // one frame.
    const struct
    {
        uint32_t flags, extended;
        float health;
        uint32_t colour;
    } cases[] = {
        {kMapObjectFlagSpecial, 0, 1, 0x0000FFFF},
        {kMapObjectFlagMissile, 0, 1, 0xFFBC00FF},
        {0, kExtendedFlagMonster, 50, 0x00FF00FF},
        {0, kExtendedFlagMonster, 0, 0xDC0000FF},
        {0, 0, 1, 0x783C1EFF},
    };
    for (int i = 0; i < 5; i++)
    {
        // The objects stand at x 100, 160, 220, 280 and 340, all inside the level. Old and current
        // positions agree, so interpolation does not shift them.
        things[i].x = things[i].old_x = 100 + 60 * i;
        things[i].y = things[i].old_y = 128;
        things[i].radius = 20;
        things[i].flags = cases[i].flags;
        things[i].extendedflags = cases[i].extended;
        things[i].health = cases[i].health;
        things[i].state_ = &standing;
        // The objects are chained by hand in place of spawning them, and the last one ends the
        // list.
        things[i].next_ = i < 4 ? &things[i + 1] : nullptr;
    }
    map_object_list_head = &things[0];
    EXPECT_EQ(CountColour(Draw(), cases[0].colour), 0);  // not without the cheat
    automap.show_all_things = true;
    const std::vector<DrawnLine> lines = Draw();
    for (const auto &c : cases)
        EXPECT_EQ(CountColour(lines, c.colour), 3) << std::hex << c.colour;  // a triangle each
    automap_debug_collisions.SetInt(1);
    const std::vector<DrawnLine> boxes = Draw();
    // Reset before the checks, so the setting does not stay on for later tests.
    automap_debug_collisions.ResetToDefault();
    for (const auto &c : cases)
        EXPECT_EQ(CountColour(boxes, c.colour), 4) << std::hex << c.colour;  // a box each
    // The objects are local to this test, so the global list must let go of them before they are
    // destroyed and before TearDown frees the level.
    map_object_list_head = nullptr;
    for (MapObject &thing : things)
        thing.state_ = nullptr;
}

TEST_F(AutomapDrawingTest, RotationTurnsTheViewDirectionUp)
{
    // Facing east, the east wall of the level (x 512) runs across the frame above the
    // camera: horizontal on the screen.
    camera_.angle = camera_.old_angle = 0;
    rotate_map = true;
    const std::vector<DrawnLine> lines = Draw();
    bool found = false;
    // The wall is 512 - 256 = 256 units in front of the camera. After the turn that distance
    // points upwards, so the wall is expected where map y 128 + 256 would be drawn.
    for (const DrawnLine &line : lines)
        found |= line.colour == kRed && std::fabs(line.y1 - line.y2) < 0.01f &&
                 std::fabs(line.y1 - ScreenY(128 + 256)) < 0.05f;
    EXPECT_TRUE(found);
}
}  // namespace
