// The level-start specials on grid levels built in the test: the level timer, portals,
// detail slopes, glass, extrafloors, and the sector and line types started after the things.

#include "morv/rules/level_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "morv/core/game_settings.h"
#include "morv/flow/game_flow.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/specials_ticker.h"
#include "morv/test_support.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/world_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// A fixture that stages one scene for each test: two rooms side by side, skill index 2, no
// deathmatch and a command line without options. A test hangs a line or sector type on this level,
// runs PrepareLevelSpecialsOfLevel or StartLevelSpecialsOfLevel, and reads the result from the
// level and from global lists and counters. Those globals outlive a test, so TearDown empties or
// resets them and puts back the saved skill and deathmatch values.
class LevelStartSpecialsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_skill_ = game_skill;
        saved_deathmatch_ = deathmatch;
        game_skill = 2;
        deathmatch = 0;
        // The program name alone, so that no "-timer" or "-avg" is in force until a test asks for
        // it.
        SetArguments({"morvane"});
        Build(GridLevelOptions{});
    }
    void TearDown() override
    {
        // The global lists are emptied while the level still exists, because entries such as those
        // of light_follows_door hold pointers to its lines and sectors.
        DestroyAllSectorLights();
        DestroyAllAmbientEntries();
        ClearScrollers();
        ClearLightFollowsDoor();
        level_timer = LevelTimer();
        intermission_stats = IntermissionStats();
        game_skill = saved_skill_;
        deathmatch = saved_deathmatch_;
        SetArguments({"morvane"});
        FreeTestLevel();
    }

    // Replaces the whole level and looks up west_, east_ and wall_ afresh. Any other line or
    // sector pointer taken before the call is dead afterwards and must be fetched again. The
    // column count is forced to 2, whatever the caller's options say, because the three members
    // need exactly this pair of rooms.
    void Build(GridLevelOptions options)
    {
        FreeTestLevel();
        options.columns = 2;
        BuildGridLevel(options);
        west_ = GridSector(0, 0);
        east_ = GridSector(1, 0);
        wall_ = LineBetween(west_, east_);
    }
    // The outer west wall of the west room or the outer east wall of the east room.
    static line_t *OuterWall(const sector_t *sector)
    {
        for (int i = 0; i < total_level_lines; i++)
        {
            line_t &line = level_lines[i];
            // No second side rules out the wall shared by the rooms, and dx of 0 rules out the
            // north and south walls, which leaves the one outer wall that runs north and south.
            if (line.front_sector == sector && line.side[1] == nullptr && line.dx == 0)
                return &line;
        }
        return nullptr;
    }
    // The index in level_lines, which is the number the warnings print after "line #".
    static int LineNumber(const line_t *line) { return static_cast<int>(line - level_lines); }

    sector_t *west_ = nullptr, *east_ = nullptr;
    line_t *wall_ = nullptr;
    int saved_skill_ = 0, saved_deathmatch_ = 0;
};

TEST_F(LevelStartSpecialsTest, LevelTimerComesFromTheOptionsOnlyInDeathmatch)
{
    struct Case
    {
        std::vector<std::string> words;
        int deathmatch;
        bool running;
        int countdown;
    };
    // A minute is 2100 tics, 60 seconds of 35, so 5 minutes give 10500 and 2 give 4200. "-avg"
    // alone stands for 42000 tics, which is 20 minutes, and an explicit "-timer" wins over it. A
    // word that is no number leaves the timer stopped even in deathmatch.
    const Case cases[] = {
        {{"morvane", "-timer", "5"}, 1, true, 10500},
        {{"morvane", "-timer", "5"}, 0, false, 0},
        {{"morvane", "-avg"}, 2, true, 42000},
        {{"morvane", "-avg"}, 0, false, 0},
        {{"morvane", "-avg", "-timer", "2"}, 1, true, 4200},
        {{"morvane", "-timer", "five"}, 1, false, 0},
        {{"morvane"}, 1, false, 0},
    };
    // The timer is not reset between the cases, so a case that expects it stopped after one that
    // ran also shows that the preparation clears the old countdown.
    for (const Case &c : cases)
    {
        SetArguments(c.words);
        deathmatch = c.deathmatch;
        MessageCapture capture;
        PrepareLevelSpecialsOfLevel();
        EXPECT_EQ(level_timer.running, c.running) << c.words.back() << " " << c.deathmatch;
        EXPECT_EQ(level_timer.countdown, c.countdown) << c.words.back() << " " << c.deathmatch;
        if (c.words.back() == "five")
            EXPECT_THAT(capture.Text(), HasSubstr("'five' is not a number of minutes"));
    }
}

