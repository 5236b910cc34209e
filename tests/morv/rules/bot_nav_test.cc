// The bots' navigation graph and searches on fixture maps: a path inside one subsector, the
// step a bot climbs, the cost of a drop and the detour it buys, the link kinds of doors,
// lifts and teleport lines by game mode and count, the bound of an item search and the roam
// goal's choice.

#include "morv/rules/bot_nav.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ddf/line_type.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/player.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// The tests load a small map, change heights, tags and line specials in the level arrays, and call
// BotAnalyseLevel to build the graph from the changed level. They then read nav_areas and
// nav_links directly or search with FindBotPath, whose result the caller deletes. Many use MAP01,
// three rooms in a row, where sector 1 plays the step, door or lift between the start in sector 0
// and the finish in sector 2. A change made after the analysis needs another one, and TearDown
// clears the graph and the game mode for the next test.
constexpr int kTeleportFlash = 14;
constexpr int kPlayerStart = 1;

std::vector<BotMap> NavigationMaps()
{
    BotMap row{"MAP01", {"ABC"}};
    row.things = {{128, 128, 0, kPlayerStart}, {640, 128, 0, kTeleportFlash}};
    // Sectors are numbered from the north row: D, E, F are 0 to 2 and A, B, C are 3 to 5. From A
    // to C the straight way falls 300 at once into B; the way round by D, E and F goes down in
    // three steps of 100.
    BotMap near_detour{"MAP02", {"DEF", "ABC"}, 128};
    near_detour.floors = {{'A', 300}, {'B', 0}, {'C', 0}, {'D', 300}, {'E', 200}, {'F', 100}};
    near_detour.ceilings = {{'A', 428}, {'B', 428}, {'C', 428}, {'D', 428}, {'E', 428}, {'F', 428}};
    near_detour.things = {{64, 64, 0, kPlayerStart}};
    // The same heights with larger cells. The way round is two cells longer, so 384 units here
    // against 256 in MAP02.
    BotMap far_detour = near_detour;
    far_detour.name = "MAP03";
    far_detour.cell = 192;
    far_detour.things = {{96, 96, 0, kPlayerStart}};
    // Twenty rooms of 256 units, long enough for a bounded search to leave some unreached.
    BotMap long_row{"MAP04", {"ABCDEFGHIJKLMNOPQRST"}};
    long_row.things = {{128, 128, 0, kPlayerStart}};
    return {row, near_detour, far_detour, long_row};
}

class BotNavigationTest : public BotMapsTest
{
protected:
    static void SetUpTestSuite() { StartWithMaps(NavigationMaps()); }

    void TearDown() override
    {
        BotClearNavigation();
        deathmatch = 0;
    }

    static MapObject *Body() { return players[0]->map_object_; }

    // A path from the player's body to a point.
    static BotPath *PathTo(float x, float y)
    {
        // The finish stands on the floor as it is now, so a test has to change the heights before
        // calling this.
        const float finish[3] = {x, y, FindSubsectorAtPoint(x, y)->sector->f_h};
        return FindBotPath(Body(), finish);
    }

    static bool PathEnters(const BotPath *path, int sector)
    {
        for (const BotPathNode &node : path->nodes_)
        {
            // Looks at the sector behind each crossed seg, so the sector where the path starts
            // does not count as entered.
            if (node.seg != nullptr && node.seg->back_subsector->sector == &level_sectors[sector])
                return true;
        }
        return false;
    }

    // The kind of the link that leaves sector from into sector to.
    static int LinkKind(int from, int to)
    {
        // Goes by the first seg on that border; the result is -1 when the graph holds no link over
        // it.
        const Seg *seg = SegFromSectorTo(from, to);
        for (const NavLink &link : nav_links)
        {
            if (link.seg_ == seg)
                return link.kind_;
        }
        return -1;
    }
};

TEST_F(BotNavigationTest, OneSubsectorGivesTheTwoPositionsWithoutASearch)
{
    LoadRunnerLevel("MAP01", 1);
    BotAnalyseLevel();
    // A marker value: if it is still in place afterwards, no search has written costs to the
    // areas. Both points lie in room A, a square that is one subsector.
    for (NavArea &area : nav_areas)
        area.cost_ = 123;
    BotPath *path = PathTo(200, 60);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->nodes_.size(), 2u);
    EXPECT_EQ(path->nodes_[0].x, Body()->x);
    EXPECT_EQ(path->nodes_[0].y, Body()->y);
    EXPECT_EQ(path->nodes_[1].x, 200);
    EXPECT_EQ(path->nodes_[1].y, 60);
    // The path begins at node 1, as node 0 is where the body already stands.
    EXPECT_EQ(path->current_, 1u);
    for (const NavArea &area : nav_areas)
        EXPECT_EQ(area.cost_, 123);
    delete path;
}