TEST_F(LevelStartSpecialsTest, FiveMinuteTimerEndsTheDeathmatchLevelAfter10500Tics)
{
    LevelDefinition map;
    // The map is a local of this test, so the global pointer must be put back before the test
    // returns. The checks in between are EXPECTs, which carry on after a failure, so the restoring
    // lines are always reached.
    const LevelDefinition *const saved_map = current_map;
    current_map = &map;
    SetArguments({"morvane", "-timer", "5"});
    deathmatch = 1;
    level_time = 0;
    exit_time = kExitTimeNever;
    PrepareLevelSpecialsOfLevel();
    // Runs 10499 tics, one short of the countdown, so that the single call after the check is the
    // one that must set the exit.
    for (int tic = 1; tic < 10500; tic++)
        TickSpecials();
    EXPECT_EQ(exit_time, kExitTimeNever);
    TickSpecials();
    EXPECT_EQ(exit_time, level_time + 1);
    EXPECT_FALSE(level_timer.running);
    exit_time = kExitTimeNever;
    current_map = saved_map;
}

// The outer walls of the two rooms carry a portal type and tag 7, the rooms' openings as
// the case gives them.
TEST_F(LevelStartSpecialsTest, PortalsLinkOrNameWhyNot)
{
    struct Case
    {
        const char *what;
        int portal;
        float west_ceiling, east_ceiling;
        int west_tag, east_tag;
        const char *warning;  // null: linked
    };
    // Both floors are at 0, so each ceiling is also the height of the opening. A difference of 4
    // still links and one of 12 does not, while a camera portal links 128 with 300. In the "no
    // tag" case both walls carry 0, which shows that two zero tags do not count as a match.
    const Case cases[] = {
        {"openings 128 and 132", kPortalEffectStandard, 128, 132, 7, 7, nullptr},
        {"openings 128 and 140", kPortalEffectStandard, 128, 140, 7, 7,
         "Partner is different height.\n"},
        {"no tag", kPortalEffectStandard, 128, 128, 0, 0, "Missing tag.\n"},
        {"no partner", kPortalEffectStandard, 128, 128, 7, 8, "Cannot find partner!\n"},
        {"closed room", kPortalEffectStandard, 128, 0.5f, 7, 7, "sector is closed.\n"},
        {"camera", kPortalEffectCamera, 128, 300, 7, 7, nullptr},
    };
    for (const Case &c : cases)
    {
        // Each case needs a new level: a pair linked by the case before would still be linked, and
        // its line would still point at a LineType that went out of scope with that pass of the
        // loop.
        Build(GridLevelOptions{});
        SetSectorHeights(west_, 0, c.west_ceiling);
        SetSectorHeights(east_, 0, c.east_ceiling);
        LineType type;
        type.portal_effect_ = c.portal;
        line_t *const line = OuterWall(west_);
        line_t *const partner = OuterWall(east_);
        line->special = &type;
        line->tag = c.west_tag;
        partner->tag = c.east_tag;
        MessageCapture capture;
        PrepareLevelSpecialsOfLevel();
        if (c.warning == nullptr)
        {
            EXPECT_EQ(line->portal_pair, partner) << c.what;
            EXPECT_THAT(capture.Text(), Not(HasSubstr("Portal on line"))) << c.what;
            continue;
        }
        EXPECT_EQ(line->portal_pair, nullptr) << c.what;
        EXPECT_THAT(capture.Text(), HasSubstr("WARNING: Portal on line #" +
                                              std::to_string(LineNumber(line)) + " disabled: " +
                                              c.warning))
            << c.what;
    }
}

TEST_F(LevelStartSpecialsTest, StandardPortalPairsBothWaysAndSharesTheSpecial)
{
    LineType type;
    type.portal_effect_ = kPortalEffectStandard;
    line_t *const line = OuterWall(west_);
    line_t *const partner = OuterWall(east_);
    line->special = &type;
    // Only the west wall has a special. The east wall has just the tag, so the special and the
    // pair found on it afterwards must have come from linking.
    line->tag = partner->tag = 3;
    PrepareLevelSpecialsOfLevel();
    EXPECT_EQ(partner->portal_pair, line);
    EXPECT_EQ(partner->special, &type);

    // A mirror needs no partner; a two-sided line is never a portal.
    LineType mirror;
    mirror.portal_effect_ = kPortalEffectMirror;
    // This frees the lines that line and partner point to, which is why the mirror half looks its
    // walls up again. The mirror is given no tag, so linking by tag could not succeed here.
    Build(GridLevelOptions{});
    OuterWall(west_)->special = &mirror;
    wall_->special = &mirror;
    MessageCapture capture;
    PrepareLevelSpecialsOfLevel();
    EXPECT_TRUE(OuterWall(west_)->flags & kLineFlagMirror);
    EXPECT_FALSE(wall_->flags & kLineFlagMirror);
    EXPECT_THAT(capture.Text(), HasSubstr("Portal on line #" + std::to_string(LineNumber(wall_)) +
                                          " disabled: Not one-sided!\n"));
}

TEST_F(LevelStartSpecialsTest, FakeFloorSlopesTheHigherFloorDownToTheLine)
{
    SetSectorHeights(west_, 0, 128);
    SetSectorHeights(east_, 64, 128);
    LineType type;
    type.slope_type_ = kSlopeTypeFakeFloor;
    wall_->special = &type;
    // Set by hand, so that finding it false afterwards proves that making the slope cleared it.
    wall_->blocked = true;
    PrepareLevelSpecialsOfLevel();
    ASSERT_NE(east_->floor_slope, nullptr);
    EXPECT_EQ(west_->floor_slope, nullptr);
    EXPECT_FALSE(wall_->blocked);
    const SlopePlane &slope = *east_->floor_slope;
    // The wall runs north at x 256; the east room spans x 256 .. 512.
    EXPECT_FLOAT_EQ(slope.x1, 256);
    // The floors differ by 64, but the slope falls by only 24 at the wall, so the drop of a floor
    // is limited. Taken from the floor height of 64, the plane stands at 40 at the wall and
    // reaches 64 again at the far side. The ceiling test below gets its full difference of 32.
    EXPECT_FLOAT_EQ(slope.delta_z1, -24);
    EXPECT_FLOAT_EQ(slope.x2, 512);
    EXPECT_FLOAT_EQ(slope.delta_z2, 0);
    // Equal y values mean that the plane is measured straight across the room, at right angles to
    // the north-south wall.
    EXPECT_FLOAT_EQ(slope.y1, slope.y2);

    // Once sloped, a second slope line is refused.
    MessageCapture capture;
    // The level is not rebuilt, so the east floor still has its slope when the same line is
    // handled again.
    PrepareLevelSpecialsOfLevel();
    EXPECT_THAT(capture.Text(),
                HasSubstr("Detail slope in sector #1 disabled: floor already sloped!\n"));
}

TEST_F(LevelStartSpecialsTest, DetailSlopeProblemsAreWarnings)
{
    struct Case
    {
        int slope;
        bool two_sided;
        float west_ceiling, east_ceiling;
        std::string warning;
    };
    // The floors always differ by 0.25 and the ceilings of the last case do too, so a quarter of a
    // unit still counts as the same height. The first case uses an outer wall, which fails for
    // having one side before its heights can matter.
    const Case cases[] = {
        {kSlopeTypeFakeFloor, false, 128, 128, "Not two-sided!\n"},
        {kSlopeTypeFakeFloor, true, 128, 128, "floors are same height\n"},
        {kSlopeTypeFakeCeiling, true, 128, 128.25f, "ceilings are same height\n"},
    };
    for (const Case &c : cases)
    {
        Build(GridLevelOptions{});
        SetSectorHeights(west_, 0, c.west_ceiling);
        SetSectorHeights(east_, 0.25f, c.east_ceiling);
        LineType type;
        type.slope_type_ = c.slope;
        line_t *const line = c.two_sided ? wall_ : OuterWall(west_);
        line->special = &type;
        MessageCapture capture;
        PrepareLevelSpecialsOfLevel();
        EXPECT_THAT(capture.Text(), HasSubstr("WARNING: Detail slope on line #" +
                                              std::to_string(LineNumber(line)) + " disabled: " +
                                              c.warning));
        // All four planes are checked, because a refused line must leave both rooms flat, not just
        // the plane its type names.
        EXPECT_EQ(west_->floor_slope, nullptr);
        EXPECT_EQ(east_->floor_slope, nullptr);
        EXPECT_EQ(west_->ceil_slope, nullptr);
        EXPECT_EQ(east_->ceil_slope, nullptr);
    }
}