TEST_F(BotNavigationTest, AStepOf24IsClimbedAndOneOf25IsNot)
{
    struct Case
    {
        float middle_floor, far_floor;
        bool found;
    };
    // A step is measured from the floor just before it, not from the start: 24 then 48 is fine,
    // while 24 then 49 fails on a climb of 25. In the last case the fall of 200 into the middle
    // room leaves a climb of 200 out of it.
    const Case cases[] = {
        {24, 24, true}, {25, 25, false}, {24, 48, true}, {24, 49, false}, {-200, 0, false}};
    LoadRunnerLevel("MAP01", 1);
    for (const Case &c : cases)
    {
        level_sectors[1].f_h = c.middle_floor;
        level_sectors[2].f_h = c.far_floor;
        BotAnalyseLevel();
        BotPath *path = PathTo(640, 128);
        EXPECT_EQ(path != nullptr, c.found) << c.middle_floor << " " << c.far_floor;
        if (path != nullptr)
        {
            // The start, the two crossed segs and the finish.
            ASSERT_EQ(path->nodes_.size(), 4u);
            EXPECT_EQ(path->nodes_[1].kind, kNavLinkNormal);
            EXPECT_EQ(path->nodes_[1].x, 256);  // the middle of the crossed seg
            EXPECT_EQ(path->nodes_[1].y, 128);
            EXPECT_EQ(path->nodes_[2].z, c.middle_floor);  // the floor in front of the seg
        }
        delete path;
    }
}

TEST_F(BotNavigationTest, ADropOfMoreThan100CostsExtraAndBuysAShortDetour)
{
    struct Case
    {
        float from, to, extra;
    };
    // Up to 100 a drop is free; beyond that it adds sqrt(drop - 80) / 18, so 300 gives sqrt(220) /
    // 18, about 0.82. The last case shows that the difference counts and not the height itself.
    const Case cases[] = {{300, 0, std::sqrt(220.0f) / 18},
                          {100, 0, 0},
                          {101, 0, std::sqrt(21.0f) / 18},
                          {0, -300, std::sqrt(220.0f) / 18}};
    LoadRunnerLevel("MAP01", 1);
    for (const Case &c : cases)
    {
        level_sectors[0].f_h = c.from;
        level_sectors[0].c_h = c.from + 128;
        level_sectors[1].f_h = c.to;
        // Both ceilings are level, so the opening stays 128 high however deep the drop is and
        // height alone cannot close the link.
        level_sectors[1].c_h = c.from + 128;
        BotAnalyseLevel();
        const NavArea &area = nav_areas[AreaAt(128, 128)];
        const Seg *seg = SegFromSectorTo(0, 1);
        for (int i = 0; i < area.link_count_; i++)
        {
            const NavLink &link = nav_links[area.first_link_ + i];
            // The area may have links over other segs; the one into sector 1 is priced.
            if (link.seg_ != seg)
                continue;
            float cost = 0;
            ASSERT_TRUE(NavLinkCost(area, link, &cost));
            EXPECT_NEAR(cost, link.length_ / 450 + c.extra, 1e-5) << c.from << " " << c.to;
        }
    }

    // Round the drop through three steps of 100: 256 units longer is taken, 384 is not.
    const struct
    {
        // At 450 units to one of cost, 256 more units cost about 0.57, less than the 0.82 of the
        // drop, and 384 cost about 0.85, more than it. The steps of 100 on the way round add
        // nothing.
        const char *map;
        bool detour;
    } detours[] = {{"MAP02", true}, {"MAP03", false}};
    for (const auto &d : detours)
    {
        LoadRunnerLevel(d.map, 1);
        BotAnalyseLevel();
        const float cell = std::string(d.map) == "MAP02" ? 128 : 192;
        // The middle of C, the third cell of the south row: (320, 64) in MAP02 and (480, 96) in
        // MAP03.
        BotPath *path = PathTo(2.5f * cell, 0.5f * cell);
        ASSERT_NE(path, nullptr) << d.map;
        EXPECT_EQ(PathEnters(path, 0 /* D */), d.detour) << d.map;
        EXPECT_EQ(PathEnters(path, 4 /* B */), !d.detour) << d.map;
        delete path;
    }
}

TEST_F(BotNavigationTest, DoorAndLiftLinksDependOnKeysCountsAndGameMode)
{
    struct Case
    {
        int line_type;
        int line_tag, sector_tag;
        float middle_floor, middle_ceiling;
        int deathmatch_mode;
        int kind;
    };
    // Floor and ceiling both at 0 make a closed door. For a lift, equal tags are not enough: 0 on
    // both gives a normal link. At 64 the floor is above a step's reach, while at -64 a bot can
    // just drop onto it.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, kNavLinkDoor},      // a door that recloses, closed
        {1, 0, 0, 0, 128, 0, kNavLinkNormal},  // ... standing open
        {26, 0, 0, 0, 0, 0, kNavLinkNormal},   // a blue door in co-operative play
        {26, 0, 0, 0, 0, 1, kNavLinkDoor},     // ... in deathmatch
        {31, 0, 0, 0, 0, 0, kNavLinkNormal},   // a one-shot door in co-operative play
        {31, 0, 0, 0, 0, 2, kNavLinkDoor},     // ... in deathmatch
        {62, 3, 3, 64, 192, 0, kNavLinkLift},  // a lift switch whose tag is the lift's
        {62, 3, 4, 64, 192, 0, kNavLinkNormal}, {62, 0, 0, 64, 192, 0, kNavLinkNormal},
        {62, 3, 3, -64, 64, 0, kNavLinkNormal},  // the lift is down already
        {21, 3, 3, 64, 192, 0, kNavLinkNormal},  // a one-shot lift in co-operative play
        {21, 3, 3, 64, 192, 1, kNavLinkLift},
    };
    LoadRunnerLevel("MAP01", 1);
    line_t *line = LineBetweenSectors(0, 1);
    ASSERT_NE(line, nullptr);
    for (const Case &c : cases)
    {
        // The special, tags, heights and mode are all set anew, so nothing carries over from the
        // case before.
        line->special = line_types.Lookup(c.line_type);
        ASSERT_NE(line->special, nullptr) << c.line_type;
        line->tag = c.line_tag;
        level_sectors[1].tag = c.sector_tag;
        level_sectors[1].f_h = c.middle_floor;
        level_sectors[1].c_h = c.middle_ceiling;
        deathmatch = c.deathmatch_mode;
        BotAnalyseLevel();
        EXPECT_EQ(LinkKind(0, 1), c.kind) << c.line_type << " dm " << c.deathmatch_mode;
        EXPECT_EQ(LinkKind(1, 0), kNavLinkNormal) << c.line_type;  // from the door or lift
    }
}

TEST_F(BotNavigationTest, APathThroughALiftStepsOntoItsExitAndOneThroughADoorStopsAtIt)
{
    LoadRunnerLevel("MAP01", 1);
    line_t *line = LineBetweenSectors(0, 1);
    line->special = line_types.Lookup(62);
    line->tag = 3;
    level_sectors[1].tag = 3;
    level_sectors[1].f_h = 64;
    level_sectors[1].c_h = 192;
    BotAnalyseLevel();
    BotPath *path = PathTo(640, 128);
    ASSERT_NE(path, nullptr);
    // Start, the seg in front of the lift, the lift's middle on its floor, the seg into C,
    // the finish.
    ASSERT_EQ(path->nodes_.size(), 5u);
    // A node's kind tells how the bot goes on from there, so the lift is marked on the seg in
    // front of it, at the height of the floor where the bot waits.
    EXPECT_EQ(path->nodes_[1].kind, kNavLinkLift);
    EXPECT_EQ(path->nodes_[1].seg, SegFromSectorTo(0, 1));
    EXPECT_EQ(path->nodes_[1].z, 0);
    EXPECT_EQ(path->nodes_[2].kind, kNavLinkNormal);
    // This node lies inside the lift's sector and crosses nothing, hence no seg.
    EXPECT_EQ(path->nodes_[2].seg, nullptr);
    EXPECT_NEAR(path->nodes_[2].x, 384, 1);
    EXPECT_EQ(path->nodes_[2].z, 64);
    EXPECT_EQ(path->nodes_[3].seg, SegFromSectorTo(1, 2));
    delete path;

    line->special = line_types.Lookup(1);
    // The same line and room now make a closed door. It adds no node in the middle, so the path
    // has four nodes and not five.
    level_sectors[1].f_h = 0;
    level_sectors[1].c_h = 0;
    BotAnalyseLevel();
    path = PathTo(640, 128);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->nodes_.size(), 4u);
    EXPECT_EQ(path->nodes_[1].kind, kNavLinkDoor);
    EXPECT_EQ(path->nodes_[2].kind, kNavLinkNormal);
    delete path;
}