TEST_F(LevelStartSpecialsTest, FakeCeilingSlopesTheLowerCeilingUp)
{
    SetSectorHeights(west_, 0, 96);
    SetSectorHeights(east_, 0, 128);
    LineType type;
    type.slope_type_ = kSlopeTypeFakeCeiling;
    wall_->special = &type;
    PrepareLevelSpecialsOfLevel();
    ASSERT_NE(west_->ceil_slope, nullptr);
    // The lower ceiling is the one that slopes: from 96 it rises by 128 - 96 = 32 to meet the east
    // ceiling at the wall, and it is back at its own height at x 0.
    EXPECT_FLOAT_EQ(west_->ceil_slope->delta_z1, 32);
    EXPECT_FLOAT_EQ(west_->ceil_slope->x1, 256);
    EXPECT_FLOAT_EQ(west_->ceil_slope->x2, 0);  // the far side of the west room
}

TEST_F(LevelStartSpecialsTest, DetailSlopeWithoutAreaOrNormalIsRefused)
{
    // A sector whose only lines lie on the slope line has no area across it.
    sector_t flat{};
    // A sector made by hand, outside the level's own array, whose only line is the slope line
    // itself. Every vertex therefore lies at distance 0 from that line, and the slope has no far
    // side to run to.
    line_t *lines[] = {wall_};
    flat.lines = lines;
    flat.line_count = 1;
    MessageCapture capture;
    EXPECT_EQ(CreateDetailSlope(wall_, &flat, -24, 0), nullptr);
    EXPECT_THAT(capture.Text(), HasSubstr("disabled: no area?!?\n"));

    // A line of no length gives no slope either, rather than a plane of NaN heights.
    capture.Clear();
    // A copy, so the wall of the level keeps its length. With dx, dy and length all 0 there is no
    // direction to take a normal from, and dividing by the length would give NaN. The capture was
    // cleared first because both refusals print the same text.
    line_t point = *wall_;
    point.vert2 = point.vert1;
    point.dx = point.dy = point.length = 0;
    EXPECT_EQ(CreateDetailSlope(&point, east_, -24, 0), nullptr);
    EXPECT_THAT(capture.Text(), HasSubstr("disabled: no area?!?\n"));
}

TEST_F(LevelStartSpecialsTest, GlassBlocksAndCountIsTakenOrCleared)
{
    LineType glass;
    glass.glass_ = true;
    glass.count_ = 2;
    glass.line_effect_ = kLineEffectBlockShots;
    wall_->special = &glass;
    line_t *const plain = OuterWall(west_);
    // A leftover count on a line without a special must not survive the preparation, while the
    // glass wall takes the 2 of its type.
    plain->count = 9;
    PrepareLevelSpecialsOfLevel();
    // The mask looks at four flag bits and ignores the rest: 0x1, 0x2 and 0x20000 must be set, and
    // 0x40000 must be clear.
    EXPECT_EQ(wall_->flags & 0x60003, 0x20003);
    EXPECT_EQ(wall_->count, 2);
    EXPECT_EQ(plain->count, 0);

    // A line type that does not appear in this skill leaves the line without a special.
    LineType hidden;
    // Names the first skill only, while the fixture plays at skill index 2, the third. The
    // single-player bit is present, so it is the skill that keeps the type out.
    hidden.appear_ = kAppearSkill1 | kAppearSingle;
    wall_->special = &hidden;
    PrepareLevelSpecialsOfLevel();
    EXPECT_EQ(wall_->special, nullptr);
}

TEST_F(LevelStartSpecialsTest, ExtrafloorsAttachToTheTaggedSectors)
{
    GridLevelOptions options;
    // The level is built with room for one extrafloor per sector and with one control sector, the
    // source of the extrafloor's heights and planes.
    options.extrafloor_slots = 1;
    options.control_sectors = 1;
    Build(options);
    sector_t *const control = ControlSector(0);
    SetSectorHeights(control, 32, 48);
    line_t *const line = ControlLine(0);
    LineType type;
    type.ef_.type_ = kExtraFloorTypePresent | kExtraFloorTypeThick;
    type.translucency_ = 0.5f;
    line->special = &type;
    line->tag = 4;
    east_->tag = 4;
    PrepareLevelSpecialsOfLevel();
    EXPECT_EQ(east_->extrafloor_used, 1);
    EXPECT_EQ(west_->extrafloor_used, 0);
    EXPECT_FLOAT_EQ(control->floor.translucency, 0.5f);
    EXPECT_FLOAT_EQ(control->ceil.translucency, 0.5f);
    EXPECT_FLOAT_EQ(line->side[0]->middle.translucency, 0.5f);
    // The extrafloor fills 32 to 48, so the room is left with one gap from the floor to 32 and
    // another from 48 to the ceiling.
    EXPECT_EQ(east_->gap_count, 2);  // under and over the thick floor

    // A type with only look bits names no extrafloor; nothing is attached.
    Build(options);
    // The second level has nothing attached yet, so a count of 0 can only mean that this type
    // added nothing. The tags are set again because Build made new lines and sectors.
    LineType look_only;
    look_only.ef_.type_ = kExtraFloorTypeSeeThrough;
    ControlLine(0)->special = &look_only;
    ControlLine(0)->tag = 4;
    east_->tag = 4;
    PrepareLevelSpecialsOfLevel();
    EXPECT_EQ(east_->extrafloor_used, 0);
}

TEST_F(LevelStartSpecialsTest, SectorTypesStartTheirEffects)
{
    SectorType type;
    type.light_.type_ = kLightTypeGlow;
    type.light_.dark_time_ = 5;  // with 0 the light would start inactive, its record free
    type.secret_ = true;
    type.gravity_ = 4;
    type.friction_ = 0.5f;
    type.viscosity_ = 0.25f;
    type.drag_ = 0.75f;
    type.push_speed_ = 200;
    type.push_z_speed_ = 50;
    type.push_angle_ = 0x40000000;  // north
    type.special_flags_ = kSectorSpecialPushConstant;
    type.floor_.scroll_speed_ = 64;
    type.floor_.scroll_angle_ = 0;
    east_->props.special = &type;
    west_->props.special = &type;
    StartLevelSpecialsOfLevel(0);
    // Two rooms share the type, so lights, secrets and scrollers each come to two. The secrets
    // start from 0 because TearDown resets the intermission statistics.
    EXPECT_EQ(active_lights.size(), 2u);
    EXPECT_EQ(intermission_stats.secrets_total, 2);
    EXPECT_FLOAT_EQ(east_->props.gravity, 4);
    EXPECT_FLOAT_EQ(east_->props.friction, 0.5f);
    EXPECT_FLOAT_EQ(east_->props.viscosity, 0.25f);
    EXPECT_FLOAT_EQ(east_->props.drag, 0.75f);
    // The angle is a quarter of the 2^32 turn, and the cosine of 90 degrees is not exactly 0 in
    // floating point, so x is compared with a tolerance. Speeds are divided by 100: 200 becomes a
    // push of 2 to the north, and 50 an upward push of 0.5.
    EXPECT_NEAR(east_->props.push[0], 0, 1e-6f);
    EXPECT_FLOAT_EQ(east_->props.push[1], 2);
    EXPECT_FLOAT_EQ(east_->props.push[2], 0.5f);
    EXPECT_TRUE(east_->props.push_constant);
    ASSERT_EQ(sector_scrollers.size(), 2u);
    // A scroll speed of 64 at angle 0 is stored as -2 along x: divided by 32, with the sign turned
    // round.
    EXPECT_FLOAT_EQ(sector_scrollers[1].floor_x, -2);
    EXPECT_NEAR(sector_scrollers[1].floor_y, 0, 1e-6f);
    EXPECT_EQ(scrolling_sectors.size(), 2u);
}