TEST_F(BotNavigationTest, ATeleportLinkLeadsFromTheFrontSideToTheDestination)
{
    LoadRunnerLevel("MAP01", 1);
    line_t *line = LineBetweenSectors(0, 1);
    // Room C, where the map has its thing of type 14.
    const int destination = AreaAt(640, 128);
    struct Case
    {
        int line_type;
        int tag;
        int front_kind;
    };
    // Sector 2 has tag 7 throughout. Type 97 teleports with that tag, but not with 0, nor with 8,
    // which no sector has. Type 39 gives a normal link even with the right tag.
    const Case cases[] = {{97, 7, kNavLinkTeleport},
                          {39, 7, kNavLinkNormal},
                          {97, 0, kNavLinkNormal},
                          {97, 8, kNavLinkNormal}};
    for (const Case &c : cases)
    {
        line->special = line_types.Lookup(c.line_type);
        line->tag = c.tag;
        level_sectors[2].tag = 7;
        BotAnalyseLevel();
        int crossings = 0;
        for (const NavLink &link : nav_links)
        {
            if (link.seg_->linedef != line)
                continue;
            crossings++;
            const int behind = static_cast<int>(link.seg_->back_subsector - level_subsectors);
            if (link.seg_->side == 0)
            {
                EXPECT_EQ(link.kind_, c.front_kind) << c.line_type << " tag " << c.tag;
                EXPECT_EQ(link.dest_, c.front_kind == kNavLinkTeleport ? destination : behind);
            }
            else
            {
                EXPECT_EQ(link.kind_, kNavLinkNormal);  // the back side walks across
                EXPECT_EQ(link.dest_, behind);
            }
        }
        // One link from each side, so both branches above were checked.
        EXPECT_EQ(crossings, 2);
    }
}

TEST_F(BotNavigationTest, AnItemSearchStopsAtItsCostBound)
{
    LoadRunnerLevel("MAP04", 1);
    CreateBot(players[0], false);
    BotAnalyseLevel();
    MapObject *item = nullptr;
    // The map holds no items, so the search finds nothing and runs until its bound; the costs it
    // leaves in the areas are what the test reads.
    EXPECT_EQ(FindBotItem(static_cast<BotPlayer *>(players[0]->build_data_), 1024, &item), nullptr);
    // About 3.19, from 1433.6 / 450.
    const float bound = 1024 * 1.4f / 450;
    int reached = 0, unreached = 0;
    for (const NavArea &area : nav_areas)
    {
        // An area the search did not reach still holds a huge cost.
        if (area.cost_ > 1e19f)
        {
            unreached++;
            continue;
        }
        reached++;
        EXPECT_LE(area.cost_, bound);
    }
    EXPECT_GE(reached, 5);  // 1433.6 units of 256-unit rooms
    EXPECT_GT(unreached, 0);
}

TEST_F(BotNavigationTest, ARoamGoalLiesAwayFromTheCurrentOne)
{
    LoadRunnerLevel("MAP01", 1);
    nav_goals.clear();
    float goal[3] = {0, 0, 0};
    EXPECT_FALSE(PickRoamGoal(goal));

    // Seen from (0, 0), the first three count as near, though (150, -150) is 212 away in a
    // straight line; (300, 0) is the one left to choose. Its height of 8 shows that z is copied
    // too.
    nav_goals = {{0, 0, 0, 40}, {150, -150, 0, 40}, {0, 199, 0, 40}, {300, 0, 8, 40}};
    // The choice is random, hence many rounds. A pick overwrites the goal, so it is put back to
    // the origin before the next.
    for (int round = 0; round < 50; round++)
    {
        goal[0] = goal[1] = goal[2] = 0;
        ASSERT_TRUE(PickRoamGoal(goal));
        EXPECT_EQ(goal[0], 300);
        EXPECT_EQ(goal[2], 8);
    }

    // Every goal near: false after 100 draws, the goal kept.
    nav_goals.pop_back();
    goal[0] = goal[1] = goal[2] = 0;
    // A draw moves the state on by a fixed step, so the difference counts the draws; unsigned
    // subtraction keeps it right across a wrap.
    const uint64_t before = nongame_random_state;
    EXPECT_FALSE(PickRoamGoal(goal));
    EXPECT_EQ(nongame_random_state - before, 100 * kNonGameRandomStep);
    EXPECT_EQ(goal[0], 0);
}
}  // namespace