TEST_F(LevelStartSpecialsTest, SectorTypeExcludedByItsAppearanceLeavesNoSpecial)
{
    SectorType type;
    type.secret_ = true;
    type.light_.type_ = kLightTypeStrobe;
    type.appear_ = kAppearSkill1 | kAppearSkill2 | kAppearModeBits;  // not skill index 2
    east_->props.special = &type;
    // An arbitrary number other than 0, so that the check below can tell a reset type from one
    // that was never touched.
    east_->props.type = 9;
    StartLevelSpecialsOfLevel(0);
    EXPECT_EQ(east_->props.type, 0);
    EXPECT_EQ(east_->props.special, P_LookupSectorType(0));
    EXPECT_TRUE(active_lights.empty());
    EXPECT_EQ(intermission_stats.secrets_total, 0);
}

TEST_F(LevelStartSpecialsTest, LineTypesStartScrollTranslucencyAndDoorLight)
{
    LineType scroll;
    scroll.scroll_x_speed_ = 2;
    scroll.scroll_y_speed_ = 1;
    // The middle of the right side scrolls by (2, 1) as given. The upper part of the left side has
    // its x reversed and scrolls by (-2, 1). Parts that are not named stay at 0, but the
    // translucency goes to both middles, whether they scroll or not.
    scroll.scroll_parts_ = kLinePartRightMiddle | kLinePartLeftUpper | kLinePartLeftReverseX;
    scroll.translucency_ = 0.25f;
    wall_->special = &scroll;
    StartLevelSpecialsOfLevel(0);
    const side_t &right = *wall_->side[0];
    const side_t &left = *wall_->side[1];
    EXPECT_FLOAT_EQ(right.middle.scroll[0], 2);
    EXPECT_FLOAT_EQ(right.middle.scroll[1], 1);
    EXPECT_FLOAT_EQ(right.top.scroll[0], 0);
    EXPECT_FLOAT_EQ(left.top.scroll[0], -2);
    EXPECT_FLOAT_EQ(left.top.scroll[1], 1);
    EXPECT_FLOAT_EQ(left.middle.scroll[0], 0);
    EXPECT_FLOAT_EQ(right.middle.translucency, 0.25f);
    EXPECT_FLOAT_EQ(left.middle.translucency, 0.25f);
    // One entry for the line, although parts on both of its sides scroll.
    ASSERT_EQ(scrolling_lines.size(), 1u);

    // A manual door with a ceiling mover and a tag lights the rooms of its tag.
    LineType door;
    door.trigger_type_ = kLineTriggerManual;
    door.ceiling_.type_ = kPlaneMoverMoveWaitReturn;
    wall_->special = &door;
    wall_->tag = 6;
    StartLevelSpecialsOfLevel(0);
    ASSERT_EQ(light_follows_door.size(), 1u);
    EXPECT_EQ(light_follows_door.front().line, wall_);
    EXPECT_EQ(light_follows_door.front().door_sector, wall_->back_sector);
    // The preparation of the next level's specials empties the list.
    PrepareLevelSpecialsOfLevel();
    EXPECT_TRUE(light_follows_door.empty());
    EXPECT_TRUE(scrolling_lines.empty());
}

TEST_F(LevelStartSpecialsTest, BindingPutsTheLevelSpecialsBehindTheirSeams)
{
    // The seams are one global record shared by the whole program, so they are saved before
    // everything is unbound and put back at the end. Without that, later tests would run with only
    // the level specials bound.
    const GameRulesSeams saved = game_rules_seams;
    UnbindAllGameRulesSeams();
    BindLevelSpecials();
    const std::vector<std::string> unbound = ListUnboundGameRulesSeams();
    for (const char *name : {"PrepareLevelSpecials", "StartLevelSpecials"})
        EXPECT_THAT(unbound, Not(::testing::Contains(std::string(name)))) << name;

    SectorType type;
    type.light_.type_ = kLightTypeFlicker;
    east_->props.special = &type;
    // Called through the seam, not as StartLevelSpecialsOfLevel, so a light appears only if the
    // binding leads to the real function.
    StartLevelSpecials(0);
    EXPECT_EQ(active_lights.size(), 1u);
    // Gives the ambient list an entry to lose, so that finding it empty below tells something.
    AddAmbientSound(east_, nullptr);
    DestroyAllSectorLights();
    DestroyAllAmbientEntries();
    EXPECT_TRUE(active_lights.empty());
    EXPECT_TRUE(ambient_sounds.empty());
    game_rules_seams = saved;
}
}  // namespace
